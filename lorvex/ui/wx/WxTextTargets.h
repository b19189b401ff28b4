#pragma once
// The language manager's text targets over wx windows and menus, so dialogs and menus are
// translated from the language files as designed: a window's key is its designed id (0 for
// the dialog, 1 and 2 for OK and Cancel), a menu's items go by position.

#include <wx/menu.h>
#include <wx/window.h>

#include "lorvex/i18n/TextTargets.h"

namespace ui::wx {

class WxTextWindow : public i18n::ITextWindow {
public:
    explicit WxTextWindow(wxWindow& window) : m_window(window) {}
    int GetTextId() const override;
    // A caption for a top-level window, the value of an edit (as a window text is), the
    // label of anything else.
    void SetText(const std::string& text) override;
    void ForEachChild(const std::function<void(i18n::ITextWindow&)>& visit) override;

private:
    wxWindow& m_window;
};

// A menu bar (its menus are the popups at the top level) or one menu.
class WxTextMenu : public i18n::ITextMenu {
public:
    explicit WxTextMenu(wxMenuBar& bar) : m_bar(&bar) {}
    explicit WxTextMenu(wxMenu& menu) : m_menu(&menu) {}
    size_t GetItemCount() const override;
    ItemKind GetItemKind(size_t position) const override;
    uint32_t GetCommandId(size_t position) const override;
    void SetItemText(size_t position, const std::string& text) override;
    void VisitPopup(size_t position, const std::function<void(i18n::ITextMenu&)>& visit) override;

private:
    wxMenuItem* Item(size_t position) const;

    wxMenuBar* m_bar = nullptr;
    wxMenu* m_menu = nullptr;
};

// The texts of section [dialog_id] of the current language file, then a new layout.
void TranslateWxDialog(wxWindow& dialog, int dialog_id);
// The texts of section [menu_id] for a menu bar or a menu.
void TranslateWxMenu(wxMenuBar& bar, int menu_id);
void TranslateWxMenu(wxMenu& menu, int menu_id);

}  // namespace ui::wx
