#include "lorvex/discovery/DeviceTable.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <type_traits>

#include "common/debuglog/DebugLog.h"
#include "common/platform/TextEncoding.h"

namespace discovery {

namespace {

// Reads "%d.%d.%d.%d" from the start of the text the way sscanf does (leading blanks and
// signs allowed, no range check); false when four numbers are not there.
bool ReadFourNumbers(const std::string& text, long long (&out)[4]) {
    size_t i = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            // The dot must follow the digits directly, though blanks may come after it: "10.
            // 0.0.5" parses and "10 .0.0.5" does not. Text after the fourth number is ignored.
            if (i >= text.size() || text[i] != '.') return false;
            ++i;
        }
        while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
        bool negative = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
        if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i]))) return false;
        long long value = 0;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
            // Once the value reaches 1e12, further digits are consumed but no longer added, so a
            // very long number cannot overflow.
            if (value < 1'000'000'000'000LL) value = value * 10 + (text[i] - '0');
            ++i;
        }
        out[part] = negative ? -value : value;
    }
    return true;
}

// Invalid UTF-8 is shown the way a decoder shows it: each bad sequence becomes U+FFFD.
std::string DisplayableUtf8(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        uint32_t cp = 0;
        const size_t len = platform::DecodeUtf8(std::string_view(text).substr(i), cp);
        if (len != 0) {
            out.append(text, i, len);
            i += len;
        } else {
            out += "\xEF\xBF\xBD";
            // Stepping over a single byte lets decoding resume at the next possible start of a
            // character and guarantees that the loop advances.
            ++i;
        }
    }
    return out;
}

}  // namespace

int CompareIPv4(const std::string& a, const std::string& b) {
    if (a.empty() || b.empty()) return -1;
    long long x[4];
    long long y[4];
    if (!ReadFourNumbers(a, x) || !ReadFourNumbers(b, y)) return -1;
    for (int i = 0; i < 4; ++i) {
        if (x[i] > y[i]) return 1;
        if (x[i] < y[i]) return -1;
    }
    return 0;
}

// Parsing happens once here and the key stays in the slot, so ordering does not read the text
// again. The parts mean something only when `ok` is set, since a failed parse may have filled some
// of them.
CDeviceTable::AddressKey CDeviceTable::ReadAddressKey(const std::string& ip) {
    AddressKey key;
    key.ok = !ip.empty() && ReadFourNumbers(ip, key.part);
    return key;
}

// CompareIPv4 on parsed addresses.
int CDeviceTable::CompareKeys(const AddressKey& a, const AddressKey& b) {
    if (!a.ok || !b.ok) return -1;
    for (int i = 0; i < 4; ++i) {
        if (a.part[i] > b.part[i]) return 1;
        if (a.part[i] < b.part[i]) return -1;
    }
    return 0;
}

namespace {

// Replaces the first placeholder of the given kind; "%%" becomes "%". Message texts are
// formatted here rather than by printf, so a text can never read an argument it lacks.
std::string Substitute(const std::string& format, char kind, const std::string& value) {
    std::string out;
    bool used = false;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size()) {
            const char next = format[i + 1];
            if (next == '%') {
                out.push_back('%');
                ++i;
                continue;
            }
            if (!used && next == kind) {
                out += value;
                used = true;
                ++i;
                continue;
            }
        }
        out.push_back(format[i]);
    }
    return out;
}

}  // namespace

std::string FormatMessage(const std::string& format, const std::string& arg) {
    return Substitute(format, 's', arg);
}

std::string FormatMessage(const std::string& format, int arg) {
    return Substitute(format, 'd', std::to_string(arg));
}

CDeviceTable::CDeviceTable(IDeviceListView& view, platform::Clock& clock,
                           std::function<std::string(uint32_t)> text)
    : m_view(view), m_clock(clock), m_text(std::move(text)) {}

// Takes no lock, and the pointer is good only until the row is removed or gets another record. It
// is also null for a slot that has been inserted but not filled yet.
DeviceInfo* CDeviceTable::Row(int row) {
    if (row < 0 || row >= RowCount()) return nullptr;
    return m_rows[static_cast<size_t>(row)]->record.get();
}

