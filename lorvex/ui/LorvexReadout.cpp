// The window's configuration read-out: the poller hands the devices not read yet to a job
// that reads them several at once, each finished copy comes back to the UI thread, which
// makes it the device's configuration copy and shows it. No network wait on the UI thread.

#include <set>

#include "common/debuglog/DebugLog.h"
#include "common/platform/FileIo.h"
#include "lorvex/i18n/MessageTable.h"
#include "lorvex/operations/AdditionalFunctionApply.h"
#include "lorvex/operations/ConfigReadoutOperation.h"
#include "lorvex/qr/P2PPage.h"
#include "lorvex/ui/ConfigDisplay.h"
#include "lorvex/ui/DevAffiFunDialog.h"
#include "lorvex/ui/DeviceListExport.h"
#include "lorvex/ui/LorvexController.h"
#include "lorvex/ui/SelectionReadout.h"

namespace ui {

namespace {

// What a search reported lives in the table's copy; everything else comes from the read.
void TakeReadFields(const discovery::DeviceInfo& read, discovery::DeviceInfo& copy) {
    // Starting from the read and putting the table's fields back decides the default: a field not
    // named below comes from the read. A new field that a search fills must be added to this list,
    // or each read overwrites it. ConfigDone is not listed, so the read's flag replaces the
    // table's, and callers have to settle it afterwards.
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
        "configuration read-out",
        [this, channel = m_channel, copies = std::move(pending), lcd_names,
         run = m_readoutRun](operations::CJobRunner::Context& context) mutable {
            operations::RunControl control;
            control.stop = &context.StopFlag();
            control.parallel = operations::kReadoutParallel;
            // Called after the device's copy is complete, one device at a time.
            control.progress = [this, &context, &copies, run](const operations::DeviceResult& r) {
                if (r.status == operations::Status::kNotReached) return;
                for (const auto& copy : copies) {
                    if (copy.ID != r.id) continue;
                    // A superseded run read for rows that wait for a new read (language, columns).
                    context.Post([this, copy, run] {
                        if (run == m_readoutRun) OnDeviceUpdated(copy);
                    });
                    return;
                }
            };
            operations::ReadConfigurations(*channel, copies, control, lcd_names);
        });
}

void CLorvexController::RestartReadout() {
    m_readoutJob.Cancel();
    m_readoutJob = {};
    ++m_readoutRun;
    PollConfigurations();
}

void CLorvexController::OnDeviceUpdated(const discovery::DeviceInfo& read) {
    if (m_bClosed) return;
    bool listed = false;
    for (int row = 0; row < m_table.RowCount(); ++row)
        listed = listed || m_table.Row(row)->ID == read.ID;
    // The check runs before DevConfig is asked for the ID, so a late result cannot touch the entry
    // of a device that has left the list.
    if (!listed) return;  // gone while it was read: nothing to keep
    discovery::DeviceInfo& copy = m_table.DevConfig(read.ID);
    TakeReadFields(read, copy);
    OnDeviceUpdated(read.ID);
}

// Shows the table's copy in the first row with this ID, then marks it read. The overload above
// merges the fresh values first, so the cells are written from the merged copy.
void CLorvexController::OnDeviceUpdated(const std::string& device_id) {
    discovery::DeviceInfo& copy = m_table.DevConfig(device_id);
    for (int row = 0; row < m_table.RowCount(); ++row) {
        if (m_table.Row(row)->ID != device_id) continue;
        ShowDeviceConfig(row, copy);
        break;
    }
    // Set last, since the merge has just brought in the read's own flag. From here on
    // PollConfigurations skips the device until something sets the flag back to 0.
    copy.ConfigDone = 1;
}

void CLorvexController::ShowDeviceConfig(int row, const discovery::DeviceInfo& copy) {
    const DisplayPass pass = ComposeDisplay(copy, i18n::Messages().GetLanguageIndex());
    for (const CellWrite& cell : pass.cells) m_view.SetCellText(row, cell.column, cell.text);
    if (pass.p2p_button) m_view.AddRowButton(row, kColumnP2p, copy.ID, pass.button_caption);
}

// Goes from the pressed button to its row, to the device's ID and then to the P2P ID in the
// configuration copy. Without a row or a P2P ID nothing opens.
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
    // Cancelled before the null check, so clearing the selection also drops the read-out of the
    // device selected before.
    m_selectionJob.Cancel();
    if (record == nullptr) return;
    // Has to follow the loop, which has just enabled every selection control, this one included.
    if (record->IsGrain() || record->IsAnyka()) m_view.EnableControl(kSelectionOsdBps, false);
    // Three queries of up to 0.4 s each: off the UI thread.
    m_selectionJob = m_jobs.Submit(
        "selection read-out",
        [this, channel = m_channel, record = *record](operations::CJobRunner::Context& context) {
            const SelectionReadout readout = ReadSelection(
                record, operations::ChannelQuery(*channel, operations::TargetOf(record),
                                                 &context.StopFlag()));
            // Skips the post for a selection already replaced. A cancel can still arrive after the
            // post, which is why ApplySelection checks the highlighted device again.
            if (context.Cancelled()) return;
            context.Post([this, id = record.ID, readout] { ApplySelection(id, readout); });
        });
}

