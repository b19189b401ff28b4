#pragma once
// The device table: one owned DeviceInfo per list row, in list order, plus the per-ID maps
// (configuration copy, last sign of life, devices in an upgrade). Devices enter through
// UpdateDevice, age through the two sweeps and leave through RemoveDeviceRow. The table
// drives a view (the device list and the log list); it runs on the UI thread. Workers
// read it through Snapshot() and hand their changes to the UI thread.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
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

class CDeviceTable {
public:
    // `text` gives the message of an id in the current language.
    CDeviceTable(IDeviceListView& view, platform::Clock& clock,
                 std::function<std::string(uint32_t)> text);

    // Inserts or updates the device of a parsed search reply.
    void UpdateDevice(const DeviceInfo& reply);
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
    // Empties the table (column rebuild, language switch); the maps stay.
    void Clear();

    // A liveness answer (or its absence) for a device, applied on the UI thread.
    // `answered_ip` / `answered_wifi`: which of the two queries got "[Success]".
    void ApplyLivenessResult(const std::string& id, bool answered_ip, bool answered_wifi);

    // Row access (UI thread).
    int RowCount() const { return static_cast<int>(m_rows.size()); }
    DeviceInfo* Row(int row);
    const DeviceInfo* Row(int row) const;
    // The rows' order after a sort: new_order[i] is the old index of the row now at i.
    void ReorderRows(const std::vector<int>& new_order);
    DeviceInfo& DevConfig(const std::string& id) { return m_mapDevConfig[id]; }
    const std::map<std::string, uint32_t>& LastSeen() const { return m_mapLastSeen; }
    const std::set<std::string>& Upgrading() const { return m_mapUpgrading; }
    void MarkUpgrading(const std::string& id) { m_mapUpgrading.insert(id); }

    // For workers: a consistent copy of the rows.
    std::vector<RowSnapshot> Snapshot() const;
    // The lock that guards the rows; UI-thread changes take it, workers read under it.
    std::mutex& Mutex() const { return m_hDevListMutex; }

private:
    void RemoveDeviceRowLocked(int row);
    void RemoveRowsWithId(const std::string& id);

    // A row with what its searches compare, worked out once: a burst of a thousand replies
    // walks the rows a thousand times.
    struct AddressKey {
        bool ok = false;
        long long part[4] = {0, 0, 0, 0};
    };
    struct RowSlot {
        std::unique_ptr<DeviceInfo> record;
        size_t id_hash = 0;
        AddressKey ip;
    };
    static AddressKey ReadAddressKey(const std::string& ip);
    static int CompareKeys(const AddressKey& a, const AddressKey& b);
    void SetRecord(RowSlot& row, std::unique_ptr<DeviceInfo> record);

    IDeviceListView& m_view;
    platform::Clock& m_clock;
    std::function<std::string(uint32_t)> m_text;

    std::vector<RowSlot> m_rows;
    std::map<std::string, DeviceInfo> m_mapDevConfig;
    std::map<std::string, uint32_t> m_mapLastSeen;
    std::set<std::string> m_mapUpgrading;
    // IDs that showed life since the last BeginRefresh().
    std::set<std::string> m_answeredSinceRefresh;
    mutable std::mutex m_hDevListMutex;
};

// printf-style formatting of a message text with its arguments.
std::string FormatMessage(const std::string& format, const std::string& arg);
std::string FormatMessage(const std::string& format, int arg);

}  // namespace discovery
