// The Update command: the package and the confirmation from the user, then the orchestrator
// starts one worker per ticked device; its texts reach the rows through CUpgradeRowView.

#include <cstdlib>
#include <mutex>

#include "common/debuglog/DebugLog.h"
#include "lorvex/i18n/MessageTable.h"
#include "lorvex/ui/LorvexController.h"
#include "lorvex/ui/UpgradeRowView.h"
#include "lorvex/upgrade/UpdateThread.h"
#include "lorvex/upgrade/UpgradeSdk.h"
#include "lorvex/util/SystemUtil.h"

namespace ui {

namespace {

constexpr uint32_t kMsgConfirmPackage = 10033;  // "Are you sure to use (%s) to update the devices?"
constexpr uint32_t kMsgUpdate = 32776;
constexpr uint32_t kMsgNowRuns = 13360;
constexpr uint32_t kMsgOldVersion = 13361;
constexpr uint32_t kMsgNotFoundAgain = 13362;

std::string Msg(uint32_t id) {
    return i18n::GetMessage(id);
}

// Whether tick `a` comes after tick `b` (ticks wrap).
bool After(uint32_t a, uint32_t b) {
    return static_cast<int32_t>(a - b) > 0;
}

}  // namespace

int CUpgradeRowView::FindRowByAddress(const std::string& address) const {
    if (address.empty()) return -1;
    for (int row = 0; row < m_table.RowCount(); ++row)
        if (const auto* record = m_table.Row(row); record != nullptr && record->IP == address)
            return row;
    for (int row = 0; row < m_table.RowCount(); ++row)
        if (const auto* record = m_table.Row(row); record != nullptr && record->WifiIP == address)
            return row;
    return -1;
}

bool CUpgradeRowView::SetStatusText(const std::string& address, const std::string& text) {
    const int row = FindRowByAddress(address);
    if (row < 0) {
        LORVEX_LOG(kLogError, "Invalid DEV IP In List %s", address.c_str());
        return false;
    }
    m_view.SetCellText(row, kColumnStatus, text);
    return true;
}

void CUpgradeRowView::SetUpgrading(const std::string& address, bool upgrading) {
    const int row = FindRowByAddress(address);
    if (row < 0) return;
    // Workers copy rows under the table's lock.
    std::lock_guard lock(m_table.Mutex());
    if (auto* record = m_table.Row(row)) record->Upgrading = upgrading ? 1 : 0;
}

void CLorvexController::OnUpdate() {
    std::vector<upgrade::UpgradeTarget> targets;
    std::vector<UpgradedDevice> devices;
    // In row order: the orchestrator starts them from the last row up, as the design walks them.
    for (int row = 0; row < m_table.RowCount(); ++row) {
        if (!m_view.IsRowTicked(row)) continue;
        const discovery::DeviceInfo* record = m_table.Row(row);
        if (record == nullptr) continue;
        const long port = std::strtol(record->RtspPort.c_str(), nullptr, 10);
        targets.push_back({record->IP, record->WifiIP, record->Solution, record->Rescue != 0,
                           static_cast<uint16_t>(port > 0 && port <= 65535 ? port : 554)});
        devices.push_back(
            {record->ID, record->IP.empty() ? record->WifiIP : record->IP, record->VerServer});
    }
    // Both refusals come before the file chooser.
    if (targets.empty()) {
        m_prompter.ShowMessage(i18n::GetMessage(upgrade::kMsgSelectFirst));
        return;
    }
    if (targets.size() > upgrade::kMaxUpgradeDevices) {
        m_prompter.ShowMessage(i18n::GetMessage(upgrade::kMsgTooManyDevices));
        return;
    }
    const auto chosen = m_prompter.AskPackagePath();
    if (!chosen) return;
    if (util::FileExists(*chosen)) m_packagePath = *chosen;
    if (m_packagePath.empty()) return;
    // Filled by hand: a translated text never acts as a format.
    std::string question = i18n::GetMessage(kMsgConfirmPackage);
    if (const auto at = question.find("%s"); at != std::string::npos)
        question.replace(at, 2, m_packagePath);
    if (!m_prompter.AskYesNo(question)) return;
    m_ui.KillTimer(kTimerFollowUpSearch);
    m_ui.SetTimer(kTimerFollowUpSearch, kFollowUpSearchMs);
    if (!TakeOverWindowValues()) return;

    if (!m_upgrade) {
        auto factory = m_services.upgrade_worker;
        if (!factory) {
            auto sdk = std::make_shared<upgrade::CQxNetUpgradeSdk>();
            factory = [sdk](upgrade::UpgradeNotify notify, upgrade::UpgradeTask task) {
                return std::make_unique<upgrade::CUpdateThread>(std::move(notify), sdk,
                                                                std::move(task));
            };
        }
        m_upgradeView = std::make_unique<CUpgradeRowView>(
            m_table, m_view, [this](bool on) { SetBusy(on); },
            [this](const std::string& address, int status) { OnUpgradeStatus(address, status); });
        m_upgrade = std::make_unique<upgrade::CUpgradeOrchestrator>(
            *m_upgradeView, m_ui, std::move(factory),
            [](uint32_t id) { return i18n::GetMessage(id); });
    }
    m_upgradedByAddress.clear();
    for (const auto& target : targets) {
        const auto& device = devices[static_cast<size_t>(&target - targets.data())];
        for (const std::string* address : {&target.ip, &target.wifi_ip})
            if (!address->empty()) m_upgradedByAddress.emplace(*address, device);
    }
    // The earlier upgrade's watches end with its workers.
    m_versionWatch.clear();
    m_ui.KillTimer(kTimerVersionWatch);
    m_upgradeTotal = static_cast<int>(targets.size());
    m_upgradeDone = 0;
    m_upgradeFailed = 0;
    ShowProgress(Msg(kMsgUpdate), 0, m_upgradeTotal, 0);
    const upgrade::LoginParams login{m_view.ControlText(ctrl::kUser),
                                     m_view.ControlText(ctrl::kPassword), 554};
    if (const uint32_t refused = m_upgrade->OnUpdate(targets, m_packagePath, login))
        m_prompter.ShowMessage(i18n::GetMessage(refused));
}

void CLorvexController::OnUpgradeStatus(const std::string& address, int status) {
    const auto found = m_upgradedByAddress.find(address);
    if (found == m_upgradedByAddress.end()) return;
    const UpgradedDevice& device = found->second;
    const operations::Target target{device.id, device.address, false};
    switch (status) {
        case upgrade::UPDATE_FILE_INVALID:
        case upgrade::UPDATE_NOT_CONNECTED:
        case upgrade::UPDATE_FAILED:
            LogResult(Msg(kMsgUpdate),
                      operations::MakeResult(target, operations::Status::kFailed, 0),
                      Msg(upgrade::StatusMessage(status)));
            CountUpgradeOutcome(true);
            break;
        case upgrade::UPDATE_TRANSFERRED:
        case upgrade::UPDATE_SUCCEEDED: {
            const bool first = m_versionWatch.empty();
            auto [it, added] = m_versionWatch.try_emplace(device.id);
            if (added) {
                it->second.device = device;
                it->second.started_tick = m_clock.TickMs();
            }
            // The worker's own reboot watch saw it come back.
            if (status == upgrade::UPDATE_SUCCEEDED && !it->second.down) {
                it->second.down = true;
                it->second.down_tick = m_clock.TickMs();
            }
            if (first) m_ui.SetTimer(kTimerVersionWatch, kVersionWatchStepMs);
            break;
        }
        default:
            break;
    }
}

void CLorvexController::WatchVersions() {
    const uint32_t now = m_clock.TickMs();
    for (auto it = m_versionWatch.begin(); it != m_versionWatch.end();) {
        VersionWatch& watch = it->second;
        const std::string& id = it->first;
        const discovery::DeviceInfo* record = nullptr;
        for (int row = 0; row < m_table.RowCount() && record == nullptr; ++row)
            if (m_table.Row(row)->ID == id) record = m_table.Row(row);
        const auto seen = m_table.LastSeen().find(id);
        const bool answered = record != nullptr && seen != m_table.LastSeen().end();
        const uint32_t seen_tick = answered ? seen->second : 0;
        const operations::Target target{id, watch.device.address, false};
        std::string status;
        std::string note;
        operations::Status outcome = operations::Status::kSucceeded;
        if (answered && After(seen_tick, watch.started_tick) &&
            record->VerServer != watch.device.version) {
            note = discovery::FormatMessage(Msg(kMsgNowRuns), record->VerServer);
            status = Msg(upgrade::StatusMessage(upgrade::UPDATE_SUCCEEDED)) + " \u2014 " + note;
        } else if (const bool over = After(now, watch.started_tick + kVersionWatchLimitMs);
                   answered && (over ? After(seen_tick, watch.started_tick)
                                     : watch.down && After(seen_tick, watch.down_tick))) {
            // Back after it was away, or still answering when the watch gives up.
            status = note = discovery::FormatMessage(Msg(kMsgOldVersion), record->VerServer);
            outcome = operations::Status::kFailed;
        } else if (over) {
            status = note = Msg(kMsgNotFoundAgain);
            outcome = operations::Status::kNoReply;
        } else {
            if (!watch.down && (!answered || now - seen_tick > kVersionWatchDownMs)) {
                watch.down = true;
                watch.down_tick = now;
            }
            ++it;
            continue;
        }
        WriteStatusOf(id, status);
        LogResult(Msg(kMsgUpdate), operations::MakeResult(target, outcome, 0), note);
        m_table.EndUpgrade(id);
        it = m_versionWatch.erase(it);
        CountUpgradeOutcome(outcome != operations::Status::kSucceeded);
    }
    if (m_versionWatch.empty()) {
        m_ui.KillTimer(kTimerVersionWatch);
        return;
    }
    SearchDevices();
}

void CLorvexController::CountUpgradeOutcome(bool failed) {
    if (m_upgradeDone >= m_upgradeTotal) return;  // a late word of an earlier upgrade
    ++m_upgradeDone;
    if (failed) ++m_upgradeFailed;
    if (m_upgradeDone < m_upgradeTotal)
        ShowProgress(Msg(kMsgUpdate), m_upgradeDone, m_upgradeTotal, m_upgradeFailed);
    else
        EndProgress(Msg(kMsgUpdate), m_upgradeDone, m_upgradeTotal, m_upgradeFailed);
}

size_t CLorvexController::UpgradeWorkers() const {
    return m_upgrade ? m_upgrade->Workers() : 0;
}

void CLorvexController::StopUpgrades() {
    // Each worker's stop is bounded by a short poll, never by a transfer in flight.
    if (m_upgrade) m_upgrade->StopAllUpgrades();
    m_upgrade.reset();
    m_versionWatch.clear();
    m_ui.KillTimer(kTimerVersionWatch);
}

}  // namespace ui
