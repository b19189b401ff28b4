/*
 * Serves the texts that windows and menus are designed with from one DESIGN resource, parsed on
 * the first request and kept for the life of the process. DesignedMenu holds the menu structure in
 * code, while Command and Popup fetch each item's text through DesignedText with the menu id as
 * the section. An item whose text is not found stays in place with an empty text.
 */
#include "lorvex/i18n/DesignedTexts.h"

#include <initializer_list>

#include "lorvex/i18n/EmbeddedResources.h"
#include "lorvex/i18n/LangMan.h"
#include "lorvex/i18n/ResourceIds.h"

namespace i18n {

namespace {

constexpr std::string_view kDesignType = "DESIGN";

using Kind = ITextMenu::ItemKind;

MenuTemplateItem Command(int menu_id, uint32_t id) {
    MenuTemplateItem item;
    item.kind = Kind::kCommand;
    item.command_id = id;
    item.text = DesignedText(menu_id, std::to_string(id)).value_or("");
    return item;
}

MenuTemplateItem Popup(int menu_id, std::string_view key, std::vector<MenuTemplateItem> items) {
    MenuTemplateItem item;
    item.kind = Kind::kPopup;
    item.text = DesignedText(menu_id, key).value_or("");
    item.items = std::move(items);
    return item;
}

std::vector<MenuTemplateItem> Commands(int menu_id, std::initializer_list<uint32_t> ids) {
    std::vector<MenuTemplateItem> items;
    for (const uint32_t id : ids) items.push_back(Command(menu_id, id));
    return items;
}

}  // namespace

const platform::IniDocument& DesignedTexts() {
    // The first DESIGN entry wins. Without one an empty document is stored, so the returned
    // reference is valid either way.
    static const platform::IniDocument* texts = [] {
        for (const EmbeddedResource& resource : EmbeddedResources())
            if (kDesignType == resource.type)
                return new platform::IniDocument(
                    platform::IniDocument::Parse(ResourceText(resource)));
        return new platform::IniDocument;
    }();
    return *texts;
}

std::optional<std::string> DesignedText(int section, std::string_view key) {
    return DesignedTexts().Get(std::to_string(section), key);
}

std::vector<MenuTemplateItem> DesignedMenu(int menu_id) {
    const int m = menu_id;
    if (menu_id == kMenuMain) {
        // Popup keys spell out positions: "|1|0" is the first item of the second popup.
        // CLangMan::TranslateMenuItems derives the same keys from the live menu, so moving a popup
        // means changing its key here and in the language files.
        return {
            Popup(m, "|0",
                  Commands(m, {32777, 32778, 32776, 32784, 32786, 32796, 32797, 32801, 32793, 32795,
                               32799, 32803, 32804, 32805, 32806, 32785, 57665})),
            Popup(m, "|1",
                  {Popup(m, "|1|0", Commands(m, {32781, 32782, 32802})), Command(m, 32783),
                   Command(m, 32807)}),
            Popup(m, "|2", Commands(m, {57664})),
        };
    }
    if (menu_id == kMenuLogList) return {Popup(m, "|0", Commands(m, {32771}))};
    return {};
}

}  // namespace i18n
