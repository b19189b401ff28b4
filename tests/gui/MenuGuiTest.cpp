/*
 * Builds real wx menus from the designed ones, switches the language and reads the labels back
 * through wx. Both tests first pick a language with UseLanguage, then call TranslateWxMenu on the
 * existing menu, and only after that compare texts. The chosen language outlives a single test, so
 * each one ends by selecting English again.
 */
#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/menu.h>

#include <memory>

#include "lorvex/ui/CommandIds.h"
#include "lorvex/ui/wx/DesignedMenus.h"
#include "lorvex/ui/wx/WxCommandIds.h"
#include "lorvex/ui/wx/WxText.h"
#include "lorvex/ui/wx/WxTextTargets.h"
#include "tests/gui/GuiSupport.h"

namespace ui::wx {
namespace {

// FindItem searches submenus too, so the command may sit at any depth. It returns null for an id
// that is not in the bar, so the command has to exist there.
std::string Label(wxMenuBar& bar, int command) {
    return FromWx(bar.FindItem(ToWxId(command))->GetItemLabel());
}

TEST(Menus, TheMainMenuTakesTheTextsOfTheLanguageFile) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "menu");
    wxMenuBar* bar = CreateDesignedMenuBar(156);
    frame->SetMenuBar(bar);
    ASSERT_EQ(bar->GetMenuCount(), 3u);
    EXPECT_EQ(Label(*bar, cmd::kUpdate), "升级 (&U)") << "designed in Chinese";
    EXPECT_TRUE(bar->FindItem(ToWxId(cmd::kLanguageEnglish))->IsCheckable());

    guitest::UseLanguage(guitest::kEnglish);
    TranslateWxMenu(*bar, 156);
    EXPECT_EQ(FromWx(bar->GetMenuLabel(0)), "Tool(&T)");
    EXPECT_EQ(FromWx(bar->GetMenuLabel(1)), "Option(&O)");
    EXPECT_EQ(Label(*bar, cmd::kUpdate), "Update (&U)");
    EXPECT_EQ(Label(*bar, cmd::kDeviceListStyle), "Device List Style (&L)");
    EXPECT_EQ(Label(*bar, cmd::kExportList), "Export list… (&E)");
    // A submenu has no command id to search for, so it is reached by position.
    wxMenu* option = bar->GetMenu(1);
    EXPECT_EQ(FromWx(option->FindItemByPosition(0)->GetItemLabel()), "Language")
        << "the popup inside a popup: |1|0";

    guitest::UseLanguage(guitest::kTurkish);
    TranslateWxMenu(*bar, 156);
    EXPECT_EQ(Label(*bar, cmd::kUpdate), "Güncelle (&U)");
    EXPECT_EQ(Label(*bar, cmd::kLanguageTurkish), "Türkçe (&T)");
    EXPECT_EQ(Label(*bar, cmd::kExportList), "Listeyi Dışa Aktar… (&E)");
    EXPECT_EQ(FromWx(bar->GetMenu(1)->FindItemByPosition(0)->GetItemLabel()), "Dil");
    guitest::UseLanguage(guitest::kEnglish);
    // The frame owns the attached menu bar, so this releases both.
    frame->Destroy();
}

TEST(Menus, TheLogListMenuIsClear) {
    // Attached to no window, so the test has to own the popup itself.
    std::unique_ptr<wxMenu> menu(CreateDesignedPopup(130));
    ASSERT_EQ(menu->GetMenuItemCount(), 1u);
    guitest::UseLanguage(guitest::kTurkish);
    TranslateWxMenu(*menu, 130);
    // Translated as the first popup's items of section [130].
    EXPECT_EQ(FromWx(menu->FindItem(ToWxId(cmd::kClearLog))->GetItemLabel()), "Sil");
    guitest::UseLanguage(guitest::kEnglish);
}

}  // namespace
}  // namespace ui::wx
