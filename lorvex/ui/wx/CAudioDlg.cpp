/*
 * Shows the audio switch and input type, and on reading passes both to AudioDialog::Accept
 * together with m_values. That member holds the caller's values from the start and is what
 * Values() hands out, so a caller should read it only after the dialog was accepted.
 */
#include "lorvex/ui/wx/CAudioDlg.h"

#include <algorithm>

#include "lorvex/ui/wx/WxText.h"

namespace ui::wx {

CAudioDlg::CAudioDlg(wxWindow* parent, const AudioValues& values)
    : CLorvexDialog(parent, AudioDialog::kDialogId), m_values(values) {
    m_enable = new wxCheckBox(this, AudioDialog::kEnableCtrl, Designed(AudioDialog::kEnableCtrl));
    m_enable->SetValue(values.enabled);
    wxArrayString items;
    for (const char* item : AudioDialog::kInputTypes) items.Add(ToWx(item));
    // Without wxCB_READONLY the user may also type a text that is not in the list. wxCB_SORT
    // orders the entries alphabetically, so an index here need not match one in kInputTypes.
    m_inputType =
        new wxComboBox(this, AudioDialog::kInputTypeCtrl, wxEmptyString, wxDefaultPosition,
                       wxDefaultSize, items, wxCB_DROPDOWN | wxCB_SORT);
    // At least twice the width of "LINE-IN" in the dialog's font; -1 leaves the height to the
    // control.
    m_inputType->SetMinSize(
        wxSize(std::max(m_inputType->GetBestSize().x, GetTextExtent("LINE-IN").x * 2), -1));
    // Set before the limit, so a longer text of the caller shows and OK can refuse it.
    m_inputType->SetValue(ToWx(values.input_type));
    m_inputType->SetMaxLength(static_cast<unsigned long>(AudioDialog::kInputTypeMaxChars));

    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(m_enable, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 16);
    row->Add(m_inputType, 1, wxALIGN_CENTER_VERTICAL);
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(row, 0, wxEXPAND | wxALL, 20);
    top->Add(CreateOkCancelSizer(), 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 12);
    SetSizer(top);
    FinishOpening();
}

DialogCheck CAudioDlg::ReadControls() {
    // The text is read rather than a list index, because a typed entry has no index.
    return AudioDialog::Accept(m_enable->GetValue(), FromWx(m_inputType->GetValue()), m_values);
}

}  // namespace ui::wx