void CLorvexController::ApplySelection(const std::string& device_id,
                                       const SelectionReadout& readout) {
    // Compares IDs instead of row numbers: the rows may have changed during the queries, and
    // values of one device must not appear under another.
    const discovery::DeviceInfo* now = m_table.Row(m_view.HighlightedRow());
    if (m_bClosed || now == nullptr || now->ID != device_id) return;
    for (const ControlText& text : SelectionTexts(readout))
        m_view.SetControlText(text.control, text.text);
    for (const ControlCheck& check : SelectionChecks(readout))
        m_view.SetChecked(check.control, check.checked);
}

}  // namespace ui

namespace ui {

namespace {

constexpr uint32_t kMsgSelectFirst = 2061;
constexpr uint32_t kMsgNotInEasyVersion = 10052;

}  // namespace

void CLorvexController::OnSetAdditionalFunction() {
    m_ui.KillTimer(kTimerFollowUpSearch);
    const TickedRows ticked = Ticked();
    if (ticked.rows.empty()) {
        m_prompter.ShowMessage(i18n::GetMessage(kMsgSelectFirst));
        return;
    }
    // The first ticked row supplies the values the dialog opens with; the accepted settings later
    // go to every ticked device.
    const discovery::DeviceInfo* record = m_table.Row(ticked.rows.front());
    if (record->IsSocFamily()) {
        m_prompter.ShowMessage(i18n::GetMessage(kMsgNotInEasyVersion));
        return;
    }
    // m_affiJob holds both the read before the dialog and the apply after it, so neither can be
    // overlapped by a new read from this command.
    if (m_affiJob.Running()) return;
    discovery::DeviceInfo copy = m_table.DevConfig(record->ID);
    // Both flags change only on this private copy; the table's entry keeps its state while the job
    // runs.
    copy.ConfigDone = 0;
    copy.P2pQueried = 1;  // the dialog needs no P2P state
    const command::NameLanguage lcd_names = NameLanguageFor(i18n::Messages().GetLanguageIndex());
    m_affiJob = m_jobs.Submit(
        "additional-function read-out", [this, channel = m_channel, copy, lcd_names](
                                            operations::CJobRunner::Context& context) mutable {
            command::ReadDeviceConfig(
                copy,
                operations::ChannelQuery(*channel, operations::TargetOf(copy), &context.StopFlag()),
                lcd_names);
            if (context.Cancelled()) return;
            context.Post([this, copy] { OpenAdditionalFunction(copy); });
        });
}

void CLorvexController::OpenAdditionalFunction(const discovery::DeviceInfo& read) {
    if (m_bClosed) return;
    discovery::DeviceInfo& copy = m_table.DevConfig(read.ID);
    // The table's flag is kept across the merge. If it was 0, the poller still reads the device
    // and fills its cells, which this path does not do.
    const int done = copy.ConfigDone;
    TakeReadFields(read, copy);
    copy.ConfigDone = done;
    LORVEX_LOG(4096, "当前设备配置%s", copy.Config.c_str());
    const auto values = m_prompter.AskDevAffiFun(DevAffiFunValues::FromConfig(copy));
    // Cancelling the dialog sends nothing to a device, but the freshly read values stay in the
    // table's copy.
    if (!values) return;
    const AffiApplySettings settings = DevAffiFunDialog::ToApplySettings(*values, copy);
    std::vector<operations::AffiTarget> targets;
    // The ticks are taken again after the dialog closes, so the targets are the rows ticked now,
    // each with the device type and lens setting from its own configuration copy.
    for (const auto& target : Ticked().targets) {
        const discovery::DeviceInfo& c = m_table.DevConfig(target.id);
        targets.push_back({target, c.DevType, c.LensIrCut});
    }
    if (targets.empty()) return;
    // Set only once there is work to do; FinishAdditionalFunction clears it, so the early returns
    // above leave the window usable.
    SetBusy(true);
    m_affiJob =
        m_jobs.Submit("additional function", [this, channel = m_channel, clock = &m_clock, targets,
                                              settings](operations::CJobRunner::Context& context) {
            operations::RunControl control;
            control.stop = &context.StopFlag();
            const auto results =
                operations::ApplyAdditionalFunction(*channel, *clock, targets, settings, control);
            context.Post([this, results] { FinishAdditionalFunction(results); });
        });
}

void CLorvexController::FinishAdditionalFunction(
    const std::vector<operations::DeviceResult>& results) {
    size_t failed = 0;
    for (const auto& r : results) {
        // Changed or not, the device is read again.
        m_table.DevConfig(r.id).ConfigDone = 0;
        if (r.Succeeded()) continue;
        ++failed;
        WriteStatusOf(r.id, i18n::GetMessage(operations::kMsgAffiFailed));
    }
    SetBusy(false);
    if (failed == 0) {
        m_prompter.ShowMessage(i18n::GetMessage(operations::kMsgAffiSucceeded));
    } else {
        // With 2 failures among 5 devices the text ends in " (2/5)"; the rows that failed carry
        // the same message in their status.
        m_prompter.ShowMessage(i18n::GetMessage(operations::kMsgAffiFailed) + " (" +
                               std::to_string(failed) + "/" + std::to_string(results.size()) + ")");
    }
}

}  // namespace ui

namespace ui {

void CLorvexController::OnExportList() {
    const auto path = m_prompter.AskSavePath("devices.csv");
    if (!path) return;
    ExportTable table;
    std::vector<int> columns;
    // A negative position marks a hidden column, which is left out. Titles and cells both walk
    // this one list, so each value stays under its own title.
    for (const int k : kColumnInsertionOrder)
        if (m_nColPos[static_cast<size_t>(k)] >= 0) columns.push_back(k);
    const int language = i18n::Messages().GetLanguageIndex();
    for (const int k : columns) table.titles.push_back(DeviceColumnTitle(k, language));
    for (int row = 0; row < m_table.RowCount(); ++row) {
        std::vector<std::string> cells;
        // Takes the text as the list shows it, so the export follows the current language and what
        // has been read so far.
        for (const int k : columns) cells.push_back(m_view.CellText(row, k));
        table.rows.push_back(std::move(cells));
    }
    const platform::FileResult written =
        platform::AtomicWriteFile(*path, FormatCsv(table, /*bom=*/true));
    // Only a failed write is reported; success stays silent.
    if (!written) m_prompter.ShowMessage(*path + ": " + written.Message());
}

}  // namespace ui
