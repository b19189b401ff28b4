#pragma once
// What every parameter dialog shares: its resource id, the designed (Chinese) texts that
// the language file replaces when the dialog opens, OK and Cancel, and the OK check: the
// controls are read back through the dialog's toolkit-free logic, and a refusal shows its
// message, puts the focus on the control it names and keeps the dialog open.

#include <wx/dialog.h>
#include <wx/sizer.h>

#include <functional>
#include <string>

#include "lorvex/ui/DialogCheck.h"

namespace ui::wx {

class CLorvexDialog : public wxDialog {
public:
    // The designed caption is the design's key 0 of the dialog.
    CLorvexDialog(wxWindow* parent, int dialog_id);

    int DialogId() const { return m_nDialogId; }

    // How a dialog shows its refusals and other messages; tests replace it.
    using MessageHook = std::function<void(wxWindow* dialog, const std::string& text)>;
    static void SetMessageHook(MessageHook hook);
    static void ShowMessage(wxWindow* parent, const std::string& text);

    // How a dialog takes the texts of its language-file section when it opens: by default
    // the language manager's current file (TranslateWxDialog); tests may replace it.
    using Translator = std::function<void(wxWindow& dialog, int dialog_id)>;
    static void SetTranslator(Translator translator);

    // The designed id of a window of the dialog, as the language file keys it: 0 for the
    // dialog, 1 and 2 for OK and Cancel, the control id otherwise.
    static int DesignId(const wxWindow& window);

    bool TransferDataFromWindow() override;

    // The designed text of a control of this dialog ("" when the design has none).
    wxString Designed(int control_id) const;

protected:
    // The OK and Cancel buttons with their designed texts, right-aligned.
    wxSizer* CreateOkCancelSizer();
    // Applies the language texts, then `caption` when not empty, and sizes the dialog to
    // what its texts need. Call once, when every control exists and shows its value.
    void FinishOpening(const std::string& caption = {});
    // Between the language texts and the sizing: for dialogs that place controls by the
    // room their texts need.
    virtual void AfterTranslation() {}
    // The controls read back through the logic.
    virtual DialogCheck ReadControls() = 0;

private:
    int m_nDialogId;
};

}  // namespace ui::wx
