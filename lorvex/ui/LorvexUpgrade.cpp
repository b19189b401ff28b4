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
    // In row order: the orchestrator starts them from the last row up, as the design walks them.
    for (int row = 0; row < m_table.RowCount(); ++row) {
        if (!m_view.IsRowTicked(row)) continue;
        const discovery::DeviceInfo* record = m_table.Row(row);
        if (record == nullptr) continue;
        const long port = std::strtol(record->RtspPort.c_str(), nullptr, 10);
        targets.push_back({record->IP, record->WifiIP, record->Solution, record->Rescue != 0,
                           static_cast<uint16_t>(port > 0 && port <= 65535 ? port : 554)});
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
        m_upgradeView =
            std::make_unique<CUpgradeRowView>(m_table, m_view, [this](bool on) { SetBusy(on); });
        m_upgrade = std::make_unique<upgrade::CUpgradeOrchestrator>(
            *m_upgradeView, m_ui, std::move(factory),
            [](uint32_t id) { return i18n::GetMessage(id); });
    }
    const upgrade::LoginParams login{m_view.ControlText(ctrl::kUser),
                                     m_view.ControlText(ctrl::kPassword), 554};
    if (const uint32_t refused = m_upgrade->OnUpdate(targets, m_packagePath, login))
        m_prompter.ShowMessage(i18n::GetMessage(refused));
}

size_t CLorvexController::UpgradeWorkers() const {
    return m_upgrade ? m_upgrade->Workers() : 0;
}

void CLorvexController::StopUpgrades() {
    // Each worker's stop is bounded by a short poll, never by a transfer in flight.
    if (m_upgrade) m_upgrade->StopAllUpgrades();
    m_upgrade.reset();
}

}  // namespace ui
