/*
 * Lets the language manager read ids from wx windows and menus and write texts into them without
 * knowing wx. The adapters own nothing: the Translate functions make one on the stack for the
 * root, and ForEachChild and VisitPopup make one for the length of each visit call, so a visitor
 * must not keep the reference it gets. A WxTextMenu stands for either a bar or a menu, with just
 * one of its two pointers set, and its methods test m_bar first.
 */
#include "lorvex/ui/wx/WxTextTargets.h"

#include <wx/textctrl.h>
#include <wx/toplevel.h>

#include "lorvex/i18n/LangMan.h"
#include "lorvex/ui/wx/CLorvexDialog.h"
#include "lorvex/ui/wx/CRowButton.h"
#include "lorvex/ui/wx/WxCommandIds.h"
#include "lorvex/ui/wx/WxText.h"

namespace ui::wx {

int WxTextWindow::GetTextId() const {
    return CLorvexDialog::DesignId(m_window);
}

void WxTextWindow::SetText(const std::string& text) {
    if (auto* top = dynamic_cast<wxTopLevelWindow*>(&m_window)) {
        top->SetTitle(ToWx(text));
    } else if (auto* edit = dynamic_cast<wxTextCtrl*>(&m_window)) {
        // Unlike SetValue, ChangeValue sends no text event, so a translation does not look like
        // typing to the edit's handlers.
        edit->ChangeValue(ToWx(text));
    } else {
        m_window.SetLabel(ToWx(text));
    }
}

void WxTextWindow::ForEachChild(const std::function<void(i18n::ITextWindow&)>& visit) {
    for (wxWindow* child : m_window.GetChildren()) {
        // Dialogs opened from this one translate themselves. Row buttons are no part of
        // the design: their ids (1003 + row) would meet keys of the main window's section.
        if (child->IsTopLevel() || dynamic_cast<CRowButton*>(child) != nullptr) continue;
        // Only direct children are visited; a visitor goes deeper by calling ForEachChild on the
        // target it receives.
        WxTextWindow target(*child);
        visit(target);
    }
}

// For single menus only, as m_menu is null for a bar. A position past the end gives null, which
// the callers check.
wxMenuItem* WxTextMenu::Item(size_t position) const {
    const wxMenuItemList& items = m_menu->GetMenuItems();
    return position < items.size() ? items[position] : nullptr;
}

size_t WxTextMenu::GetItemCount() const {
    return m_bar != nullptr ? m_bar->GetMenuCount() : m_menu->GetMenuItemCount();
}

i18n::ITextMenu::ItemKind WxTextMenu::GetItemKind(size_t position) const {
    if (m_bar != nullptr) return ItemKind::kPopup;
    const wxMenuItem* item = Item(position);
    // A position past the end is reported like a separator.
    if (item == nullptr || item->IsSeparator()) return ItemKind::kSeparator;
    return item->IsSubMenu() ? ItemKind::kPopup : ItemKind::kCommand;
}

uint32_t WxTextMenu::GetCommandId(size_t position) const {
    if (m_bar != nullptr) return 0;
    const wxMenuItem* item = Item(position);
    // Ids go back to command numbers, so 2777 becomes 32777. Zero and negative ids, as separators
    // have, give 0 instead of wrapping to a huge unsigned value.
    return item != nullptr && item->GetId() > 0 ? static_cast<uint32_t>(FromWxId(item->GetId()))
                                                : 0;
}

void WxTextMenu::SetItemText(size_t position, const std::string& text) {
    if (m_bar != nullptr) {
        m_bar->SetMenuLabel(position, ToWx(text));
    } else if (wxMenuItem* item = Item(position)) {
        item->SetItemLabel(ToWx(text));
    }
}

void WxTextMenu::VisitPopup(size_t position, const std::function<void(i18n::ITextMenu&)>& visit) {
    wxMenu* popup = nullptr;
    if (m_bar != nullptr) {
        popup = m_bar->GetMenu(position);
    } else if (wxMenuItem* item = Item(position)) {
        popup = item->GetSubMenu();
    }
    // Plain commands and separators have no submenu, so nothing is visited for them.
    if (popup == nullptr) return;
    WxTextMenu target(*popup);
    visit(target);
}

void TranslateWxDialog(wxWindow& dialog, int dialog_id) {
    WxTextWindow target(dialog);
    i18n::LanguageManager().TranslateDialog(target, dialog_id);
}

void TranslateWxMenu(wxMenuBar& bar, int menu_id) {
    WxTextMenu target(bar);
    i18n::LanguageManager().TranslateMenu(target, menu_id);
}

void TranslateWxMenu(wxMenu& menu, int menu_id) {
    WxTextMenu target(menu);
    i18n::LanguageManager().TranslateMenu(target, menu_id);
}

}  // namespace ui::wx
