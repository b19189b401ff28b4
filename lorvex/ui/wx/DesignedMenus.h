#pragma once
// wx menus built from the designed menus (resource 156, the main menu; 130, the log list's
// Clear menu), with their designed texts, ready for TranslateWxMenu. Item ids are the
// command numbers through ToWxId (WxCommandIds.h): handle menu events with FromWxId.

#include <wx/menu.h>

namespace ui::wx {

// The main menu bar (156): Tool, Option (with Language), Help. The language items are
// check items.
wxMenuBar* CreateDesignedMenuBar(int menu_id);
// The first popup of a designed menu, as a context menu shows it (130: Clear).
wxMenu* CreateDesignedPopup(int menu_id);

}  // namespace ui::wx