const DeviceInfo* CDeviceTable::Row(int row) const {
    if (row < 0 || row >= RowCount()) return nullptr;
    return m_rows[static_cast<size_t>(row)]->record.get();
}

// A lookup with find adds nothing for an absent ID, unlike operator[], which would leave an entry
// for DropStrayEntries to clear.
const DeviceInfo* CDeviceTable::FindDevConfig(std::string_view id) const {
    const auto it = m_mapDevConfig.find(id);
    return it == m_mapDevConfig.end() ? nullptr : &it->second;
}

// Adds up the containers, so one device counts several times: a newly listed one without an
// upgrade mark gives 4, from the index, the configuration copy, the last-seen tick and the
// answered set.
size_t CDeviceTable::MapEntries() const {
    std::lock_guard lock(m_hDevListMutex);
    return m_rowsById.size() + m_mapDevConfig.size() + m_mapLastSeen.size() +
           m_mapUpgrading.size() + m_answeredSinceRefresh.size() + m_retained.size();
}

// ---------------------------------------------------------------------------------------
// Row bookkeeping: index, positions, address order

bool CDeviceTable::Descends(size_t row) const {
    // Looks at the pair `row` and `row + 1`. Equal addresses and pairs with an unparsed address do
    // not count as descending; unparsed rows are counted separately in m_unparsedRows.
    if (row + 1 >= m_rows.size()) return false;
    const AddressKey& a = m_rows[row]->ip;
    const AddressKey& b = m_rows[row + 1]->ip;
    return a.ok && b.ok && CompareKeys(a, b) > 0;
}

// Adds (`add`) or takes away what row `p` contributes to the order counts: whether it parses
// and whether it descends from its neighbours.
void CDeviceTable::CountOrder(size_t p, bool add) {
    // Call it with false before a row's key changes and with true afterwards, at the same
    // position; the counts are unsigned and would wrap if the calls did not pair. With rows ending
    // .1, .5, .3 there is one descent; changing .5 to .2 takes that one away and adds none.
    if (p >= m_rows.size()) return;
    const size_t contribution = (!m_rows[p]->ip.ok ? 1u : 0u);
    const size_t descents = (p > 0 && Descends(p - 1) ? 1u : 0u) + (Descends(p) ? 1u : 0u);
    if (add) {
        m_unparsedRows += contribution;
        m_descents += descents;
    } else {
        m_unparsedRows -= contribution;
        m_descents -= descents;
    }
}

void CDeviceTable::RecountOrder() {
    m_descents = 0;
    m_unparsedRows = 0;
    for (size_t p = 0; p < m_rows.size(); ++p) {
        if (!m_rows[p]->ip.ok) ++m_unparsedRows;
        if (Descends(p)) ++m_descents;
    }
    // After a reorder any stored position may be wrong, so none is trusted until PositionOf
    // renumbers.
    m_positionsValidBelow = 0;
}

void CDeviceTable::InsertSlot(size_t position) {
    if (position > 0 && Descends(position - 1)) --m_descents;  // the old neighbours part
    // Slots are allocated singly, so their addresses survive shifts of the vector and the pointers
    // in m_rowsById stay valid.
    auto slot = std::make_unique<RowSlot>();
    slot->position = position;
    m_rows.insert(m_rows.begin() + static_cast<std::ptrdiff_t>(position), std::move(slot));
    // An empty slot does not parse; its neighbours do not descend around it.
    ++m_unparsedRows;
    // Appending while all positions are valid keeps them valid. Inserting at 2 in a list of 5
    // valid rows lowers the limit to 2, because the rows behind have shifted.
    if (position == m_rows.size() - 1 && m_positionsValidBelow == position)
        m_positionsValidBelow = position + 1;
    else
        m_positionsValidBelow = std::min(m_positionsValidBelow, position);
}

