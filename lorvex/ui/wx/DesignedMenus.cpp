/*
 * Turns the designed menu templates into wx menus. Build walks one template level and calls itself
 * for each popup, so nesting can go to any depth; the two public functions differ in how they
 * treat the top level, one taking all its popups and the other the first.
 */
#include "lorvex/ui/wx/DesignedMenus.h"

#include "lorvex/i18n/DesignedTexts.h"
#include "lorvex/ui/CommandIds.h"
#include "lorvex/ui/wx/WxCommandIds.h"
#include "lorvex/ui/wx/WxText.h"

namespace ui::wx {
namespace {

bool IsLanguageCommand(uint32_t id) {
    return id == cmd::kLanguageChinese || id == cmd::kLanguageEnglish ||
           id == cmd::kLanguageTurkish;
}

// The returned menu has no owner yet. AppendSubMenu and wxMenuBar::Append take it over; a menu
// returned by CreateDesignedPopup belongs to the caller.
wxMenu* Build(const std::vector<i18n::MenuTemplateItem>& items) {
    auto* menu = new wxMenu();
    for (const i18n::MenuTemplateItem& item : items) {
        switch (item.kind) {
            case i18n::ITextMenu::ItemKind::kSeparator:
                menu->AppendSeparator();
                break;
            case i18n::ITextMenu::ItemKind::kPopup:
                menu->AppendSubMenu(Build(item.items), ToWx(item.text));
                break;
            case i18n::ITextMenu::ItemKind::kCommand:
                menu->Append(ToWxId(static_cast<int>(item.command_id)), ToWx(item.text),
                             wxEmptyString,
                             IsLanguageCommand(item.command_id) ? wxITEM_CHECK : wxITEM_NORMAL);
                break;
        }
    }
    return menu;
}

}  // namespace

wxMenuBar* CreateDesignedMenuBar(int menu_id) {
    auto* bar = new wxMenuBar();
    // Top-level separators and commands are passed over, since a menu bar holds only menus.
    for (const i18n::MenuTemplateItem& item : i18n::DesignedMenu(menu_id)) {
        if (item.kind == i18n::ITextMenu::ItemKind::kPopup)
            bar->Append(Build(item.items), ToWx(item.text));
    }
    return bar;
}

wxMenu* CreateDesignedPopup(int menu_id) {
    for (const i18n::MenuTemplateItem& item : i18n::DesignedMenu(menu_id)) {
        if (item.kind == i18n::ITextMenu::ItemKind::kPopup) return Build(item.items);
    }
    // A template without a popup gives an empty menu rather than null, so callers need no check.
    return new wxMenu();
}

}  // namespace ui::wx
