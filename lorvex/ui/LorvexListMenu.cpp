// The device list's own menu and keys: ticks for the selected rows, copies of their
// addresses and IDs, the device's web page and a refresh of one device.

#include <algorithm>
#include <mutex>

#include "common/platform/Ipv4.h"
#include "lorvex/i18n/MessageTable.h"
#include "lorvex/operations/InputCheck.h"
#include "lorvex/ui/CommandIds.h"
#include "lorvex/ui/LorvexController.h"

namespace ui {
namespace {

// Turns the highlighted rows of the device list into ticks, clipboard text, a browser page or a
// fresh read-out. ListMenu decides what is enabled with the helpers the commands use: a copy item
// is on when SelectedTexts finds something to copy, the page item when WebPageOf gives an address.
// OnListKey turns Ctrl+A, Space and Enter into command IDs for OnListCommand, which also carries
// out the menu's tick, copy, page and refresh commands. Selection and ticks are separate states,
// and a right click changes just the selection.
constexpr uint32_t kMsgTickSelected = 13100;
constexpr uint32_t kMsgUntickSelected = 13101;
constexpr uint32_t kMsgCopyIp = 13102;
constexpr uint32_t kMsgCopyId = 13103;
constexpr uint32_t kMsgCopyP2pId = 13104;
constexpr uint32_t kMsgOpenWebPage = 13105;
constexpr uint32_t kMsgRefreshDevice = 13106;
constexpr uint32_t kMsgStopRun = 13352;

}  // namespace

std::optional<std::string> CLorvexController::WebPageOf(int row) const {
    const discovery::DeviceInfo* record = m_table.Row(row);
    if (record == nullptr) return std::nullopt;
    const std::string& address_text = !record->Address.empty() ? record->Address : record->IP;
    const std::string port_text = !record->WebPort.empty() ? record->WebPort : "80";
    const auto address = operations::ParseDottedIpv4(address_text);
    const auto port = operations::ParsePort(port_text);
    // The digits test stands beside ParsePort, so a port text with a sign, a blank or a letter
    // gives no page whatever ParsePort makes of it.
    if (!address || !port || port_text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return "http://" + platform::FormatIpv4(*address) + ":" + std::to_string(*port);
}

std::string CLorvexController::SelectedTexts(int command_id) const {
    std::string text;
    for (const int row : m_view.SelectedRows()) {
        const discovery::DeviceInfo* record = m_table.Row(row);
        if (record == nullptr) continue;
        std::string value;
        if (command_id == cmd::kListCopyIp) {
            value = !record->IP.empty() ? record->IP : record->WifiIP;
        } else if (command_id == cmd::kListCopyId) {
            value = record->ID;
        } else if (const discovery::DeviceInfo* copy = m_table.FindDevConfig(record->ID)) {
            // The configuration copy's ID wins; the record's stands in while the copy has none.
            value = !copy->P2pId.empty() ? copy->P2pId : record->P2pId;
        } else {
            value = record->P2pId;
        }
        if (value.empty()) continue;
        // The break goes before a value, not after it, so the text has no trailing newline and a
        // skipped row leaves no blank line.
        if (!text.empty()) text += '\n';
        text += value;
    }
    return text;
}

std::vector<CLorvexController::ListMenuItem> CLorvexController::ListMenu() const {
    const bool selected = !m_view.SelectedRows().empty();
    const auto copyable = [&](int command) { return !SelectedTexts(command).empty(); };
    return {
        {cmd::kListTickSelected, i18n::GetMessage(kMsgTickSelected), selected, false},
        {cmd::kListUntickSelected, i18n::GetMessage(kMsgUntickSelected), selected, false},
        {cmd::kListCopyIp, i18n::GetMessage(kMsgCopyIp), copyable(cmd::kListCopyIp), true},
        {cmd::kListCopyId, i18n::GetMessage(kMsgCopyId), copyable(cmd::kListCopyId), false},
        {cmd::kListCopyP2pId, i18n::GetMessage(kMsgCopyP2pId), copyable(cmd::kListCopyP2pId),
         false},
        {cmd::kListOpenWebPage, i18n::GetMessage(kMsgOpenWebPage),
         WebPageOf(m_view.HighlightedRow()).has_value(), true},
        {cmd::kListRefreshDevice, i18n::GetMessage(kMsgRefreshDevice), selected, false},
        {cmd::kStopRun, i18n::GetMessage(kMsgStopRun), RunGoingOn(), true},
    };
}

void CLorvexController::OnListRightClick(int row) {
    if (m_table.Row(row) == nullptr) return;
    // A click inside the selection keeps it, so the menu can act on several rows. The list is
    // copied first because the loop below changes the selection.
    const std::vector<int> selected = m_view.SelectedRows();
    if (std::find(selected.begin(), selected.end(), row) != selected.end()) return;
    for (const int other : selected) m_view.SetRowSelected(other, false);
    m_view.SetRowSelected(row, true);
}

void CLorvexController::ForgetReadout(const std::vector<int>& rows) {
    // One lock covers both flags, so a thread that takes the table's mutex does not see a device
    // with just one of them cleared.
    std::lock_guard lock(m_table.Mutex());
    for (const int row : rows) {
        discovery::DeviceInfo* record = m_table.Row(row);
        if (record == nullptr) continue;
        record->P2pQueried = 0;
        m_table.DevConfig(record->ID).ConfigDone = 0;
    }
}

bool CLorvexController::OnListKey(ListKey key) {
    switch (key) {
        case ListKey::kF5:
            OnCommand(cmd::kRefresh);
            return true;
        case ListKey::kCtrlA:
            return OnListCommand(cmd::kListTickAll);
        case ListKey::kSpace:
            return OnListCommand(cmd::kListToggleTicks);
        case ListKey::kEnter:
            return OnListCommand(cmd::kListOpenWebPage);
        case ListKey::kEscape:
            // With no run to stop, Escape is reported as unhandled and left to the caller.
            if (!RunGoingOn()) return false;
            OnStopRun();
            return true;
    }
    return false;
}

bool CLorvexController::OnListCommand(int command_id) {
    const std::vector<int> selected = m_view.SelectedRows();
    switch (command_id) {
        case cmd::kListTickSelected:
        case cmd::kListUntickSelected:
            for (const int row : selected)
                m_view.SetRowTicked(row, command_id == cmd::kListTickSelected);
            return true;
        case cmd::kListToggleTicks: {
            // Mixed rows are all ticked; only rows all ticked are unticked.
            bool all_ticked = true;
            // The state is settled before any tick changes: with row 2 ticked and row 3 not, both
            // end ticked, and a second press unticks both.
            for (const int row : selected) all_ticked = all_ticked && m_view.IsRowTicked(row);
            for (const int row : selected) m_view.SetRowTicked(row, !all_ticked);
            return true;
        }
        case cmd::kListTickAll:
            m_view.SetChecked(ctrl::kSelectAll, true);
            for (int row = 0; row < m_table.RowCount(); ++row) m_view.SetRowTicked(row, true);
            return true;
        case cmd::kListCopyIp:
        case cmd::kListCopyId:
        case cmd::kListCopyP2pId:
            // With nothing to copy the clipboard keeps its content; copy_text may be unset, and
            // calling an empty std::function throws.
            if (const std::string text = SelectedTexts(command_id);
                !text.empty() && m_services.copy_text)
                m_services.copy_text(text);
            return true;
        case cmd::kListOpenWebPage:
            OnDeviceDblClk();
            return true;
        case cmd::kListRefreshDevice:
            // Its configuration is read again and the search finds it anew; the other
            // devices keep what was read.
            if (selected.empty()) return true;
            ForgetReadout(selected);
            SearchDevices();
            return true;
        default:
            return false;
    }
}

}  // namespace ui