void CDeviceTable::EraseSlot(size_t position) {
    // The row's share must be taken off while it and its neighbours are still in place. After the
    // erase, the two former neighbours meet and may form a descent of their own.
    CountOrder(position, false);
    m_rows.erase(m_rows.begin() + static_cast<std::ptrdiff_t>(position));
    if (position > 0 && Descends(position - 1)) ++m_descents;
    m_positionsValidBelow = std::min(m_positionsValidBelow, position);
}

size_t CDeviceTable::PositionOf(const RowSlot& slot) {
    // Stored positions below the limit are exact. The first request for a slot beyond it renumbers
    // the whole tail, so a run of inserts or erases costs one renumbering rather than one each.
    if (slot.position < m_positionsValidBelow) return slot.position;
    for (size_t k = m_positionsValidBelow; k < m_rows.size(); ++k) m_rows[k]->position = k;
    m_positionsValidBelow = m_rows.size();
    return slot.position;
}

void CDeviceTable::Index(RowSlot& slot) {
    m_rowsById[slot.record->ID].push_back(&slot);
}

void CDeviceTable::Unindex(const RowSlot& slot) {
    // The record's ID is the key under which the slot was indexed, so this must run before the
    // record is replaced. A slot without a record was not indexed.
    if (!slot.record) return;
    const auto it = m_rowsById.find(slot.record->ID);
    if (it == m_rowsById.end()) return;
    std::erase(it->second, &slot);
    // Dropping the empty list makes a count of 0 in m_rowsById mean that no row has this ID, a
    // test that SetRecord, ForgetId and DropStrayEntries depend on.
    if (it->second.empty()) m_rowsById.erase(it);
}

// Needs an existing row and a non-null record. The old ID and upgrade state are saved first,
// because they are needed after the old record is gone.
void CDeviceTable::SetRecord(size_t row, std::unique_ptr<DeviceInfo> record) {
    RowSlot& slot = *m_rows[row];
    const bool same_id = slot.record && slot.record->ID == record->ID;
    const bool had_old = !same_id && slot.record;
    std::string old_id;
    int old_upgrading = 0;
    if (had_old) {
        Unindex(slot);
        old_id = slot.record->ID;
        old_upgrading = slot.record->Upgrading;
    }
    CountOrder(row, false);
    slot.ip = ReadAddressKey(record->IP);
    slot.record = std::move(record);
    CountOrder(row, true);
    if (!same_id) {
        Index(slot);
        // The address history belongs to the previous device; keeping it could make the new one
        // look like a duplicate.
        slot.recent_ips.clear();
        slot.duplicates_reported.clear();
        // Checked after the new record is indexed, so an ID that another row still shows is not
        // forgotten.
        if (had_old && m_rowsById.count(old_id) == 0) ForgetId(old_id, old_upgrading != 0);
    }
}

// The first row whose address the new one is below, as a walk from the top finds it.
size_t CDeviceTable::InsertPosition(const AddressKey& key) const {
    const size_t n = m_rows.size();
    // An address that does not parse goes to the top, which is where the walk below would put it
    // too, since CompareKeys returns -1 for it at the first row.
    if (n == 0 || !key.ok) return 0;
    if (m_unparsedRows == 0 && m_descents == 0) {
        // In address order: usually the new one goes last, else a binary search finds it.
        if (CompareKeys(key, m_rows[n - 1]->ip) >= 0) return n;
        // The search needs each row parsed and none descending, which the two counts confirm
        // without a scan. An equal address goes after its twins: for rows .2, .5, .9 a new .5
        // lands at index 2.
        const auto it =
            std::upper_bound(m_rows.begin(), m_rows.end(), key,
                             [](const AddressKey& k, const std::unique_ptr<RowSlot>& r) {
                                 return CompareKeys(k, r->ip) < 0;
                             });
        return static_cast<size_t>(it - m_rows.begin());
    }
    // With rows out of order, the first larger address decides: for .9, .3 a new .5 goes to index
    // 0. A row without a readable address stops the walk as well.
    for (size_t j = 0; j < n; ++j)
        if (CompareKeys(key, m_rows[j]->ip) < 0) return j;
    return n;
}

// ---------------------------------------------------------------------------------------
// View hand-over

