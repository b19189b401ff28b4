#pragma once
// The upgrade orchestrator's view over the device list: texts by address go to the Status
// column of the device's row through SetCellText (so nothing is written while that column is
// hidden, and never into another column), the mark goes to the row's record.

#include <functional>
#include <string>

#include "lorvex/discovery/DeviceTable.h"
#include "lorvex/upgrade/UpgradeOrchestrator.h"

namespace ui {

class CUpgradeRowView final : public upgrade::IUpgradeView {
public:
    using StatusHandler = std::function<void(const std::string& address, int status)>;
    CUpgradeRowView(discovery::CDeviceTable& table, discovery::IDeviceListView& view,
                    std::function<void(bool)> set_busy, StatusHandler on_status = {})
        : m_table(table),
          m_view(view),
          m_setBusy(std::move(set_busy)),
          m_onStatus(std::move(on_status)) {}

    // The first row whose record has the address, else the first with it as Wi-Fi address.
    int FindRowByAddress(const std::string& address) const;

    bool SetStatusText(const std::string& address, const std::string& text) override;
    void SetUpgrading(const std::string& address, bool upgrading) override;
    void SetBusy(bool busy) override { m_setBusy(busy); }
    void StatusReported(const std::string& address, int status) override {
        if (m_onStatus) m_onStatus(address, status);
    }

private:
    discovery::CDeviceTable& m_table;
    discovery::IDeviceListView& m_view;
    std::function<void(bool)> m_setBusy;
    StatusHandler m_onStatus;
};

}  // namespace ui
