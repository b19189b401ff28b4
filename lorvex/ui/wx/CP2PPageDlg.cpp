/*
 * Shows a local HTML page and offers to print it, set up the paper or preview it. The page path is
 * kept because printing and preview read the file again instead of taking what the window shows.
 * All three buttons go through Printer().
 */
#include "lorvex/ui/wx/CP2PPageDlg.h"

#include <wx/button.h>
#include <wx/filename.h>
#include <wx/filesys.h>

#include "lorvex/ui/wx/WxText.h"

namespace ui::wx {

CP2PPageDlg::CP2PPageDlg(wxWindow* parent, const std::string& page_path)
    : CLorvexDialog(parent, kDialogId), m_pagePath(page_path) {
    // The designed 384 × 204 dialog units of the browser control.
    m_page = new wxHtmlWindow(this, kPageCtrl, wxDefaultPosition,
                              ConvertDialogToPixels(wxSize(384, 204)), wxHW_SCROLLBAR_AUTO);
    // LoadPage takes a location, so the file path is first turned into a file URL.
    m_page->LoadPage(wxFileSystem::FileNameToURL(wxFileName(ToWx(page_path))));

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->AddStretchSpacer();
    for (const int id : {kPrintButton, kSettingButton, kPreviewButton}) {
        auto* button = new wxButton(this, id, Designed(id));
        buttons->Add(button, 0, wxLEFT, 8);
    }
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(m_page, 1, wxEXPAND | wxALL, 12);
    top->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 12);
    SetSizer(top);

    // Bound on the dialog by button id, which works because button events travel up to the parent.
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { Printer().PrintFile(ToWx(m_pagePath)); },
        kPrintButton);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { Printer().PageSetup(); }, kSettingButton);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { Printer().PreviewFile(ToWx(m_pagePath)); },
        kPreviewButton);
    FinishOpening();
}

CP2PPageDlg::~CP2PPageDlg() = default;

// Made on first use: the printing setup is only needed when the user prints.
wxHtmlEasyPrinting& CP2PPageDlg::Printer() {
    // One object serves all three buttons, so choices made in the page setup still hold for a
    // later print or preview.
    if (!m_printer) m_printer = std::make_unique<wxHtmlEasyPrinting>(GetTitle(), this);
    return *m_printer;
}

}  // namespace ui::wx
