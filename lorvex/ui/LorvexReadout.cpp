// The window's configuration read-out: the poller hands the devices not read yet to a job
// that reads them several at once, each finished copy comes back to the UI thread, which
// makes it the device's configuration copy and shows it. No network wait on the UI thread.

#include <set>

#include "lorvex/i18n/MessageTable.h"
#include "lorvex/operations/ConfigReadoutOperation.h"
#include "lorvex/qr/P2PPage.h"
#include "lorvex/ui/ConfigDisplay.h"
#include "lorvex/ui/LorvexController.h"
#include "lorvex/ui/SelectionReadout.h"

namespace ui {

namespace {

// What a search reported lives in the table's copy; everything else comes from the read.
void TakeReadFields(const discovery::DeviceInfo& read, discovery::DeviceInfo& copy) {
    discovery::DeviceInfo merged = read;
    merged.Address = copy.Address;
    merged.ID = copy.ID;
    merged.Channels = copy.Channels;
    merged.Name = copy.Name;
    merged.Mode = copy.Mode;
    merged.RtspPort = copy.RtspPort;
    merged.WebPort = copy.WebPort;
    merged.VerKernel = copy.VerKernel;
    merged.VerServer = copy.VerServer;
    merged.VerWeb = copy.VerWeb;
    merged.NetType = copy.NetType;
    merged.Solution = copy.Solution;
    merged.IP = copy.IP;
    merged.WifiIP = copy.WifiIP;
    merged.LastSeen = copy.LastSeen;
    merged.Config = copy.Config;
    merged.Update = copy.Update;
    merged.Upgrading = copy.Upgrading;
    merged.MissedPolls = copy.MissedPolls;
    merged.Rescue = copy.Rescue;
    copy = std::move(merged);
}

}  // namespace

void CLorvexController::PollConfigurations() {
    if (!m_bConfigPoller || m_bClosed || m_readoutJob.Running()) return;
    std::vector<discovery::DeviceInfo> pending;
    std::set<std::string> seen;
    for (int row = 0; row < m_table.RowCount(); ++row) {
        const std::string& id = m_table.Row(row)->ID;
        if (id.empty() || !seen.insert(id).second) continue;
        const discovery::DeviceInfo& copy = m_table.DevConfig(id);
        if (copy.ConfigDone == 0) pending.push_back(copy);
    }
    if (pending.empty()) return;
    const command::NameLanguage lcd_names = NameLanguageFor(i18n::Messages().GetLanguageIndex());
    m_readoutJob = m_jobs.Submit(
        "configuration read-out", [this, channel = m_channel, copies = std::move(pending),
                                   lcd_names](operations::CJobRunner::Context& context) mutable {
            operations::RunControl control;
            control.stop = &context.StopFlag();
            control.parallel = operations::kReadoutParallel;
            // Called after the device's copy is complete, one device at a time.
            control.progress = [this, &context, &copies](const operations::DeviceResult& r) {
                if (r.status == operations::Status::kNotReached) return;
                for (const auto& copy : copies) {
                    if (copy.ID != r.id) continue;
                    context.Post([this, copy] { OnDeviceUpdated(copy); });
                    return;
                }
            };
            operations::ReadConfigurations(*channel, copies, control, lcd_names);
        });
}

void CLorvexController::OnDeviceUpdated(const discovery::DeviceInfo& read) {
    if (m_bClosed) return;
    bool listed = false;
    for (int row = 0; row < m_table.RowCount(); ++row)
        listed = listed || m_table.Row(row)->ID == read.ID;
    if (!listed) return;  // gone while it was read: nothing to keep
    discovery::DeviceInfo& copy = m_table.DevConfig(read.ID);
    TakeReadFields(read, copy);
    OnDeviceUpdated(read.ID);
}

void CLorvexController::OnDeviceUpdated(const std::string& device_id) {
    discovery::DeviceInfo& copy = m_table.DevConfig(device_id);
    for (int row = 0; row < m_table.RowCount(); ++row) {
        if (m_table.Row(row)->ID != device_id) continue;
        ShowDeviceConfig(row, copy);
        break;
    }
    copy.ConfigDone = 1;
}

void CLorvexController::ShowDeviceConfig(int row, const discovery::DeviceInfo& copy) {
    const DisplayPass pass = ComposeDisplay(copy, i18n::Messages().GetLanguageIndex());
    for (const CellWrite& cell : pass.cells) m_view.SetCellText(row, cell.column, cell.text);
    if (pass.p2p_button) m_view.AddRowButton(row, kColumnP2p, copy.ID, pass.button_caption);
}

void CLorvexController::OnShowP2pPage(int control_id) {
    const discovery::DeviceInfo* record = m_table.Row(m_view.RowOfButton(control_id));
    if (record == nullptr) return;
    const std::string p2p_id = m_table.DevConfig(record->ID).P2pId;
    if (p2p_id.empty()) return;
    const auto page = qr::WriteHtmlPage(qr::BuildP2PQrBody(p2p_id));
    if (!page) {
        m_prompter.ShowMessage(std::string(qr::kWriteFileErrorText));
        return;
    }
    m_prompter.ShowP2pPage(page->string());
}

}  // namespace ui

namespace ui {

void CLorvexController::OnDeviceClick(int row) {
    const discovery::DeviceInfo* record = m_table.Row(row);
    for (const int id : kSelectionControls) m_view.EnableControl(id, record != nullptr);
    m_selectionJob.Cancel();
    if (record == nullptr) return;
    if (record->IsGrain() || record->IsAnyka()) m_view.EnableControl(kSelectionOsdBps, false);
    // Three queries of up to 0.4 s each: off the UI thread.
    m_selectionJob = m_jobs.Submit(
        "selection read-out",
        [this, channel = m_channel, record = *record](operations::CJobRunner::Context& context) {
            const SelectionReadout readout = ReadSelection(
                record, operations::ChannelQuery(*channel, operations::TargetOf(record),
                                                 &context.StopFlag()));
            if (context.Cancelled()) return;
            context.Post([this, id = record.ID, readout] { ApplySelection(id, readout); });
        });
}

void CLorvexController::ApplySelection(const std::string& device_id,
                                       const SelectionReadout& readout) {
    const discovery::DeviceInfo* now = m_table.Row(m_view.HighlightedRow());
    if (m_bClosed || now == nullptr || now->ID != device_id) return;
    for (const ControlText& text : SelectionTexts(readout))
        m_view.SetControlText(text.control, text.text);
    for (const ControlCheck& check : SelectionChecks(readout))
        m_view.SetChecked(check.control, check.checked);
}

}  // namespace ui