void CDeviceTable::Log(std::string text) {
    if (m_batchDepth > 0)
        m_batchLog.push_back(std::move(text));
    else
        m_view.AddLog(text);
}

void CDeviceTable::RowButtonsMoved() {
    if (m_batchDepth > 0)
        m_batchButtonsMoved = true;
    else
        m_view.PlaceRowButtons();
}

// Batches nest, and only the outermost pair reaches the view. In between, log lines, button
// placement and the device count are held back.
void CDeviceTable::BeginBatch() {
    if (m_batchDepth++ == 0) m_view.BeginListUpdate();
}

void CDeviceTable::EndBatch() {
    // A call without a matching BeginBatch does nothing. When the depth reaches 0, the held work
    // is delivered before EndListUpdate, so the view receives it within the same update.
    if (m_batchDepth == 0 || --m_batchDepth > 0) return;
    if (!m_batchLog.empty()) {
        std::vector<std::string> lines = std::move(m_batchLog);
        m_batchLog.clear();
        m_view.AddLogLines(lines);
    }
    if (m_batchButtonsMoved) {
        m_batchButtonsMoved = false;
        m_view.PlaceRowButtons();
    }
    UpdateDeviceCount();
    m_view.EndListUpdate();
}

// ---------------------------------------------------------------------------------------
// Entering, refreshing and leaving

void CDeviceTable::UpdateDevice(const DeviceInfo& reply) {
    UpdateDeviceImpl(reply);
}

void CDeviceTable::UpdateDevice(DeviceInfo&& reply) {
    UpdateDeviceImpl(std::move(reply));
}

// Instantiated for a reply to copy from and for one to move from. Known IDs are copied in both
// cases, because several rows may need the same reply; only a new row takes over the texts.
template <typename Reply>
void CDeviceTable::UpdateDeviceImpl(Reply&& reply) {
    std::lock_guard lock(m_hDevListMutex);
    const uint32_t now = m_clock.TickMs();
    if (auto found = m_rowsById.find(reply.ID); found != m_rowsById.end()) {
        // Every row with this ID is updated.
        for (RowSlot* slot : found->second) {
            // Must come before the copy below, because it compares the reply's address with the
            // one still listed.
            NoteSameId(*slot, reply);
            // The row keeps its own upgrade state; the reply's is not taken.
            DeviceInfo& record = *slot->record;
            const int upgrading = record.Upgrading;
            const bool moved = record.IP != reply.IP;
            CopyDiscoveryFields(reply, record);
            record.Upgrading = upgrading;
            const size_t position = PositionOf(*slot);
            if (moved) {
                // slot->ip still holds the old key here although the record is already
                // overwritten, so the old share is removed correctly. The row keeps its place even
                // if its new address is out of order; later inserts then use the walk.
                CountOrder(position, false);
                slot->ip = ReadAddressKey(record.IP);
                CountOrder(position, true);
            }
            FillRow(position);
        }
        m_mapLastSeen[reply.ID] = now;
        m_answeredSinceRefresh.insert(reply.ID);
    } else {
        const size_t position = InsertPosition(ReadAddressKey(reply.IP));
        InsertSlot(position);
        // The view needs the row before FillDeviceRow writes its cells.
        m_view.InsertListRow(static_cast<int>(position));
        auto record = std::make_unique<DeviceInfo>();
        // Copied beforehand because the move below may empty the reply's texts, and both are still
        // needed for the log and the maps.
        std::string id = reply.ID;
        std::string ip = reply.IP;
        if constexpr (std::is_rvalue_reference_v<Reply&&>)
            MoveDiscoveryFields(std::move(reply), *record);
        else
            CopyDiscoveryFields(reply, *record);
        FillDeviceRow(static_cast<int>(position), std::move(record));
        Log(FormatMessage(m_text(kMsgFoundNewDevice), ip));
        m_mapLastSeen[id] = now;
        // An entry kept through an upgrade is reused, but its ConfigDone starts again at 0.
        m_mapDevConfig[id].ConfigDone = 0;
        // The ID has a row again, so it no longer needs its place among the retained upgrades.
        m_retained.erase(id);
        m_answeredSinceRefresh.insert(std::move(id));
        RowButtonsMoved();
    }
    if (m_batchDepth == 0) UpdateDeviceCount();
}
void CDeviceTable::FillDeviceRow(int row, std::unique_ptr<DeviceInfo> record) {
    if (row < 0 || row >= RowCount() || !record) return;
    SetRecord(static_cast<size_t>(row), std::move(record));
    FillRow(static_cast<size_t>(row));
}

