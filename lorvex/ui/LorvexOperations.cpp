// The window's network operations, the device-setting and NVR runs, and the panel's OSD and
// name operations: each gathers the ticked records, asks the prompter, runs the operation
// (as a job where the design had a worker) and writes what came back.

#include <initializer_list>
#include <map>
#include <set>

#include "common/debuglog/DebugLog.h"
#include "lorvex/command/ReplyParsing.h"
#include "lorvex/i18n/MessageTable.h"
#include "lorvex/operations/InputCheck.h"
#include "lorvex/operations/NetworkOperations.h"
#include "lorvex/operations/ParameterOperations.h"
#include "lorvex/ui/LorvexController.h"

namespace ui {

namespace {

// Carries out batch operations on the ticked devices, except for the address panel, which works on
// the highlighted row. The panel and NVR operations run directly in their handlers. IP setting and
// restore run as jobs that hold copies of their targets and hand results back through
// context.Post. A device setting is split into queued commands instead: OnDeviceSetting fills
// m_queuedSetting, OnQueuedCommandSent follows the commands as they leave, and
// FinishDeviceSettingLog closes the run once the map is empty. OnStopRun can end these three kinds
// of run.
std::string Msg(uint32_t id) {
    return i18n::GetMessage(id);
}

constexpr uint32_t kMsgAskRestore = 10045;
constexpr uint32_t kMsgProgress = 13350;  // "%s of %s done, %s failed"
constexpr uint32_t kMsgStopped = 13351;
constexpr uint32_t kMsgQueued = 13300;  // "Queued %s/%s"

// Fills the format's "%s" in turn; a text without enough of them keeps the rest out.
std::string FillIn(std::string format, std::initializer_list<std::string> args) {
    // The search goes on behind the text just put in, so a "%s" inside an argument is not filled.
    // "%s of %s done, %s failed" with 12, 30 and 2 becomes "12 of 30 done, 2 failed".
    size_t from = 0;
    for (const auto& arg : args) {
        const size_t at = format.find("%s", from);
        if (at == std::string::npos) break;
        format.replace(at, 2, arg);
        from = at + arg.size();
    }
    return format;
}

constexpr uint32_t kMsgIpPlanHead = 13310;
constexpr uint32_t kMsgIpPlanUnchanged = 13311;
constexpr uint32_t kMsgIpPlanLeaves = 13312;
constexpr uint32_t kMsgIpPlanWarning = 13313;
constexpr uint32_t kMsgIpPlanAsk = 13314;

// The confirmation of a batch IP setting: every device with the address it gets.
std::string IpPlanText(const std::vector<operations::IpPlanEntry>& plan) {
    std::string text = Msg(kMsgIpPlanHead) + "\n";
    int leaving = 0;
    for (const auto& e : plan) {
        text += e.target.id + " (" + e.target.address + ") \u2192 ";
        // An empty new_address means the device keeps the address it has.
        if (e.new_address.empty()) {
            text += Msg(kMsgIpPlanUnchanged);
        } else {
            text += e.new_address;
            if (e.leaves_network) {
                text += Msg(kMsgIpPlanLeaves);
                ++leaving;
            }
        }
        text += "\n";
    }
    if (leaving > 0)
        text += "\n" + FillIn(Msg(kMsgIpPlanWarning), {std::to_string(leaving)}) + "\n";
    return text + "\n" + Msg(kMsgIpPlanAsk);
}

std::string QueuedText(int sent, int total) {
    return FillIn(Msg(kMsgQueued), {std::to_string(sent), std::to_string(total)});
}
// Restore queries wait for their replies: a few devices at once.
constexpr size_t kParallelQueries = 8;

// Values go over by position, so this order must match the fields of StreamValues; two swapped
// fields of one type would still compile.
operations::StreamValues ToStream(const StreamSetting& s) {
    return {s.enabled,    s.name,       s.code,          s.bit_rate,
            s.frame_rate, s.i_interval, s.bit_rate_mode, s.preference};
}

}  // namespace

void CLorvexController::OnSetIp() {
    m_ui.KillTimer(kTimerFollowUpSearch);
    std::string ip;
    std::string id;
    if (!FirstTickedDevice(ip, id)) return;
    const auto values = m_prompter.AskIpSetting(IpSettingDialog::PrefillAddress(ip));
    if (!values) return;
    // One run at a time; a run sends without waiting, so it ends within moments.
    if (m_setIpJob.Running()) return;
    const operations::IpSetValues entered{values->address, values->mask, values->gateway};
    if (!m_prompter.AskYesNo(IpPlanText(operations::PlanIpSetting(Ticked().targets, entered))))
        return;
    const std::vector<operations::Target> targets = Ticked().targets;
    const int total = static_cast<int>(targets.size());
    m_setIpDone = 0;
    m_setIpFailed = 0;
    ShowProgress(Msg(13336), 0, total, 0);
    m_setIpJob = m_jobs.Submit("set IP", [this, channel = m_channel, targets, total,
                                          entered](operations::CJobRunner::Context& context) {
        operations::RunControl control;
        control.stop = &context.StopFlag();
        control.progress = [this, &context, total](const operations::DeviceResult& r) {
            if (r.status == operations::Status::kNotReached) return;
            context.Post([this, failed = !r.Succeeded(), total] {
                ++m_setIpDone;
                if (failed) ++m_setIpFailed;
                ShowProgress(Msg(13336), m_setIpDone, total, m_setIpFailed);
            });
        };
        const operations::IpSetRun run = operations::SetIp(*channel, targets, entered, control);
        context.Post([this, messages = run.stop_messages, host = run.next_host,
                      results = run.results, total] {
            LogResults(Msg(13336), results);
            EndProgress(Msg(13336), m_setIpDone, total, m_setIpFailed);
            for (const uint32_t message : messages) m_prompter.ShowMessage(Msg(message));
            m_settings.m_nIpCounter = static_cast<uint32_t>(host);
        });
    });
}

// Works on the highlighted row, not on the ticks. The three fields are first checked one by one
// for their form, then together by CheckPanelAddress, where 0 means no objection.
void CLorvexController::OnApplyAddress() {
    const std::string address = m_view.ControlText(ctrl::kPanelIp);
    const std::string mask = m_view.ControlText(ctrl::kPanelMask);
    const std::string gateway = m_view.ControlText(ctrl::kPanelGateway);
    if (!RefuseUnlessAddresses({{{ctrl::kPanelIp, address, operations::kMsgAddressInvalid},
                                 {ctrl::kPanelMask, mask, operations::kMsgMaskInvalid},
                                 {ctrl::kPanelGateway, gateway, operations::kMsgGatewayInvalid}}}))
        return;
    if (const uint32_t message = operations::CheckPanelAddress(address, mask, gateway)) {
        m_prompter.ShowMessage(Msg(message));
        return;
    }
    const int row = m_view.HighlightedRow();
    const discovery::DeviceInfo* record = m_table.Row(row);
    if (record == nullptr) return;
    const operations::DeviceResult result =
        operations::ApplyAddress(Channel(), operations::TargetOf(*record), address, mask, gateway);
    if (result.Succeeded()) m_view.SetCellText(row, kColumnIp, address);
}

void CLorvexController::OnApplyPorts() {
    const std::string rtsp = m_view.ControlText(ctrl::kRtspPort);
    const std::string web = m_view.ControlText(ctrl::kWebPort);
    if (rtsp.empty() || web.empty()) return;
    if (const uint32_t message = operations::CheckPorts(rtsp, web)) {
        m_prompter.ShowMessage(Msg(message));
        m_view.FocusControl(message == operations::kMsgRtspPortInvalid ? ctrl::kRtspPort
                                                                       : ctrl::kWebPort);
        return;
    }
    // The numbers are written out anew from their parsed form. Both dereferences rely on
    // CheckPorts having refused what ParsePort cannot read.
    const auto results = operations::ApplyPorts(Channel(), Ticked().targets,
                                                std::to_string(*operations::ParsePort(rtsp)),
                                                std::to_string(*operations::ParsePort(web)));
    LogResults(Msg(13338), results);
    ShowRefusal(results);
    for (const auto& r : results)
        if (r.Succeeded()) m_prompter.ShowMessage(Msg(operations::kMsgSuccess));
}

void CLorvexController::OnRestoreDefault() {
    m_ui.KillTimer(kTimerFollowUpSearch);
    if (!HasTickedDevice()) return;
    if (!m_prompter.AskYesNo(Msg(kMsgAskRestore))) return;
    if (m_restoreJob.Running()) return;
    SetBusy(true);
    m_restoreJob = m_jobs.Submit(
        "restore defaults", [this, channel = m_channel, clock = &m_clock,
                             targets = Ticked().targets](operations::CJobRunner::Context& context) {
            operations::RunControl control;
            control.stop = &context.StopFlag();
            control.parallel = kParallelQueries;
            control.progress = [this, &context,
                                total = targets.size()](const operations::DeviceResult& r) {
                context.Post([this, r, total] {
                    WriteStatusOf(r.id, Msg(r.message_id));
                    if (r.status != operations::Status::kNotReached) {
                        ++m_restoreDone;
                        if (!r.Succeeded()) ++m_restoreFailed;
                        ShowProgress(Msg(13337), m_restoreDone, static_cast<int>(total),
                                     m_restoreFailed);
                    }
                    if (!r.Succeeded()) return;
                    for (int row = 0; row < m_table.RowCount(); ++row)
                        if (m_table.Row(row)->ID == r.id) m_table.Row(row)->P2pQueried = 0;
                    OnDeviceUpdated(r.id);
                });
            };
            const auto results = operations::RestoreDefaults(*channel, *clock, targets, control);
            std::set<std::string> restored;
            for (const auto& r : results)
                if (r.Succeeded()) restored.insert(r.id);
            // The restored devices come back under their default addresses at the next
            // search. Rows are matched by their record's ID, shown or not.
            context.Post([this, restored, results] {
                LogResults(Msg(13337), results);
                EndProgress(Msg(13337), m_restoreDone, static_cast<int>(results.size()),
                            m_restoreFailed);
                m_restoreDone = 0;
                m_restoreFailed = 0;
                for (int row = m_table.RowCount() - 1; row >= 0; --row)
                    if (restored.count(m_table.Row(row)->ID) != 0) m_table.RemoveDeviceRow(row);
                m_ui.SetTimer(kTimerAutoRefresh, static_cast<uint32_t>(m_nRefreshInterval) * 1000u);
                SetBusy(false);
            });
        });
}

void CLorvexController::OnDeviceSetting() {
    if (!HasTickedDevice()) return;
    ChannelSettingValues start = ChannelSettingValues::Defaults(m_clock.WallSeconds());
    // The read-out learns the streams' sizes only; rates and the rest keep their defaults.
    if (const auto* copy = FirstTickedConfig()) {
        for (auto [code, stream] : {std::pair{copy->MainVencSize, &start.stream1},
                                    std::pair{copy->SubVencSize, &start.stream2}}) {
            const std::string name = command::ResolutionName(code);
            // A negative code, or one without a name, leaves the stream's default in place.
            if (code < 0 || name.empty()) continue;
            stream->resolution = name;
            stream->code = code;
        }
    }
    const auto values = m_prompter.AskChannelSetting(start);
    if (!values) return;
    operations::DeviceSettingValues setting;
    setting.apply_channels = values->apply_channels;
    setting.stream1 = ToStream(values->stream1);
    setting.stream2 = ToStream(values->stream2);
    setting.apply_time = values->apply_time;
    if (values->apply_time) setting.time_s = EpochFromLocalDateTime(values->time);
    const TickedRows ticked = Ticked();
    SetBusy(true);
    for (const int row : ticked.rows) WriteStatus(row, "");
    const operations::DeviceSettingPlan plan =
        operations::PlanDeviceSetting(ticked.targets, setting);
    // Every device's commands go into the queue together, in order.
    std::map<std::string, int> counts;
    // The totals are in place before the commands are queued, because OnQueuedCommandSent ignores
    // a device it does not find in the map. Adding keeps what is still under way: with 2 of 5
    // sent, 4 more commands make it 2/9.
    for (const auto& c : plan.commands) ++counts[c.device_id];
    for (const auto& [id, count] : counts) m_queuedSetting[id].total += count;
    m_queue.EnqueueCommands(plan.commands);
    // Nothing has left yet: a device's Status says so until its last command is sent.
    for (size_t i = 0; i < ticked.rows.size() && i < plan.results.size(); ++i) {
        const auto& r = plan.results[i];
        if (r.status == operations::Status::kNotReached) continue;
        const auto it = m_queuedSetting.find(r.id);
        if (r.Succeeded() && it != m_queuedSetting.end())
            WriteStatus(ticked.rows[i], QueuedText(it->second.sent, it->second.total));
        else
            WriteStatus(ticked.rows[i], Msg(r.message_id));
    }
    // A device refused here is done: its line now, the rest as their commands leave.
    m_settingTotal += static_cast<int>(plan.results.size());
    for (const auto& r : plan.results)
        if (!r.Succeeded()) {
            LogResult(Msg(13335), r);
            ++m_settingFailed;
        }
    // With nothing in the map no later OnQueuedCommandSent would close the run, so it is closed
    // here.
    if (m_queuedSetting.empty())
        FinishDeviceSettingLog();
    else
        ShowSettingProgress();
    ShowRefusal(plan.results);
    // Busy covers the planning only; the sending goes on behind it, and RunGoingOn knows of it
    // through m_queuedSetting.
    SetBusy(false);
}

void CLorvexController::FinishDeviceSettingLog() {
    const int not_reached = m_settingTotal - m_settingSucceeded - m_settingFailed;
    LogSummary(Msg(13335), m_settingSucceeded, m_settingFailed, not_reached);
    EndProgress(Msg(13335), m_settingSucceeded + m_settingFailed, m_settingTotal, m_settingFailed);
    m_settingSucceeded = 0;
    m_settingFailed = 0;
    m_settingTotal = 0;
}

namespace {

std::string ProgressText(const std::string& run, int done, int total, int failed) {
    return run + ": " +
           FillIn(Msg(kMsgProgress),
                  {std::to_string(done), std::to_string(total), std::to_string(failed)});
}

}  // namespace

void CLorvexController::ShowProgress(const std::string& run, int done, int total, int failed) {
    const std::string text = ProgressText(run, done, total, failed);
    m_view.SetTitle(std::string(kWindowTitle) + " \u2014 " + text);
    m_view.SetRunProgress(text);
}

void CLorvexController::EndProgress(const std::string& run, int done, int total, int failed) {
    m_view.SetTitle(kWindowTitle);
    m_view.SetRunProgress(ProgressText(run, done, total, failed));
}

void CLorvexController::ShowSettingProgress() {
    // Failed devices count as done too: 10 set and 2 failed of 30 read as 12 of 30.
    ShowProgress(Msg(13335), m_settingSucceeded + m_settingFailed, m_settingTotal, m_settingFailed);
}

bool CLorvexController::RunGoingOn() const {
    // A device setting has no job of its own; entries in the map mean that it is still going on.
    return !m_queuedSetting.empty() || m_restoreJob.Running() || m_setIpJob.Running();
}

// Cancels the two jobs, then ends a device setting on the spot: its commands leave the queue, and
// its devices are logged as not reached and stay out of the failed count.
void CLorvexController::OnStopRun() {
    m_restoreJob.Cancel();
    m_setIpJob.Cancel();
    if (m_queuedSetting.empty()) return;
    const auto stopped = std::move(m_queuedSetting);
    // A moved-from map has unspecified content, so it is emptied outright; RunGoingOn and a late
    // OnQueuedCommandSent then find no setting.
    m_queuedSetting.clear();
    for (const auto& [id, queued] : stopped) {
        m_queue.DropDevice(id);
        // Untouched devices lose the queued mark; a half-set one says it was stopped.
        WriteStatusOf(id, queued.sent == 0 ? std::string() : Msg(kMsgStopped));
        // A device no longer in the list is logged by its ID alone.
        operations::Target target{id, {}, false};
        for (int row = 0; row < m_table.RowCount(); ++row)
            if (m_table.Row(row)->ID == id) target = operations::TargetOf(*m_table.Row(row));
        LogResult(Msg(13335), operations::MakeResult(target, operations::Status::kNotReached, 0));
    }
    FinishDeviceSettingLog();
}

// Moves one device's setting along by one command. The entry leaves the map with the last command
// or at the first failure, and the run is closed when the map has become empty.
void CLorvexController::OnQueuedCommandSent(const QueuedCommand& command, bool sent) {
    const auto it = m_queuedSetting.find(command.device_id);
    // Commands queued for another purpose, or for a setting already stopped or failed, have no
    // entry.
    if (it == m_queuedSetting.end()) return;
    bool listed = false;
    for (int row = 0; row < m_table.RowCount() && !listed; ++row)
        listed = m_table.Row(row)->ID == command.device_id;
    // A device that has left the list is treated like a failed send, even when this command went
    // out.
    if (!sent || !listed) {
        // The rest of a device that could not be reached would only half-set it.
        m_queue.DropDevice(command.device_id);
        m_queuedSetting.erase(it);
        WriteStatusOf(command.device_id, Msg(operations::kMsgSendFailed));
        LogResult(Msg(13335), operations::MakeResult({command.device_id, command.address, false},
                                                     operations::Status::kSendFailed, 0));
        ++m_settingFailed;
        if (m_queuedSetting.empty())
            FinishDeviceSettingLog();
        else
            ShowSettingProgress();
        return;
    }
    // With a total of 3 the first two sends show 1/3 and 2/3; the third makes the counts equal and
    // goes on below.
    if (++it->second.sent < it->second.total) {
        WriteStatusOf(command.device_id, QueuedText(it->second.sent, it->second.total));
        return;
    }
    m_queuedSetting.erase(it);
    WriteStatusOf(command.device_id, Msg(operations::kMsgDeviceSet));
    LogResult(Msg(13335), operations::MakeResult({command.device_id, command.address, false},
                                                 operations::Status::kSucceeded, 0));
    ++m_settingSucceeded;
    if (m_queuedSetting.empty())
        FinishDeviceSettingLog();
    else
        ShowSettingProgress();
}

void CLorvexController::OnNvrSetting() {
    if (!HasTickedDevice()) return;
    const auto values = m_prompter.AskNvrSetting(NvrSettingValues{});
    if (!values) return;
    const TickedRows ticked = Ticked();
    const auto results =
        operations::SetNvr(Channel(), ticked.targets,
                           {values->enabled, values->server, values->port, values->heartbeat_s});
    LogResults(Msg(13334), results);
    // Results are matched to rows by index, which needs SetNvr to return one result per target in
    // the order given.
    for (size_t i = 0; i < results.size(); ++i) {
        if (results[i].Succeeded()) {
            WriteStatus(ticked.rows[i], Msg(results[i].message_id));
        } else if (results[i].status != operations::Status::kNotReached) {
            // A send failure shows its own message first and then the general one; other failures
            // show the general one alone. Neither writes to the Status cell.
            if (results[i].status == operations::Status::kSendFailed)
                m_prompter.ShowMessage(Msg(operations::kMsgSendFailed));
            m_prompter.ShowMessage(Msg(operations::kMsgNvrFailed));
        }
    }
}

void CLorvexController::OnOsdName() {
    const std::string name = m_view.ControlText(ctrl::kOsdText);
    if (name.empty()) return;
    if (const uint32_t message = operations::CheckOsdName(name)) {
        m_prompter.ShowMessage(Msg(message));
        return;
    }
    ShowRefusal(operations::SetOsdName(Channel(), Ticked().targets,
                                       m_view.IsChecked(ctrl::kOsdName), name));
}

void CLorvexController::OnOsdBps() {
    // No typed text goes out here, so there is no refusal to show and the results are dropped.
    operations::SetOsdBps(Channel(), Ticked().targets, m_view.IsChecked(ctrl::kOsdBps));
}

void CLorvexController::OnOsdTime() {
    operations::SetOsdTime(Channel(), Ticked().targets, m_view.IsChecked(ctrl::kOsdTime));
}

void CLorvexController::OnOsdPosition(int radio_id) {
    struct Corner {
        int radio;
        operations::OsdCorner corner;
    };
    constexpr std::array<Corner, 4> kCorners = {
        {{ctrl::kOsdTopLeft, operations::OsdCorner::kTopLeft},
         {ctrl::kOsdTopRight, operations::OsdCorner::kTopRight},
         {ctrl::kOsdBottomLeft, operations::OsdCorner::kBottomLeft},
         {ctrl::kOsdBottomRight, operations::OsdCorner::kBottomRight}}};
    m_view.SetChecked(ctrl::kOsdName, true);
    const std::string name = m_view.ControlText(ctrl::kOsdText);
    // RefuseOptionLikeOsdName returns true when it has refused, the opposite of
    // RefuseUnlessAddresses, which returns true when the caller may go on.
    if (name.empty() || RefuseOptionLikeOsdName(name)) return;
    for (const auto& c : kCorners)
        if (c.radio == radio_id)
            ShowRefusal(operations::SetOsdPosition(Channel(), Ticked().targets, c.corner, name));
}

void CLorvexController::OnOsdNameApply() {
    const std::string name = m_view.ControlText(ctrl::kOsdText);
    if (name.empty() || RefuseOptionLikeOsdName(name)) return;
    ShowRefusal(operations::ApplyOsdName(Channel(), Ticked().targets, name));
}

void CLorvexController::OnDeviceNameApply() {
    const std::string name = m_view.ControlText(ctrl::kDeviceName);
    const std::string type = m_view.ControlText(ctrl::kDeviceType);
    // Name and type are sent together, so one missing field ends the method without a message.
    if (name.empty() || type.empty()) return;
    ShowRefusal(operations::ApplyDeviceName(Channel(), Ticked().targets, name, type));
}

}  // namespace ui
