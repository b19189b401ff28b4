/*
 * Edits the server address, port, heartbeat and enable flag of a monitoring server.
 * NvrSettingDialog::Opening turns the stored values into what the controls show, and ReadControls
 * gathers the controls again for NvrSettingDialog::Accept, so the rules for the values stay out of
 * this class.
 */
#include "lorvex/ui/wx/CNvrSettingDlg.h"

#include <wx/stattext.h>

#include "lorvex/ui/wx/WxText.h"

namespace ui::wx {

CNvrSettingDlg::CNvrSettingDlg(wxWindow* parent, const NvrSettingValues& values)
    : CLorvexDialog(parent, NvrSettingDialog::kDialogId), m_values(values) {
    // Supplies the port, heartbeat and check state; the address control takes values.server
    // directly.
    const NvrSettingControls controls = NvrSettingDialog::Opening(values);
    // Six digits' width plus 16 pixels; -1 leaves the height to the toolkit.
    const wxSize number_size(GetTextExtent("000000").x + 16, -1);
    // Two columns, filled row by row in the order of the Add calls, so each label must come just
    // before its control.
    auto* grid = new wxFlexGridSizer(2, wxSize(12, 8));
    grid->Add(new wxStaticText(this, 1091, Designed(1091)), 0, wxALIGN_CENTER_VERTICAL);
    m_server = new CIpAddressCtrl(this, NvrSettingDialog::kServerCtrl, values.server);
    grid->Add(m_server, 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(new wxStaticText(this, 1092, Designed(1092)), 0, wxALIGN_CENTER_VERTICAL);
    m_port = new wxTextCtrl(this, NvrSettingDialog::kPortEdit, ToWx(controls.port),
                            wxDefaultPosition, number_size);
    grid->Add(m_port, 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(new wxStaticText(this, 1093, Designed(1093)), 0, wxALIGN_CENTER_VERTICAL);
    m_heartbeat = new wxTextCtrl(this, NvrSettingDialog::kHeartbeatEdit, ToWx(controls.heartbeat),
                                 wxDefaultPosition, number_size);
    grid->Add(m_heartbeat, 0, wxALIGN_CENTER_VERTICAL);
    // Fills the label cell of the last row, which puts the check box under the edit fields.
    grid->AddSpacer(0);
    m_enable = new wxCheckBox(this, NvrSettingDialog::kEnableCheck,
                              Designed(NvrSettingDialog::kEnableCheck));
    m_enable->SetValue(controls.enabled);
    grid->Add(m_enable, 0, wxALIGN_CENTER_VERTICAL);

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(grid, 1, wxEXPAND | wxALL, 16);
    top->Add(CreateOkCancelSizer(), 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 12);
    SetSizer(top);
    FinishOpening(NvrSettingDialog::Caption());
}

// Port and heartbeat are passed on as text, not parsed here.
DialogCheck CNvrSettingDlg::ReadControls() {
    return NvrSettingDialog::Accept(
        NvrSettingControls{m_server->Fields(), FromWx(m_port->GetValue()),
                           FromWx(m_heartbeat->GetValue()), m_enable->GetValue()},
        m_values);
}

}  // namespace ui::wx