// Needs a record in the slot. Besides writing cells it ends finished upgrades and brings the
// per-ID copy up to date, so it changes state even when the row itself looks the same.
void CDeviceTable::FillRow(size_t position) {
    const int row = static_cast<int>(position);
    DeviceInfo& r = *m_rows[position]->record;

    m_view.SetCellText(row, kColIp, r.IP);
    m_view.SetCellText(row, kColWifiIp, r.WifiIP);
    m_view.SetCellText(row, kColId, r.ID);
    m_view.SetCellText(row, kColName, DisplayableUtf8(r.Name));
    m_view.SetCellText(row, kColKernel, r.VerKernel);
    m_view.SetCellText(row, kColPlatform, r.VerServer);
    m_view.SetCellText(row, kColRtsp, r.RtspPort);
    m_view.SetCellText(row, kColWeb, r.WebPort);
    m_view.SetCellText(row, kColWebVer, r.VerWeb);

    const int update = TextToInt(r.Update);
    // "nxp" devices report their progress in every reply and finish at 100.
    if (r.Upgrading != 0 && !r.IsGrain() && !r.IsIngenic() && !r.IsAnyka() && !r.IsMstar()) {
        // Reached by "nxp", "vatics" and unrecognised solutions alike, as the test excludes just
        // four names. A value of 100 is shown before the state is cleared.
        m_view.SetCellText(row, kColStatus, FormatMessage(m_text(kMsgProgress), update));
        if (update == 100) r.Upgrading = 0;
    }
    // The SoC families finish an upgrade by reporting 0.
    if (r.IsSocFamily() && update == 0 && m_mapUpgrading.count(r.ID) != 0) {
        // The mark in m_mapUpgrading is required because an idle device may report 0 as well.
        // Erasing it makes the success text a single event rather than one per reply.
        r.Upgrading = 0;
        m_view.SetCellText(row, kColStatus, m_text(kMsgUpdateSucceeded));
        m_mapUpgrading.erase(r.ID);
    }

    std::transform(r.Config.begin(), r.Config.end(), r.Config.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });

    // Search replies always carry -1 sizes; what the read-out learned survives them.
    DeviceInfo& copy = m_mapDevConfig[r.ID];
    // Saved before the copy overwrites them: a learned size of 3 meets -1 in the record and is put
    // back as 3. Fields outside the discovery copy are untouched anyway.
    const int main_size = copy.MainVencSize;
    const int sub_size = copy.SubVencSize;
    CopyDiscoveryFields(r, copy);
    if (copy.MainVencSize == -1 && main_size != -1) copy.MainVencSize = main_size;
    if (copy.SubVencSize == -1 && sub_size != -1) copy.SubVencSize = sub_size;
}

void CDeviceTable::EndUpgrade(const std::string& id) {
    std::lock_guard lock(m_hDevListMutex);
    if (const auto found = m_rowsById.find(id); found != m_rowsById.end())
        for (RowSlot* slot : found->second) slot->record->Upgrading = 0;
    m_mapUpgrading.erase(id);
}

// For callers that do not hold the mutex; methods in here that already do call the Locked variant
// directly.
void CDeviceTable::RemoveDeviceRow(int row) {
    std::lock_guard lock(m_hDevListMutex);
    RemoveDeviceRowLocked(row);
}

