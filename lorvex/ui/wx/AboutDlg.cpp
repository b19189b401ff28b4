/*
 * Lays out the About box in the constructor and writes its two version texts separately in
 * AfterTranslation. The link between the two steps is the control id: each label is created with
 * one and found again through Text. The version strings are kept as members because they are
 * needed after the controls have been built.
 */
#include "lorvex/ui/wx/AboutDlg.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>

#include "lorvex/ui/CommandIds.h"
#include "lorvex/ui/wx/ToolbarImages.h"
#include "lorvex/ui/wx/WxText.h"

namespace ui::wx {

CAboutDlg::CAboutDlg(wxWindow* parent, const std::string& build_version,
                     const std::string& program_version)
    : CLorvexDialog(parent, kDialogId),
      m_buildVersion(build_version),
      m_programVersion(program_version) {
    // The picture is the toolbar's refresh image, not one of the box's own.
    auto* picture = new wxStaticBitmap(
        this, wxID_ANY, ToolbarBitmapForCommand(cmd::kRefresh, ToolbarImageState::kNormal));
    auto* texts = new wxBoxSizer(wxVERTICAL);
    texts->Add(new wxStaticText(this, kProductLine, Designed(kProductLine)), 0, wxBOTTOM, 8);
    auto* stamps = new wxBoxSizer(wxHORIZONTAL);
    // Created empty, since its text comes from AfterTranslation; with the default argument it
    // stays blank.
    stamps->Add(new wxStaticText(this, kProgramVersion, wxString()), 0, wxRIGHT, 16);
    stamps->Add(new wxStaticText(this, kBuildVersion, Designed(kBuildVersion)));
    texts->Add(stamps, 0, wxBOTTOM, 8);
    texts->Add(new wxStaticText(this, kRightsNotice, Designed(kRightsNotice)), 0, wxBOTTOM, 8);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(picture, 0, wxALIGN_TOP | wxRIGHT, 16);
    row->Add(texts, 1, wxEXPAND);

    // The one button closes the box; the language files key it as 1.
    auto* close = new wxButton(this, wxID_OK, Designed(1));
    close->SetDefault();
    // Esc is tied to the same button, as the box has no Cancel button.
    SetEscapeId(wxID_OK);
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(row, 0, wxEXPAND | wxALL, 20);
    top->Add(close, 0, wxALIGN_RIGHT | wxLEFT | wxRIGHT | wxBOTTOM, 12);
    SetSizer(top);
    FinishOpening();
}

// Gives null when no control has the id or when it is not a static text, so callers must test the
// result.
wxStaticText* CAboutDlg::Text(int control_id) const {
    return dynamic_cast<wxStaticText*>(FindWindow(control_id));
}

// Each label is replaced as a whole, so whatever text it held before is lost, and a label that is
// not found is skipped.
void CAboutDlg::AfterTranslation() {
    // The stamp is no text of the language files.
    if (wxStaticText* stamp = Text(kBuildVersion)) stamp->SetLabel(ToWx(m_buildVersion));
    if (wxStaticText* version = Text(kProgramVersion)) version->SetLabel(ToWx(m_programVersion));
}

}  // namespace ui::wx
