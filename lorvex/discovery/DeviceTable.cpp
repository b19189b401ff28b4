#include "lorvex/discovery/DeviceTable.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace discovery {

namespace {

// Reads "%d.%d.%d.%d" from the start of the text the way sscanf does (leading blanks and
// signs allowed, no range check); false when four numbers are not there.
bool ReadFourNumbers(const std::string& text, long long (&out)[4]) {
    size_t i = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (i >= text.size() || text[i] != '.') return false;
            ++i;
        }
        while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
        bool negative = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
        if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i]))) return false;
        long long value = 0;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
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
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        const unsigned char c = s[i];
        size_t len = 0;
        uint32_t min = 0;
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            len = 2;
            min = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3;
            min = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4;
            min = 0x10000;
        }
        bool ok = len != 0 && i + len <= n;
        uint32_t cp = len != 0 ? (c & (0x7Fu >> len)) : 0;
        for (size_t k = 1; ok && k < len; ++k) {
            if ((s[i + k] & 0xC0) != 0x80) ok = false;
            cp = (cp << 6) | (s[i + k] & 0x3Fu);
        }
        if (ok && (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
        if (ok) {
            out.append(text, i, len);
            i += len;
        } else {
            out += "\xEF\xBF\xBD";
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

void CDeviceTable::SetRecord(RowSlot& row, std::unique_ptr<DeviceInfo> record) {
    row.id_hash = std::hash<std::string>{}(record->ID);
    row.ip = ReadAddressKey(record->IP);
    row.record = std::move(record);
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

DeviceInfo* CDeviceTable::Row(int row) {
    if (row < 0 || row >= RowCount()) return nullptr;
    return m_rows[static_cast<size_t>(row)].record.get();
}

const DeviceInfo* CDeviceTable::Row(int row) const {
    if (row < 0 || row >= RowCount()) return nullptr;
    return m_rows[static_cast<size_t>(row)].record.get();
}

void CDeviceTable::UpdateDevice(const DeviceInfo& reply) {
    std::lock_guard lock(m_hDevListMutex);
    bool matched = false;
    const size_t id_hash = std::hash<std::string>{}(reply.ID);
    for (int i = 0; i < RowCount(); ++i) {
        RowSlot& slot = m_rows[static_cast<size_t>(i)];
        if (slot.id_hash != id_hash || !slot.record || slot.record->ID != reply.ID) continue;
        matched = true;
        // The row keeps its own upgrade state; the reply's is not taken.
        const int upgrading = slot.record->Upgrading;
        auto record = std::move(slot.record);
        CopyDiscoveryFields(reply, *record);
        record->Upgrading = upgrading;
        FillDeviceRow(i, std::move(record));
        m_mapLastSeen[reply.ID] = m_clock.TickMs();
        m_answeredSinceRefresh.insert(reply.ID);
    }
    if (!matched) {
        int position = RowCount();
        const AddressKey key = ReadAddressKey(reply.IP);
        for (int j = 0; j < RowCount(); ++j) {
            if (CompareKeys(key, m_rows[static_cast<size_t>(j)].ip) < 0) {
                position = j;
                break;
            }
        }
        m_rows.insert(m_rows.begin() + position, RowSlot{});
        m_view.InsertListRow(position);
        auto record = std::make_unique<DeviceInfo>();
        CopyDiscoveryFields(reply, *record);
        FillDeviceRow(position, std::move(record));
        m_view.AddLog(FormatMessage(m_text(kMsgFoundNewDevice), reply.IP));
        m_mapLastSeen[reply.ID] = m_clock.TickMs();
        m_answeredSinceRefresh.insert(reply.ID);
        m_mapDevConfig[reply.ID].ConfigDone = 0;
        m_view.PlaceRowButtons();
    }
    UpdateDeviceCount();
}

void CDeviceTable::FillDeviceRow(int row, std::unique_ptr<DeviceInfo> record) {
    DeviceInfo& r = *record;
    SetRecord(m_rows[static_cast<size_t>(row)], std::move(record));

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
        m_view.SetCellText(row, kColStatus, FormatMessage(m_text(kMsgProgress), update));
        if (update == 100) r.Upgrading = 0;
    }
    // The SoC families finish an upgrade by reporting 0.
    if (r.IsSocFamily() && update == 0 && m_mapUpgrading.count(r.ID) != 0) {
        r.Upgrading = 0;
        m_view.SetCellText(row, kColStatus, m_text(kMsgUpdateSucceeded));
        m_mapUpgrading.erase(r.ID);
    }

    std::transform(r.Config.begin(), r.Config.end(), r.Config.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });

    // Search replies always carry -1 sizes; what the read-out learned survives them.
    DeviceInfo& copy = m_mapDevConfig[r.ID];
    const int main_size = copy.MainVencSize;
    const int sub_size = copy.SubVencSize;
    CopyDiscoveryFields(r, copy);
    if (copy.MainVencSize == -1 && main_size != -1) copy.MainVencSize = main_size;
    if (copy.SubVencSize == -1 && sub_size != -1) copy.SubVencSize = sub_size;
}

void CDeviceTable::RemoveDeviceRow(int row) {
    std::lock_guard lock(m_hDevListMutex);
    RemoveDeviceRowLocked(row);
}

void CDeviceTable::RemoveDeviceRowLocked(int row) {
    if (row < 0 || row >= RowCount()) return;
    if (const DeviceInfo* record = Row(row)) m_view.RemoveRowButton(record->ID);
    m_view.DeleteListRow(row);
    m_rows.erase(m_rows.begin() + row);
}

void CDeviceTable::UpdateDeviceCount() {
    m_view.ShowDeviceCount(RowCount());
}

void CDeviceTable::OnDeviceTimeoutTimer(bool auto_refresh, int refresh_interval_s) {
    std::lock_guard lock(m_hDevListMutex);
    const uint32_t now = m_clock.TickMs();
    const uint32_t idle_limit_ms =
        static_cast<uint32_t>(std::max(refresh_interval_s, 0)) * 1000u + 10'000u;
    for (int i = 0; i < RowCount();) {
        const DeviceInfo* r = Row(i);
        const uint32_t silent_ms = now - r->LastSeen;
        bool timed_out = false;
        if (r->Upgrading != 0) {
            timed_out = silent_ms > 240'000u;
        } else if (auto_refresh) {
            timed_out = silent_ms > idle_limit_ms;
        }
        if (timed_out) {
            m_view.AddLog(FormatMessage(m_text(kMsgDeviceTimeout), r->IP));
            RemoveDeviceRowLocked(i);
        } else {
            ++i;
        }
    }
}

void CDeviceTable::BeginRefresh() {
    std::lock_guard lock(m_hDevListMutex);
    const uint32_t now = m_clock.TickMs();
    for (auto& [id, tick] : m_mapLastSeen) tick = now;
    m_answeredSinceRefresh.clear();
}

void CDeviceTable::OnRefreshTimeout() {
    std::lock_guard lock(m_hDevListMutex);
    for (const auto& [id, tick] : m_mapLastSeen) {
        if (m_answeredSinceRefresh.count(id) != 0) continue;
        RemoveRowsWithId(id);
    }
}

void CDeviceTable::RemoveRowsWithId(const std::string& id) {
    for (int i = 0; i < RowCount();) {
        const DeviceInfo* r = Row(i);
        if (r->ID == id) {
            m_view.AddLog(FormatMessage(m_text(kMsgDeviceTimeout), r->IP));
            RemoveDeviceRowLocked(i);
        } else {
            ++i;
        }
    }
}

void CDeviceTable::ClearConfigDone() {
    std::lock_guard lock(m_hDevListMutex);
    for (auto& [id, copy] : m_mapDevConfig) copy.ConfigDone = 0;
}

void CDeviceTable::Clear() {
    std::lock_guard lock(m_hDevListMutex);
    while (!m_rows.empty()) RemoveDeviceRowLocked(RowCount() - 1);
}

void CDeviceTable::ApplyLivenessResult(const std::string& id, bool answered_ip,
                                       bool answered_wifi) {
    std::lock_guard lock(m_hDevListMutex);
    bool removed = false;
    for (int i = RowCount() - 1; i >= 0; --i) {
        DeviceInfo* r = Row(i);
        if (r->ID != id) continue;
        if (answered_ip || answered_wifi) {
            m_mapLastSeen[id] = m_clock.TickMs();
            m_answeredSinceRefresh.insert(id);
            r->MissedPolls = 0;
            r->Address = answered_ip ? r->IP : r->WifiIP;
            continue;
        }
        if (++r->MissedPolls > 3) {
            r->MissedPolls = 0;
            m_view.AddLog(r->IP + " " + m_text(kMsgOffline));
            if (r->Upgrading == 0) {
                RemoveDeviceRowLocked(i);
                removed = true;
            }
        }
    }
    if (removed) m_view.PlaceRowButtons();
}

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
    std::vector<RowSlot> rows;
    rows.reserve(m_rows.size());
    for (const int from : new_order) rows.push_back(std::move(m_rows[static_cast<size_t>(from)]));
    m_rows = std::move(rows);
}

std::vector<RowSnapshot> CDeviceTable::Snapshot() const {
    std::lock_guard lock(m_hDevListMutex);
    std::vector<RowSnapshot> rows;
    rows.reserve(m_rows.size());
    for (const auto& slot : m_rows) {
        const DeviceInfo* r = slot.record.get();
        if (r == nullptr) continue;
        rows.push_back(RowSnapshot{r->ID, r->IP, r->WifiIP, r->Address, r->Upgrading});
    }
    return rows;
}

}  // namespace discovery