void CDeviceTable::RemoveDeviceRowLocked(int row) {
    if (row < 0 || row >= RowCount()) return;
    const auto position = static_cast<size_t>(row);
    RowSlot& slot = *m_rows[position];
    const bool had_record = slot.record != nullptr;
    std::string id;
    bool upgrading = false;
    if (had_record) {
        id = slot.record->ID;
        upgrading = slot.record->Upgrading != 0;
        m_view.RemoveRowButton(id);
    }
    m_view.DeleteListRow(row);
    // Unindexing comes before the erase that destroys the slot, or m_rowsById would keep a
    // dangling pointer. The ID and upgrade state were copied above for the same reason.
    Unindex(slot);
    EraseSlot(position);
    if (had_record && m_rowsById.count(id) == 0) ForgetId(id, upgrading);
}

void CDeviceTable::ForgetId(const std::string& id, bool upgrading) {
    m_mapLastSeen.erase(id);
    m_answeredSinceRefresh.erase(id);
    if (upgrading || m_mapUpgrading.count(id) != 0) {
        // It may be rebooting into its new firmware: what it learned and its upgrade mark
        // wait for it, a bounded number for a bounded time.
        m_retained[id] = m_clock.TickMs();
        if (m_retained.size() > kMaxRetainedUpgrades) {
            auto oldest = m_retained.begin();
            // Unsigned tick differences stay correct when the counter wraps: against a candidate
            // of 5, tick 0xFFFFFFF0 differs by 0xFFFFFFEB, more than half the range, and so counts
            // as earlier.
            for (auto it = m_retained.begin(); it != m_retained.end(); ++it)
                if (it->second - oldest->second > 0x7FFFFFFFu) oldest = it;  // earlier tick
            if (m_rowsById.count(oldest->first) == 0) {
                m_mapDevConfig.erase(oldest->first);
                m_mapUpgrading.erase(oldest->first);
            }
            m_retained.erase(oldest);
        }
        return;
    }
    m_mapDevConfig.erase(id);
    m_mapUpgrading.erase(id);
}

// Entries of IDs without a row that no upgrade keeps: made by a lookup of an absent ID, or
// kept for an upgrade too long.
void CDeviceTable::DropStrayEntries() {
    const uint32_t now = m_clock.TickMs();
    // Expired retentions must go first, because `stray` below treats a retained ID as still
    // wanted.
    for (auto it = m_retained.begin(); it != m_retained.end();) {
        if (m_rowsById.count(it->first) == 0 && now - it->second <= kRetainUpgradeMs) {
            ++it;
            continue;
        }
        it = m_retained.erase(it);
    }
    const auto stray = [&](const std::string& id) {
        return m_rowsById.count(id) == 0 && m_retained.count(id) == 0;
    };
    // The size comparison spares a scan on most runs. Some strays may stay while the map is no
    // larger than the rows' IDs and the retained ones together.
    if (m_mapDevConfig.size() > m_rowsById.size() + m_retained.size())
        std::erase_if(m_mapDevConfig, [&](const auto& entry) { return stray(entry.first); });
    if (m_mapUpgrading.size() > m_rowsById.size() + m_retained.size())
        std::erase_if(m_mapUpgrading, stray);
}

// Detects two devices behind one ID by an address coming back. With A listed, a reply from B just
// notes A as left; if A answers again within kSameIdWindowMs, both are live and the pair is
// reported. Further alternation between A and B is then silent.
void CDeviceTable::NoteSameId(RowSlot& slot, const DeviceInfo& reply) {
    const std::string& listed = slot.record->IP;
    if (reply.IP == listed) return;
    const uint32_t now = m_clock.TickMs();
    auto& recent = slot.recent_ips;
    const auto seen = std::find_if(recent.begin(), recent.end(),
                                   [&](const auto& r) { return r.first == reply.IP; });
    // A device that moved answers from its new address only; two that share an ID take
    // turns within one search cycle.
    const bool second_device = seen != recent.end() && now - seen->second <= kSameIdWindowMs;
    const auto left = std::find_if(recent.begin(), recent.end(),
                                   [&](const auto& r) { return r.first == listed; });
    if (left != recent.end()) {
        left->second = now;
    } else {
        // At most 8 addresses are remembered, and the one entered first makes room.
        // `second_device` is already computed, so invalidating `seen` here does no harm.
        if (recent.size() >= 8) recent.erase(recent.begin());
        recent.emplace_back(listed, now);
    }
    if (!second_device) return;
    auto& reported = slot.duplicates_reported;
    const auto known = [&](const std::string& ip) {
        return std::find(reported.begin(), reported.end(), ip) != reported.end();
    };
    if (known(reply.IP) && known(listed)) return;
    for (const std::string* ip : {&listed, &reply.IP})
        if (!known(*ip) && reported.size() < 16) reported.push_back(*ip);
    LORVEX_LOG(kLogError, "device ID %s answered from %s and from %s: two devices share it",
               reply.ID.c_str(), listed.c_str(), reply.IP.c_str());
    // When reached through UpdateDevice, the handler runs with m_hDevListMutex held and before the
    // row takes the new address.
    if (m_onDuplicateId) m_onDuplicateId(reply.ID, listed, reply.IP);
}

