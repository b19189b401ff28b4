/*
 * Lets the user pick a low-light level on a slider while a label beside it repeats the number. The
 * constructor sets the slider from the given values, builds the label, and only then binds the
 * events and calls ShowLevel, which needs both controls. On reading, ReadControls hands the
 * slider's position and m_values to LowLightDialog::Accept.
 */
#include "lorvex/ui/wx/CLowLightDlg.h"

#include "lorvex/ui/wx/WxText.h"

namespace ui::wx {

CLowLightDlg::CLowLightDlg(wxWindow* parent, const LowLightValues& values)
    : CLorvexDialog(parent, LowLightDialog::kDialogId), m_values(values) {
    auto* title = new wxStaticText(this, 1178, Designed(1178));
    m_slider =
        new wxSlider(this, LowLightDialog::kLevelSlider, LowLightDialog::SliderPosition(values),
                     LowLightDialog::kMinLevel, LowLightDialog::kMaxLevel, wxDefaultPosition,
                     wxSize(220, -1), wxSL_HORIZONTAL);
    // Room for "100" from the start, so the label never grows while the slider moves.
    m_level = new wxStaticText(this, LowLightDialog::kLevelLabel, "100", wxDefaultPosition,
                               wxDefaultSize, wxALIGN_RIGHT | wxST_NO_AUTORESIZE);
    // Measured on four digits, one more than the widest text expected here, so "100" fits with a
    // margin.
    m_level->SetMinSize(wxSize(GetTextExtent("1000").x, -1));
    // Every move, by mouse, wheel or keyboard, ends in a slider event.
    m_slider->Bind(wxEVT_SLIDER, [this](wxCommandEvent& event) {
        // Skip lets other handlers of the same event run too.
        event.Skip();
        ShowLevel();
    });
    m_slider->Bind(wxEVT_SCROLL_THUMBTRACK, [this](wxScrollEvent& event) {
        event.Skip();
        ShowLevel();
    });
    // Replaces the "100" placeholder with the opening level, since no slider event has come yet.
    ShowLevel();

    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(title, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 12);
    row->Add(m_slider, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
    row->Add(m_level, 0, wxALIGN_CENTER_VERTICAL);
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(row, 0, wxEXPAND | wxALL, 20);
    top->Add(CreateOkCancelSizer(), 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 12);
    SetSizer(top);
    FinishOpening();
}

void CLowLightDlg::ShowLevel() {
    m_level->SetLabel(ToWx(LowLightDialog::LevelLabel(m_slider->GetValue())));
}

// The position is read from the slider itself; the label is output only.
DialogCheck CLowLightDlg::ReadControls() {
    return LowLightDialog::Accept(m_slider->GetValue(), m_values);
}

}  // namespace ui::wx
