/*
 * Shows the two video standards as a radio pair and hands the choice back through
 * VideoStandardDialog. Opening turns the given values into control contents, the constructor
 * builds the controls from them, and ReadControls passes the contents to Accept together with
 * m_values, which Values() exposes to the caller.
 */
#include "lorvex/ui/wx/CVideoStandardDlg.h"

#include <wx/statbox.h>
#include <wx/stattext.h>

#include "lorvex/ui/wx/WxText.h"

namespace ui::wx {

CVideoStandardDlg::CVideoStandardDlg(wxWindow* parent, const VideoStandardValues& values)
    : CLorvexDialog(parent, VideoStandardDialog::kDialogId), m_values(values) {
    const VideoStandardControls controls = VideoStandardDialog::Opening(values);
    auto* box = new wxStaticBoxSizer(wxHORIZONTAL, this, Designed(1173));
    box->GetStaticBox()->SetId(1173);
    wxWindow* group = box->GetStaticBox();
    m_pal = new wxRadioButton(group, VideoStandardDialog::kPalRadio,
                              Designed(VideoStandardDialog::kPalRadio), wxDefaultPosition,
                              wxDefaultSize, wxRB_GROUP);
    // Without wxRB_GROUP this button joins the group begun by m_pal, so setting one clears the
    // other. That is why ReadControls needs to look at m_pal alone.
    m_ntsc = new wxRadioButton(group, VideoStandardDialog::kNtscRadio,
                               Designed(VideoStandardDialog::kNtscRadio));
    (controls.pal_checked ? m_pal : m_ntsc)->SetValue(true);
    box->Add(m_pal, 0, wxALL, 8);
    box->Add(m_ntsc, 0, wxALL, 8);

    auto* label = new wxStaticText(this, VideoStandardDialog::kFrameRateLabel,
                                   Designed(VideoStandardDialog::kFrameRateLabel));
    m_frameRate =
        new wxTextCtrl(this, VideoStandardDialog::kFrameRateEdit, ToWx(controls.frame_rate));
    // Label and edit are in no sizer and take no space, yet the edit must exist: ReadControls
    // still passes its text to Accept.
    label->Hide();
    m_frameRate->Hide();

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(box, 0, wxEXPAND | wxALL, 16);
    top->Add(CreateOkCancelSizer(), 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 12);
    SetSizer(top);
    FinishOpening();
}

DialogCheck CVideoStandardDlg::ReadControls() {
    return VideoStandardDialog::Accept(
        VideoStandardControls{m_pal->GetValue(), FromWx(m_frameRate->GetValue())}, m_values);
}

}  // namespace ui::wx