void CDeviceTable::UpdateDeviceCount() {
    m_view.ShowDeviceCount(RowCount());
}

void CDeviceTable::OnDeviceTimeoutTimer(bool auto_refresh, int refresh_interval_s) {
    std::lock_guard lock(m_hDevListMutex);
    const uint32_t now = m_clock.TickMs();
    // An interval of 30 s allows 40,000 ms of silence; a negative one counts as 0 and leaves
    // 10,000 ms.
    const uint32_t idle_limit_ms =
        static_cast<uint32_t>(std::max(refresh_interval_s, 0)) * 1000u + 10'000u;
    for (int i = 0; i < RowCount();) {
        const DeviceInfo* r = Row(i);
        const uint32_t silent_ms = now - r->LastSeen;
        bool timed_out = false;
        // An upgrading device gets its fixed 240 s whether or not auto refresh is on. Other rows
        // are not timed out here while auto refresh is off.
        if (r->Upgrading != 0) {
            timed_out = silent_ms > 240'000u;
        } else if (auto_refresh) {
            timed_out = silent_ms > idle_limit_ms;
        }
        if (timed_out) {
            Log(FormatMessage(m_text(kMsgDeviceTimeout), r->IP));
            // The next row moves into index i, so i advances only when a row stays. The log line
            // has to come first, as `r` dies with the row.
            RemoveDeviceRowLocked(i);
        } else {
            ++i;
        }
    }
    DropStrayEntries();
}

// Opens a refresh round: replies and successful polls then fill m_answeredSinceRefresh, and
// OnRefreshTimeout removes the IDs missing from it.
void CDeviceTable::BeginRefresh() {
    std::lock_guard lock(m_hDevListMutex);
    const uint32_t now = m_clock.TickMs();
    for (auto& [id, tick] : m_mapLastSeen) tick = now;
    m_answeredSinceRefresh.clear();
}

void CDeviceTable::OnRefreshTimeout() {
    std::lock_guard lock(m_hDevListMutex);
    // Collected first because removing rows erases entries from m_mapLastSeen, which would break
    // the loop over it.
    std::vector<std::string> silent;
    for (const auto& [id, tick] : m_mapLastSeen)
        if (m_answeredSinceRefresh.count(id) == 0) silent.push_back(id);
    for (const auto& id : silent) RemoveRowsWithId(id);
}

void CDeviceTable::RemoveRowsWithId(const std::string& id) {
    const auto found = m_rowsById.find(id);
    if (found == m_rowsById.end()) return;
    std::vector<size_t> rows;
    for (const RowSlot* slot : found->second) rows.push_back(PositionOf(*slot));
    std::sort(rows.begin(), rows.end());
    for (const size_t row : rows)
        Log(FormatMessage(m_text(kMsgDeviceTimeout), m_rows[row]->record->IP));
    // Removal runs from the bottom so that the remaining positions stay right: with rows 2 and 5,
    // removing 2 first would shift 5 to 4. The positions were copied out because removal also
    // shrinks the list behind `found`.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
        RemoveDeviceRowLocked(static_cast<int>(*it));
}

void CDeviceTable::ClearConfigDone() {
    std::lock_guard lock(m_hDevListMutex);
    for (auto& [id, copy] : m_mapDevConfig) copy.ConfigDone = 0;
}

