/*
 * Shows a single check box that starts from the given values, and on reading hands its state to
 * EnableDialog::Accept together with m_values.
 */
#include "lorvex/ui/wx/CEnableDlg.h"

namespace ui::wx {

CEnableDlg::CEnableDlg(wxWindow* parent, const EnableValues& values)
    : CLorvexDialog(parent, EnableDialog::kDialogId), m_values(values) {
    m_enable = new wxCheckBox(this, EnableDialog::kEnableCtrl, Designed(EnableDialog::kEnableCtrl));
    m_enable->SetValue(values.enabled);
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(m_enable, 0, wxALL, 20);
    top->Add(CreateOkCancelSizer(), 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 12);
    SetSizer(top);
    FinishOpening(values.caption);
}

DialogCheck CEnableDlg::ReadControls() {
    return EnableDialog::Accept(m_enable->GetValue(), m_values);
}

}  // namespace ui::wx
