#pragma once
// The texts the dialogs and menus are designed with (simplified Chinese, UTF-8), before any
// language file is applied: the GUI builds its windows with them and then translates them.
// Sections and keys are those of the language files; the design also names texts that no
// language file changes (the build-version label, the "PAL"/"NTSC" buttons, …).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/platform/IniDocument.h"
#include "lorvex/i18n/TextTargets.h"

namespace i18n {

// Every designed text, by section (dialog or menu id) and key.
const platform::IniDocument& DesignedTexts();
// One designed text; nullopt when the design gives none.
std::optional<std::string> DesignedText(int section, std::string_view key);

// One item of a designed menu, with its designed text.
struct MenuTemplateItem {
    ITextMenu::ItemKind kind = ITextMenu::ItemKind::kCommand;
    uint32_t command_id = 0;  // command items
    std::string text;
    std::vector<MenuTemplateItem> items;  // popup items
};

// The items of menu 156 (main menu) or 130 (log-list menu) in their designed order;
// empty for any other id.
std::vector<MenuTemplateItem> DesignedMenu(int menu_id);

}  // namespace i18n