// Goes through the normal removal from the last row up, so nothing shifts, and upgrading devices
// are still retained by ForgetId.
void CDeviceTable::Clear() {
    std::lock_guard lock(m_hDevListMutex);
    while (!m_rows.empty()) RemoveDeviceRowLocked(RowCount() - 1);
}

// Inserts each row into the view anew, so the view's list has to be empty beforehand; m_rows
// itself is unchanged.
void CDeviceTable::ShowRowsAgain() {
    std::lock_guard lock(m_hDevListMutex);
    m_view.BeginListUpdate();
    for (size_t position = 0; position < m_rows.size(); ++position) {
        m_view.InsertListRow(static_cast<int>(position));
        if (m_rows[position]->record) FillRow(position);
    }
    m_view.EndListUpdate();
    m_view.ShowDeviceCount(RowCount());
}

void CDeviceTable::ApplyLivenessResult(const std::string& id, bool answered_ip,
                                       bool answered_wifi) {
    std::lock_guard lock(m_hDevListMutex);
    const auto found = m_rowsById.find(id);
    if (found == m_rowsById.end()) return;
    if (answered_ip || answered_wifi) {
        m_mapLastSeen[id] = m_clock.TickMs();
        m_answeredSinceRefresh.insert(id);
        for (RowSlot* slot : found->second) {
            DeviceInfo& r = *slot->record;
            r.MissedPolls = 0;
            // The wired address wins when both answered.
            r.Address = answered_ip ? r.IP : r.WifiIP;
        }
        return;
    }
    // From the last row to the first, as the poll walks them.
    std::vector<size_t> rows;
    for (const RowSlot* slot : found->second) rows.push_back(PositionOf(*slot));
    std::sort(rows.rbegin(), rows.rend());
    bool removed = false;
    for (const size_t row : rows) {
        DeviceInfo& r = *m_rows[row]->record;
        // Three misses are tolerated and the fourth acts. A search reply also restarts the count,
        // because its record carries MissedPolls 0.
        if (++r.MissedPolls <= 3) continue;
        r.MissedPolls = 0;
        Log(r.IP + " " + m_text(kMsgOffline));
        // An upgrading device is logged as offline but keeps its row; with the count back at 0,
        // the next such line needs four more misses.
        if (r.Upgrading == 0) {
            RemoveDeviceRowLocked(static_cast<int>(row));
            removed = true;
        }
    }
    if (removed) RowButtonsMoved();
}

// Entry k names the old row that moves to place k, so {2, 0, 1} brings the third row to the top.
// The view is not told.
void CDeviceTable::ReorderRows(const std::vector<int>& new_order) {
    std::lock_guard lock(m_hDevListMutex);
    // Only a true permutation of the rows is applied; anything else leaves them alone.
    if (new_order.size() != m_rows.size()) return;
    std::vector<bool> used(m_rows.size(), false);
    for (const int from : new_order) {
        if (from < 0 || static_cast<size_t>(from) >= m_rows.size() ||
            used[static_cast<size_t>(from)])
            return;
        used[static_cast<size_t>(from)] = true;
    }
    std::vector<std::unique_ptr<RowSlot>> rows;
    rows.reserve(m_rows.size());
    // Only the owning pointers move; the slots stay where they are in memory, so m_rowsById needs
    // no update.
    for (const int from : new_order) rows.push_back(std::move(m_rows[static_cast<size_t>(from)]));
    m_rows = std::move(rows);
    RecountOrder();
}

std::vector<RowSnapshot> CDeviceTable::Snapshot() const {
    std::lock_guard lock(m_hDevListMutex);
    std::vector<RowSnapshot> rows;
    rows.reserve(m_rows.size());
    for (const auto& slot : m_rows) {
        const DeviceInfo* r = slot->record.get();
        // Unfilled slots are skipped, so an index in the result need not equal the row number.
        if (r == nullptr) continue;
        rows.push_back(RowSnapshot{r->ID, r->IP, r->WifiIP, r->Address, r->Upgrading});
    }
    return rows;
}

}  // namespace discovery
