/*
 * Lays out three address entries with their labels and opens them with the values that
 * IpSettingDialog::Opening derives from one address. On reading, the raw field texts of all three
 * go to IpSettingDialog::Accept with m_values.
 */
#include "lorvex/ui/wx/CIpSettingDlg.h"

#include <wx/stattext.h>

namespace ui::wx {

CIpSettingDlg::CIpSettingDlg(wxWindow* parent, uint32_t address)
    : CLorvexDialog(parent, IpSettingDialog::kDialogId),
      m_values(IpSettingDialog::Opening(address)) {
    auto* grid = new wxFlexGridSizer(2, wxSize(12, 8));
    grid->AddGrowableCol(1);
    auto row = [&](int label_id, int ctrl_id, uint32_t value) {
        grid->Add(new wxStaticText(this, label_id, Designed(label_id)), 0, wxALIGN_CENTER_VERTICAL);
        auto* ctrl = new CIpAddressCtrl(this, ctrl_id, value);
        grid->Add(ctrl, 0, wxALIGN_CENTER_VERTICAL);
        return ctrl;
    };
    m_address = row(1050, IpSettingDialog::kAddressCtrl, m_values.address);
    m_mask = row(1051, IpSettingDialog::kMaskCtrl, m_values.mask);
    m_gateway = row(1052, IpSettingDialog::kGatewayCtrl, m_values.gateway);

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(grid, 1, wxEXPAND | wxALL, 16);
    top->Add(CreateOkCancelSizer(), 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 12);
    SetSizer(top);
    FinishOpening(IpSettingDialog::Caption());
    // Puts the caret in the first number of the address with its text selected, so typing replaces
    // it.
    m_address->SetFocus();
}

DialogCheck CIpSettingDlg::ReadControls() {
    // Fields() is used instead of GetAddress() so that Accept sees blank or too large entries as
    // they were typed.
    return IpSettingDialog::Accept(
        IpSettingControls{m_address->Fields(), m_mask->Fields(), m_gateway->Fields()}, m_values);
}

}  // namespace ui::wx
