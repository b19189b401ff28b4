/*
 * Carries the shared life of the parameter dialogs: texts and size on opening, reading back and
 * checking on OK. A derived class creates its controls, using Designed and CreateOkCancelSizer,
 * and then calls FinishOpening; OK later leads to TransferDataFromWindow, which asks ReadControls.
 * The message hook and the translator are shared by all dialogs and, when unset, leave the
 * built-in behaviour in place.
 */
#include "lorvex/ui/wx/CLorvexDialog.h"

#include <wx/button.h>
#include <wx/msgdlg.h>
#include <wx/textctrl.h>

#include "lorvex/i18n/DesignedTexts.h"
#include "lorvex/i18n/MessageTable.h"
#include "lorvex/ui/wx/WxText.h"
#include "lorvex/ui/wx/WxTextTargets.h"

namespace ui::wx {
namespace {

constexpr uint32_t kProductNameMessage = 10023;

// Created on first use and shared by all dialogs. An empty function means that ShowMessage uses
// the wx message box.
CLorvexDialog::MessageHook& Hook() {
    static CLorvexDialog::MessageHook hook;
    return hook;
}

CLorvexDialog::Translator& DialogTranslator() {
    static CLorvexDialog::Translator translator;
    return translator;
}

}  // namespace

CLorvexDialog::CLorvexDialog(wxWindow* parent, int dialog_id)
    : wxDialog(parent, wxID_ANY, ToWx(i18n::DesignedText(dialog_id, "0").value_or("")),
               wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE),
      m_nDialogId(dialog_id) {}

wxString CLorvexDialog::Designed(int control_id) const {
    return ToWx(i18n::DesignedText(m_nDialogId, std::to_string(control_id)).value_or(""));
}

void CLorvexDialog::SetMessageHook(MessageHook hook) {
    Hook() = std::move(hook);
}

void CLorvexDialog::ShowMessage(wxWindow* parent, const std::string& text) {
    if (Hook()) {
        Hook()(parent, text);
        return;
    }
    wxMessageBox(ToWx(text), ToWx(i18n::GetMessage(kProductNameMessage)), wxOK | wxICON_EXCLAMATION,
                 parent);
}

void CLorvexDialog::SetTranslator(Translator translator) {
    DialogTranslator() = std::move(translator);
}

int CLorvexDialog::DesignId(const wxWindow& window) {
    if (window.IsTopLevel()) return 0;
    switch (window.GetId()) {
        case wxID_OK:
            return 1;
        case wxID_CANCEL:
            return 2;
        default:
            return window.GetId();
    }
}

wxSizer* CLorvexDialog::CreateOkCancelSizer() {
    auto* buttons = new wxStdDialogButtonSizer();
    auto* ok = new wxButton(this, wxID_OK, Designed(1));
    ok->SetDefault();
    buttons->AddButton(ok);
    buttons->AddButton(new wxButton(this, wxID_CANCEL, Designed(2)));
    // Must follow the AddButton calls, because it arranges the buttons added so far in the
    // platform's order.
    buttons->Realize();
    return buttons;
}

void CLorvexDialog::FinishOpening(const std::string& caption) {
    if (DialogTranslator()) {
        DialogTranslator()(*this, m_nDialogId);
    } else {
        TranslateWxDialog(*this, m_nDialogId);
    }
    // Set after the translation, which would otherwise replace the caption with the dialog's own
    // title.
    if (!caption.empty()) SetTitle(ToWx(caption));
    AfterTranslation();
    if (GetSizer() != nullptr) {
        GetSizer()->SetSizeHints(this);
        // The caption needs room too; a window manager would cut a long one short.
        const int title_width = GetTextExtent(GetTitle()).x + 80;
        // -1 keeps the present height. A title of 400 pixels asks for a width of 480.
        if (GetSize().x < title_width) SetSize(title_width, -1);
    }
    CentreOnParent();
}

// wx calls this when OK is pressed, and false keeps the dialog open.
bool CLorvexDialog::TransferDataFromWindow() {
    if (!wxDialog::TransferDataFromWindow()) return false;
    const DialogCheck check = ReadControls();
    if (check.accepted) return true;
    ShowMessage(this, check.message);
    if (wxWindow* control = FindWindow(check.focus_control)) {
        control->SetFocus();
        // The refused text is selected, so typing replaces it.
        if (auto* text = dynamic_cast<wxTextCtrl*>(control)) text->SelectAll();
    }
    return false;
}

}  // namespace ui::wx
