/*
 * Builds a dialog with four boot settings in a group box and reads them back as one set. The
 * constructor takes the opening texts and the lens index from DevAffiFunDialog, creates the
 * controls from them and lays them out with sizers. AfterTranslation then fits the two buttons to
 * their captions. ReadControls passes what the controls hold to DevAffiFunDialog::Accept together
 * with m_values, which Values() exposes to the caller.
 */
#include "lorvex/ui/wx/CDevAffiFunDlg.h"

#include <wx/statbox.h>
#include <wx/stattext.h>

#include <algorithm>

#include "lorvex/ui/wx/WxText.h"

namespace ui::wx {

namespace {

using D = DevAffiFunDialog;

// Keeps the order of the items, which matters for the lens list: its selection is an index into
// them.
wxArrayString Items(const std::vector<std::string>& items) {
    wxArrayString out;
    for (const auto& item : items) out.Add(ToWx(item));
    return out;
}

}  // namespace

CDevAffiFunDlg::CDevAffiFunDlg(wxWindow* parent, const DevAffiFunValues& values)
    : CLorvexDialog(parent, D::kDialogId), m_values(values) {
    const DevAffiFunControls controls = D::Opening(values);
    auto* box = new wxStaticBoxSizer(wxVERTICAL, this, Designed(D::kBootGroup));
    wxStaticBox* group = box->GetStaticBox();
    group->SetId(D::kBootGroup);
    const wxSize field_size(GetTextExtent("CAM1080P_XXXX").x + 40, -1);

    // The texts go in as the boxes' values first, so a name the lists lack still shows.
    m_sensor = new wxComboBox(group, D::kSensorCombo, ToWx(controls.sensor), wxDefaultPosition,
                              field_size, Items(D::SensorItems()), wxCB_DROPDOWN);
    m_maxHeight =
        new wxComboBox(group, D::kMaxHeightCombo, ToWx(controls.max_height), wxDefaultPosition,
                       field_size, Items(D::MaxHeightItems()), wxCB_DROPDOWN);
    m_devType = new wxTextCtrl(group, D::kDevTypeEdit, ToWx(controls.dev_type), wxDefaultPosition,
                               field_size);
    m_lens =
        new wxChoice(group, D::kLensCombo, wxDefaultPosition, field_size, Items(D::LensItems()));
    // A negative index opens the list with nothing selected.
    m_lens->SetSelection(controls.lens >= 0 ? controls.lens : wxNOT_FOUND);

    auto* grid = new wxFlexGridSizer(2, wxSize(12, 8));
    grid->AddGrowableCol(1);
    const std::pair<int, wxWindow*> rows[] = {{D::kSensorLabel, m_sensor},
                                              {D::kMaxHeightLabel, m_maxHeight},
                                              {D::kDevTypeLabel, m_devType},
                                              {D::kLensLabel, m_lens}};
    for (const auto& [label, control] : rows) {
        grid->Add(new wxStaticText(group, label, Designed(label)), 0, wxALIGN_CENTER_VERTICAL);
        grid->Add(control, 1, wxEXPAND);
    }
    box->Add(grid, 1, wxEXPAND | wxALL, 12);

    // OK 40 pixels in from the group's left edge, Cancel 10 pixels after it, both below.
    auto* ok = new wxButton(this, wxID_OK, Designed(1));
    // Done through the local pointer because m_ok is a plain wxWindow, which has no SetDefault.
    ok->SetDefault();
    m_ok = ok;
    m_cancel = new wxButton(this, wxID_CANCEL, Designed(2));
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->AddSpacer(D::kOkLeftPx);
    buttons->Add(m_ok);
    buttons->AddSpacer(D::kButtonGapPx);
    buttons->Add(m_cancel);

    const int side = D::kExtraWidthPx / 2;
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(box, 1, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, side);
    top->AddSpacer(D::kButtonTopPx);
    top->Add(buttons, 0, wxLEFT | wxRIGHT, side);
    top->AddSpacer(side);
    SetSizer(top);
    FinishOpening(D::Caption());
}

// The designed 70-pixel buttons, wider where a language's text needs it.
void CDevAffiFunDlg::AfterTranslation() {
    for (wxWindow* button : {m_ok, m_cancel}) {
        // Drops the earlier minimum first, so that the width follows the current caption if this
        // runs again. At 100% scaling a caption needing 50 pixels gives a 70-pixel button, and one
        // needing 96 gives 96.
        button->SetMinSize(wxDefaultSize);
        const int width = std::max(FromDIP(D::kButtonWidthPx), button->GetBestSize().x);
        button->SetMinSize(wxSize(width, -1));
    }
}

DialogCheck CDevAffiFunDlg::ReadControls() {
    // Sensor and height are passed as text, not as list indexes, because both boxes accept typed
    // entries. The lens is passed as an index, which is wxNOT_FOUND while nothing is selected.
    return D::Accept(
        DevAffiFunControls{FromWx(m_sensor->GetValue()), FromWx(m_maxHeight->GetValue()),
                           FromWx(m_devType->GetValue()), m_lens->GetSelection()},
        m_values);
}

}  // namespace ui::wx
