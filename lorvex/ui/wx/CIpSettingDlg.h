#pragma once
// Dialog 132: address, mask and gateway of the IP-setting run.

#include "lorvex/ui/IpSettingDialog.h"
#include "lorvex/ui/wx/CIpAddressCtrl.h"
#include "lorvex/ui/wx/CLorvexDialog.h"

namespace ui::wx {

class CIpSettingDlg : public CLorvexDialog {
public:
    // Shows `address` with the proposed mask and gateway.
    CIpSettingDlg(wxWindow* parent, uint32_t address);

    const IpSettingValues& Values() const { return m_values; }

private:
    DialogCheck ReadControls() override;

    IpSettingValues m_values;
    CIpAddressCtrl* m_address;
    CIpAddressCtrl* m_mask;
    CIpAddressCtrl* m_gateway;
};

}  // namespace ui::wx
