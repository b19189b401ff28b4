/*
 * Declares the dialog whose constructor takes the opening settings and whose Values() gives the
 * caller the ones it holds.
 */
#pragma once
// Dialog 146: the central monitoring server the ticked devices register with.

#include <wx/checkbox.h>
#include <wx/textctrl.h>

#include "lorvex/ui/NvrSettingDialog.h"
#include "lorvex/ui/wx/CIpAddressCtrl.h"
#include "lorvex/ui/wx/CLorvexDialog.h"

namespace ui::wx {

class CNvrSettingDlg : public CLorvexDialog {
public:
    CNvrSettingDlg(wxWindow* parent, const NvrSettingValues& values);

    const NvrSettingValues& Values() const { return m_values; }

private:
    DialogCheck ReadControls() override;

    NvrSettingValues m_values;
    // The controls are children of the dialog, which destroys them; never delete them here.
    CIpAddressCtrl* m_server;
    wxTextCtrl* m_port;
    wxTextCtrl* m_heartbeat;
    wxCheckBox* m_enable;
};

}  // namespace ui::wx
