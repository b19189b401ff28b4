#pragma once
// The device table: one owned DeviceInfo per list row, in list order, plus the per-ID maps
// (configuration copy, last sign of life, devices in an upgrade). Devices enter through
// UpdateDevice, age through the two sweeps and leave through RemoveDeviceRow. The table
// drives a view (the device list and the log list); it runs on the UI thread. Workers
// read it through Snapshot() and hand their changes to the UI thread.
// A reply costs about the same whatever the fleet size: rows are found through an ID index
// and a new row's place by a binary search while the rows are in address order. An ID's
// map entries go with its last row, so a flood of distinct IDs cannot grow them for ever.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "common/platform/Clock.h"
#include "lorvex/discovery/DeviceInfo.h"

namespace discovery {

// Logical columns of the device list that the table writes.
enum LogicalColumn : int {
    kColIp = 0,
    kColId = 1,
    kColName = 2,
    kColKernel = 3,
    kColPlatform = 4,
    kColSolution = 5,
    kColRtsp = 6,
    kColWeb = 7,
    kColWebVer = 8,
    kColChannel = 9,
    kColWifiIp = 10,
    kColStatus = 11,
};
constexpr int kLogicalColumns = 30;

// Message ids of the table's texts.
constexpr uint32_t kMsgDeviceTimeout = 2035;     // "Device (%s) time out"
constexpr uint32_t kMsgFoundNewDevice = 2036;    // "Found new device (%s)"
constexpr uint32_t kMsgProgress = 10034;         // "Progress %d%%"
constexpr uint32_t kMsgUpdateSucceeded = 10043;  // "Succeeded to update."
constexpr uint32_t kMsgOffline = 2066;           // "Offline"

// What the table needs from the main window's lists.
class IDeviceListView {
public:
    virtual ~IDeviceListView() = default;
    virtual void InsertListRow(int position) = 0;
    virtual void DeleteListRow(int row) = 0;
    // Writes a cell only when the logical column is shown and the text differs.
    virtual void SetCellText(int row, int logical_column, const std::string& text) = 0;
    virtual void AddLog(const std::string& text) = 0;
    virtual void RemoveRowButton(const std::string& device_id) = 0;
    virtual void PlaceRowButtons() = 0;
    // Shows the number only when it differs from the number shown.
    virtual void ShowDeviceCount(int count) = 0;
    // Several log lines at once (a burst of new devices): a list can add them in one update.
    virtual void AddLogLines(const std::vector<std::string>& lines) {
        for (const auto& line : lines) AddLog(line);
    }
    // Around a batch of row changes: a list may hold its redraw until the end.
    virtual void BeginListUpdate() {}
    virtual void EndListUpdate() {}
};

// A view that shows nothing, for programs and tests that only need the table itself.
class NullDeviceListView : public IDeviceListView {
public:
    void InsertListRow(int) override {}
    void DeleteListRow(int) override {}
    void SetCellText(int, int, const std::string&) override {}
    void AddLog(const std::string&) override {}
    void RemoveRowButton(const std::string&) override {}
    void PlaceRowButtons() override {}
    void ShowDeviceCount(int) override {}
};

// Returns -1 when either text is empty or does not start with four dotted numbers,
// else -1 / 0 / 1 comparing the four numbers in order. Whatever follows is ignored.
int CompareIPv4(const std::string& a, const std::string& b);

// What a worker needs to know of a row, copied under the table lock.
struct RowSnapshot {
    std::string ID;
    std::string IP;
    std::string WifiIP;
    std::string Address;
    int Upgrading = 0;
};

// Hash and equality for string keys that also take a string_view without a copy.
struct IdHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
struct IdEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const { return a == b; }
};
template <typename T>
using IdMap = std::unordered_map<std::string, T, IdHash, IdEqual>;
using IdSet = std::unordered_set<std::string, IdHash, IdEqual>;

// Two replies of one ID from different addresses within this time are two devices (a
// device that moved answers from its new address only).
constexpr uint32_t kSameIdWindowMs = 10'000;
// A device in an upgrade keeps its entries after its row went (it reboots); this many at
// most, each for this long.
constexpr size_t kMaxRetainedUpgrades = 1024;
constexpr uint32_t kRetainUpgradeMs = 600'000;

class CDeviceTable {
public:
    // A second device answered with a listed ID from another address.
    using DuplicateIdHandler = std::function<void(
        const std::string& id, const std::string& listed_ip, const std::string& other_ip)>;

    // `text` gives the message of an id in the current language.
    CDeviceTable(IDeviceListView& view, platform::Clock& clock,
                 std::function<std::string(uint32_t)> text);

    // Inserts or updates the device of a parsed search reply.
    void UpdateDevice(const DeviceInfo& reply);
    // The same for a reply record the caller no longer needs: a new row takes its texts.
    void UpdateDevice(DeviceInfo&& reply);
    // Within a batch, log lines, the device count and the row-button placement are handed
    // to the view once, at EndBatch(). Rows and cells change at once as usual.
    void BeginBatch();
    void EndBatch();
    // Told once per ID and pair of addresses (besides the debug log).
    void SetDuplicateIdHandler(DuplicateIdHandler handler) { m_onDuplicateId = std::move(handler); }
    void FillDeviceRow(int row, std::unique_ptr<DeviceInfo> record);
    void RemoveDeviceRow(int row);
    void UpdateDeviceCount();

