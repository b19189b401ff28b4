#pragma once
// Dialog 173: a device's P2P page (its ID and QR code) in wx's own HTML window, with Print,
// Setting (page setup) and Preview. There is no OK or Cancel: the close box ends it.

#include <wx/html/htmlwin.h>
#include <wx/html/htmprint.h>

#include <memory>
#include <string>

#include "lorvex/ui/wx/CLorvexDialog.h"

namespace ui::wx {

class CP2PPageDlg : public CLorvexDialog {
public:
    static constexpr int kDialogId = 173;
    static constexpr int kPageCtrl = 1126;
    static constexpr int kPrintButton = 1169;
    static constexpr int kSettingButton = 1170;
    static constexpr int kPreviewButton = 1171;

    CP2PPageDlg(wxWindow* parent, const std::string& page_path);
    ~CP2PPageDlg() override;

    wxHtmlWindow* Page() const { return m_page; }

private:
    DialogCheck ReadControls() override { return DialogCheck::Accept(); }
    wxHtmlEasyPrinting& Printer();

    std::string m_pagePath;
    wxHtmlWindow* m_page;
    std::unique_ptr<wxHtmlEasyPrinting> m_printer;
};

}  // namespace ui::wx