    // Timer 101: removes devices whose last reply is too old (upgrading: 240 s; otherwise,
    // with automatic refresh on, the refresh interval plus 10 s).
    void OnDeviceTimeoutTimer(bool auto_refresh, int refresh_interval_s);
    // A manual refresh begins: from now on a device counts as alive only when it answers.
    void BeginRefresh();
    // Timer 103, fired after a manual refresh: removes every device that neither answered a
    // search nor a liveness poll since BeginRefresh().
    void OnRefreshTimeout();
    // Marks every configuration copy as not read, so the read-out runs again for all.
    void ClearConfigDone();
    // Empties the table (closing); the IDs' entries go with their rows, except those of
    // devices in an upgrade.
    void Clear();
    // The view dropped every row (its columns were rebuilt): the rows go in again, in
    // order, with their cells; nothing is logged and no map entry changes.
    void ShowRowsAgain();

    // A liveness answer (or its absence) for a device, applied on the UI thread.
    // `answered_ip` / `answered_wifi`: which of the two queries got "[Success]".
    void ApplyLivenessResult(const std::string& id, bool answered_ip, bool answered_wifi);

    // Row access (UI thread).
    int RowCount() const { return static_cast<int>(m_rows.size()); }
    DeviceInfo* Row(int row);
    const DeviceInfo* Row(int row) const;
    // The rows' order after a sort: new_order[i] is the old index of the row now at i.
    void ReorderRows(const std::vector<int>& new_order);
    // The configuration copy of an ID; created when absent. An entry of an ID without a row
    // lasts until the next time-out sweep.
    DeviceInfo& DevConfig(const std::string& id) { return m_mapDevConfig[id]; }
    const DeviceInfo* FindDevConfig(std::string_view id) const;
    const IdMap<uint32_t>& LastSeen() const { return m_mapLastSeen; }
    const IdSet& Upgrading() const { return m_mapUpgrading; }
    void MarkUpgrading(const std::string& id) { m_mapUpgrading.insert(id); }
    // The device is back from its upgrade: its rows no longer count as upgrading.
    void EndUpgrade(const std::string& id);
    // Entries in the per-ID maps together (for memory checks).
    size_t MapEntries() const;

    // For workers: a consistent copy of the rows.
    std::vector<RowSnapshot> Snapshot() const;
    // The lock that guards the rows; UI-thread changes take it, workers read under it.
    std::mutex& Mutex() const { return m_hDevListMutex; }

private:
    // A row's address as CompareIPv4 reads it, worked out once per record.
    struct AddressKey {
        bool ok = false;
        long long part[4] = {0, 0, 0, 0};
    };
    struct RowSlot {
        std::unique_ptr<DeviceInfo> record;
        AddressKey ip;
        // The row's index; trusted only below m_positionsValidBelow.
        size_t position = 0;
        // Addresses this row showed lately, with the tick each was left, and the addresses
        // already reported as a second device with this row's ID (both short and bounded).
        std::vector<std::pair<std::string, uint32_t>> recent_ips;
        std::vector<std::string> duplicates_reported;
    };
    static AddressKey ReadAddressKey(const std::string& ip);
    static int CompareKeys(const AddressKey& a, const AddressKey& b);

    void RemoveDeviceRowLocked(int row);
    void RemoveRowsWithId(const std::string& id);
    void SetRecord(size_t row, std::unique_ptr<DeviceInfo> record);
    // Writes the row's cells from its record and refreshes the ID's configuration copy.
    void FillRow(size_t row);
    void InsertSlot(size_t position);
    void EraseSlot(size_t position);
    size_t PositionOf(const RowSlot& slot);
    void Unindex(const RowSlot& slot);
    void Index(RowSlot& slot);
    size_t InsertPosition(const AddressKey& key) const;
    // Order bookkeeping: pairs of neighbours out of address order, rows that do not parse.
    bool Descends(size_t row) const;  // rows `row` and `row + 1`
    void CountOrder(size_t row, bool add);
    void RecountOrder();
    void NoteSameId(RowSlot& slot, const DeviceInfo& reply);
    // The ID's last row went: its entries go too, unless it is in an upgrade.
    void ForgetId(const std::string& id, bool upgrading);
    void DropStrayEntries();
    template <typename Reply>
    void UpdateDeviceImpl(Reply&& reply);
    void Log(std::string text);
    void RowButtonsMoved();

    IDeviceListView& m_view;
    platform::Clock& m_clock;
    std::function<std::string(uint32_t)> m_text;
    DuplicateIdHandler m_onDuplicateId;

    std::vector<std::unique_ptr<RowSlot>> m_rows;
    IdMap<std::vector<RowSlot*>> m_rowsById;
    size_t m_positionsValidBelow = 0;
    size_t m_descents = 0;
    size_t m_unparsedRows = 0;

    IdMap<DeviceInfo> m_mapDevConfig;
    IdMap<uint32_t> m_mapLastSeen;
    IdSet m_mapUpgrading;
    // IDs that showed life since the last BeginRefresh().
    IdSet m_answeredSinceRefresh;
    // Upgrading devices whose row went, with the tick it went.
    IdMap<uint32_t> m_retained;

    int m_batchDepth = 0;
    std::vector<std::string> m_batchLog;
    bool m_batchButtonsMoved = false;
    mutable std::mutex m_hDevListMutex;
};

// printf-style formatting of a message text with its arguments.
std::string FormatMessage(const std::string& format, const std::string& arg);
std::string FormatMessage(const std::string& format, int arg);

}  // namespace discovery
