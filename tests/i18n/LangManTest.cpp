/*
 * Tests the language manager with the embedded language files and with a small file written for
 * the translation rules. The usual path is to load the files for an LCID, build a fake dialog or
 * menu with its designed texts, translate it, and flatten it with Texts into a map to compare.
 * Loading has to come first, because translation uses the current file. Each fixture object has
 * its own manager and message table, so a language chosen in one test does not reach the next. The
 * remaining tests cover the mapping of indexes, LCIDs and locale names, and the shape of the
 * designed menus.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "common/platform/TextEncoding.h"
#include "lorvex/i18n/DesignedTexts.h"
#include "lorvex/i18n/LangMan.h"
#include "lorvex/i18n/ResourceIds.h"
#include "tests/i18n/FakeTextTargets.h"
#include "tests/support/LogCapture.h"

namespace {

using i18ntest::FakeMenu;
using i18ntest::FakeWindow;

// Resource ids of the files, not LCIDs: the English file is 142 and its LCID is 1033.
constexpr uint32_t kEnglishFile = 142;
constexpr uint32_t kChineseFile = 143;
constexpr uint32_t kTurkishFile = 144;

// Every dialog section of the design (the menus are 130 and 156).
std::vector<int> DesignedDialogs() {
    std::vector<int> ids;
    for (const auto& name : i18n::DesignedTexts().Sections()) {
        // stoi throws for a name that does not start with a number, so the design may only have
        // numbered sections.
        const int id = std::stoi(name);
        if (id != i18n::kMenuMain && id != i18n::kMenuLogList) ids.push_back(id);
    }
    return ids;
}

// A dialog with its designed texts; half of the controls sit on a panel (id -1) to show
// that the whole tree is walked.
std::unique_ptr<FakeWindow> DesignedDialog(int dialog_id) {
    const std::string section = std::to_string(dialog_id);
    // The dialog's own id 0 is also the key of its caption. A dialog without a designed caption
    // starts with an empty one.
    auto dialog = std::make_unique<FakeWindow>(0, i18n::DesignedText(dialog_id, "0").value_or(""));
    FakeWindow& panel = dialog->Add(-1, "");
    bool on_panel = false;
    for (const auto& key : i18n::DesignedTexts().Keys(section)) {
        // The caption is already set above. Skipping here also leaves on_panel as it is, so only
        // controls take turns.
        if (key == "0") continue;
        (on_panel ? panel : *dialog).Add(std::stoi(key), *i18n::DesignedText(dialog_id, key));
        // The first control goes on the dialog, the second on the panel, the third on the dialog
        // again.
        on_panel = !on_panel;
    }
    return dialog;
}

// Flattens the window tree by id. Of windows that share an id only the last one visited remains,
// and a parent is visited before its children.
std::map<int, std::string> Texts(const FakeWindow& dialog) {
    std::map<int, std::string> texts;
    dialog.Walk([&](const FakeWindow& w) { texts[w.GetTextId()] = w.Text(); });
    return texts;
}

// The same for menus, under the keys of the language file. Separators have no entry, because Walk
// passes over them.
std::map<std::string, std::string> Texts(const FakeMenu& menu) {
    std::map<std::string, std::string> texts;
    menu.Walk([&](const std::string& key, const std::string& text) { texts[key] = text; });
    return texts;
}

bool HasChinese(const std::string& text) {
    // UTF-8 lead bytes of U+4E00 … U+9FFF, and of the full-width punctuation U+3000 … U+303F.
    for (size_t i = 0; i + 2 < text.size(); ++i) {
        // "升" is E5 8D 87 and is found by its first byte, while "ü" (C3 BC) and "…" (E2 80 A6) do
        // not count. Continuation bytes lie between 80 and BF and so are never taken for a lead
        // byte.
        const auto b = static_cast<unsigned char>(text[i]);
        if (b >= 0xE4 && b <= 0xE9) return true;
        // U+3000 to U+303F all begin with E3 80, so the second byte decides.
        if (b == 0xE3 && static_cast<unsigned char>(text[i + 1]) == 0x80) return true;
    }
    return false;
}

class LangManTest : public ::testing::Test {
protected:
    void Load(uint32_t lcid) { m_lang.LoadLanguages(i18n::kLanguageResourceType, lcid); }

    // Declared ahead of m_lang, because members are built in this order and m_lang's constructor
    // takes the table.
    i18n::CMessageTable m_messages;
    i18n::CLangMan m_lang{i18n::EmbeddedResources(), m_messages};
};

// One expected text: section is the number of the dialog and id that of the control, with 0 for
// the caption.
struct TextCase {
    uint32_t lcid;
    int section;
    int id;
    const char* expected;
};

TEST_F(LangManTest, DialogsTakeTheTextsOfTheCurrentFile) {
    // Blanks belong to the texts: "Select Invert " has to keep the one at its end.
    const std::array cases = {
        TextCase{1033, 102, 1001, "Device Count"},
        TextCase{1033, 102, 1087, "Select Invert "},
        TextCase{1033, 102, 1090, "Auto Refresh ,Every"},
        TextCase{1033, 100, 0, "About Quennix"},
        TextCase{1033, 146, 1091, "Server IP"},
        TextCase{1033, 157, 1104, "Status"},
        TextCase{1033, 172, 1125, "Sync. with PC"},
        TextCase{1033, 178, 1173, "NTSC/PAL"},
        TextCase{1033, 180, 1178, "LowLight"},
        TextCase{1033, 132, 1052, "Gate"},
        TextCase{2052, 102, 1001, "设备数量"},
        TextCase{2052, 131, 1047, "镜头设置"},
        TextCase{2052, 146, 1, "确定"},
        TextCase{1055, 102, 1001, "Cihaz Sayısı"},
        TextCase{1055, 146, 1091, "Sunucu IP"},
        TextCase{1055, 179, 1177, "Etkin"},
        TextCase{1055, 180, 0, "Düşük Işık"},
        TextCase{1055, 178, 2, "İptal"},
        TextCase{1055, 173, 0, "P2P"},
    };
    for (const auto& c : cases) {
        // All cases share one manager, so the table also covers switching from one language to the
        // next.
        Load(c.lcid);
        // A new dialog per case, so a text left by an earlier translation cannot satisfy this one.
        auto dialog = DesignedDialog(c.section);
        m_lang.TranslateDialog(*dialog, c.section);
        // at throws when the dialog has no such control, which fails the test instead of comparing
        // with an empty text.
        EXPECT_EQ(Texts(*dialog).at(c.id), c.expected)
            << c.lcid << " [" << c.section << "] " << c.id;
    }
}

// key is a command id in decimal, or for a popup the path of positions that leads to it, such as
// "|1|0".
struct MenuCase {
    uint32_t lcid;
    int menu;
    const char* key;
    const char* expected;
};

TEST_F(LangManTest, MenusTakeTheTextsOfTheCurrentFileWithPopupKeys) {
    const std::array cases = {
        MenuCase{1033, 156, "|0", "Tool(&T)"},
        MenuCase{1033, 156, "32776", "Update (&U)"},
        MenuCase{1033, 156, "|1", "Option(&O)"},
        MenuCase{1033, 156, "|1|0", "Language"},
        MenuCase{1033, 156, "32802", "Turkic (&T)"},
        MenuCase{1033, 156, "57664", "About (&A)"},
        MenuCase{1033, 130, "32771", "Clear"},
        MenuCase{2052, 156, "32776", "升级 (&U)"},
        MenuCase{2052, 156, "|1|0", "语言"},
        MenuCase{1055, 156, "32776", "Güncelle (&U)"},
        MenuCase{1055, 156, "|1|0", "Dil"},
        MenuCase{1055, 156, "32802", "Türkçe (&T)"},
        MenuCase{1055, 156, "32806", "Düşük Işık (&O)"},
        MenuCase{1055, 130, "32771", "Sil"},
    };
    for (const auto& c : cases) {
        Load(c.lcid);
        // Starts from the designed Chinese menu, so an English or Turkish result can only come
        // from the translation.
        auto menu = FakeMenu::FromTemplate(i18n::DesignedMenu(c.menu));
        m_lang.TranslateMenu(*menu, c.menu);
        EXPECT_EQ(Texts(*menu).at(c.key), c.expected) << c.lcid << " [" << c.menu << "] " << c.key;
    }
}

// The designed texts are Chinese, so a key missing from the English or Turkish file would
// leave Chinese on that screen. Both files are complete.
TEST_F(LangManTest, EnglishAndTurkishScreensShowNoChinese) {
    for (const uint32_t lcid : {i18n::kLcidEnglish, i18n::kLcidTurkish}) {
        Load(lcid);
        // Created after Load and once per language, so it counts only what the translations below
        // report.
        testsupport::LogCapture log;
        for (const int id : DesignedDialogs()) {
            auto dialog = DesignedDialog(id);
            m_lang.TranslateDialog(*dialog, id);
            for (const auto& [control, text] : Texts(*dialog))
                EXPECT_FALSE(HasChinese(text))
                    << lcid << " [" << id << "] " << control << " = " << text;
        }
        for (const int id : {i18n::kMenuMain, i18n::kMenuLogList}) {
            auto menu = FakeMenu::FromTemplate(i18n::DesignedMenu(id));
            m_lang.TranslateMenu(*menu, id);
            for (const auto& [key, text] : Texts(*menu))
                EXPECT_FALSE(HasChinese(text))
                    << lcid << " [" << id << "] " << key << " = " << text;
        }
        // Missing menu keys are logged, so a count of 0 shows that the menus are complete. Missing
        // dialog keys are silent; they are noticed above, by the Chinese text they leave behind.
        EXPECT_EQ(log.Count("Fail to GetStringEx"), 0) << lcid;
    }
}

TEST_F(LangManTest, SwitchingBackToChineseRestoresEveryDesignedText) {
    for (const int id : DesignedDialogs()) {
        auto dialog = DesignedDialog(id);
        // Snapshot taken before the first translation.
        const auto designed = Texts(*dialog);
        // The same tree passes through all three files. A text changed by English or Turkish that
        // the Chinese file does not set again would stay and differ from the snapshot.
        for (const uint32_t lcid : {i18n::kLcidEnglish, i18n::kLcidTurkish, i18n::kLcidChinese}) {
            Load(lcid);
            m_lang.TranslateDialog(*dialog, id);
        }
        EXPECT_EQ(Texts(*dialog), designed) << "[" << id << "]";
    }
    auto menu = FakeMenu::FromTemplate(i18n::DesignedMenu(i18n::kMenuMain));
    const auto designed = Texts(*menu);
    // Chinese has to come last, as the menu is compared with its designed texts afterwards.
    for (const uint32_t lcid : {i18n::kLcidTurkish, i18n::kLcidChinese}) {
        Load(lcid);
        m_lang.TranslateMenu(*menu, i18n::kMenuMain);
    }
    EXPECT_EQ(Texts(*menu), designed);
}

TEST_F(LangManTest, AllLanguageFilesCarryTheSameSectionsAndKeys) {
    std::map<uint32_t, platform::IniDocument> files;
    for (const auto& resource : i18n::EmbeddedResources())
        if (std::string_view(resource.type) == i18n::kLanguageResourceType)
            files[resource.id] = platform::IniDocument::Parse(i18n::ResourceText(resource));
    // Fatal, because the at calls below need the files to be there.
    ASSERT_EQ(files.size(), 3u);
    const auto& english = files.at(kEnglishFile);
    for (const auto& [id, doc] : files) {
        // English is the yardstick. Comparing it with itself proves nothing, but the loop still
        // checks that its values are not empty.
        EXPECT_EQ(doc.Sections(), english.Sections()) << id;
        for (const auto& section : english.Sections()) {
            EXPECT_EQ(doc.Keys(section), english.Keys(section)) << id << " [" << section << "]";
            // An empty value would count as missing in a lookup and leave the designed text on
            // screen, so having the key is not enough.
            for (const auto& key : doc.Keys(section))
                EXPECT_FALSE(doc.Get(section, key).value_or("").empty())
                    << id << " [" << section << "] " << key;
        }
    }
    // The designed texts are the Chinese file's, plus texts no file changes.
    const auto& chinese = files.at(kChineseFile);
    // Goes one way only: each Chinese key must match the design, while the design may hold further
    // texts.
    for (const auto& section : chinese.Sections()) {
        // These names are not numbers, and DesignedDialogs reads each section name of the design
        // as one, so they have no counterpart there.
        if (section == "settings" || section == "String") continue;
        for (const auto& key : chinese.Keys(section))
            EXPECT_EQ(i18n::DesignedTexts().Get(section, key), chinese.Get(section, key))
                << section << " " << key;
    }
}

TEST_F(LangManTest, ChineseFileIsStoredInGbkAndReadAsUtf8) {
    const auto& resources = i18n::EmbeddedResources();
    const auto it = std::find_if(resources.begin(), resources.end(),
                                 [](const auto& r) { return r.id == kChineseFile; });
    // Ends the test when the file is missing, because the iterator is dereferenced below.
    ASSERT_NE(it, resources.end());
    EXPECT_STREQ(it->charset, "GBK");
    // Searches the raw data for the GBK form of the text. The UTF-8 form has other bytes, so a
    // file saved as UTF-8 would fail here.
    EXPECT_NE(it->data.find(platform::Utf8ToGbk("简体中文")), std::string_view::npos)
        << "GBK bytes in the file";
    Load(i18n::kLcidChinese);
    // The expected literal is UTF-8, so equality shows that the text was converted on the way from
    // file to manager.
    EXPECT_EQ(m_lang.GetCurrentDescription(), "简体中文");
    Load(i18n::kLcidTurkish);
    EXPECT_EQ(m_lang.GetCurrentDescription(), "Türkçe");
}

TEST_F(LangManTest, SelectionRules) {
    // The steps build on each other. LCID 1028 first falls back to file 142, SelectLanguage then
    // moves to 144, and the second load of 1028 stays on 144 because a current file exists by
    // then.
    Load(i18n::kLcidTraditionalChinese);
    EXPECT_EQ(m_lang.GetCurrentFileId(), kEnglishFile)
        << "no file for 1028: the first file on a first load";
    // The fallback supplies texts but does not count as a chosen language, so the LCID stays 0
    // although the English file is current.
    EXPECT_EQ(m_lang.GetCurrentLcid(), 0u);
    EXPECT_TRUE(m_lang.SelectLanguage(i18n::kLcidTurkish));
    EXPECT_EQ(m_lang.GetCurrentLcid(), i18n::kLcidTurkish);
    EXPECT_FALSE(m_lang.SelectLanguage(9999));
    EXPECT_EQ(m_lang.GetCurrentFileId(), kTurkishFile) << "an unknown LCID leaves the current file";
    Load(i18n::kLcidTraditionalChinese);
    EXPECT_EQ(m_lang.GetCurrentFileId(), kTurkishFile) << "a reload keeps the current file";
    for (int i = 0; i < 3; ++i) Load(i18n::kLcidChinese);
    EXPECT_EQ(m_lang.GetFileCount(), 3u) << "reloading does not pile up files";
}

TEST_F(LangManTest, MessageLanguageIndexIgnoresValuesOfFourAndMore) {
    // 3 is the highest index accepted. The 4 that follows is dropped without changing anything, so
    // both getters still give 3.
    m_lang.SetLanguageIndex(3);
    EXPECT_EQ(m_lang.GetLanguageIndex(), 3);
    m_lang.SetLanguageIndex(4);
    EXPECT_EQ(m_lang.GetLanguageIndex(), 3);
    EXPECT_EQ(m_messages.GetLanguageIndex(), 3) << "the index belongs to the message table";
}

// A language file of our own for the rules of translation.
class LangManRulesTest : public ::testing::Test {
protected:
    // In "\\n" the file holds a backslash and an n, not a line break. The keys 32785, 32783, 57664
    // and 1003 are absent and 1002 is empty; the tests for missing keys depend on that.
    static constexpr std::string_view kFile =
        "[settings]\r\nlcid=1033\r\n"
        "[156]\r\n|0=Tool\r\n32776=Two\\nLines\r\n|1=View\r\n|1|0=Language\r\n|1|1=Nested\r\n32781="
        "Chinese\r\n"
        "[102]\r\n0=Main\r\n1001=Two\\nLines\r\n1002=\r\n";
    // Declared ahead of m_lang, which is constructed from it, and therefore also destroyed after
    // it.
    const std::array<i18n::EmbeddedResource, 1> m_resources{{{"LANG", 142, "UTF-8", kFile}}};
    i18n::CMessageTable m_messages;
    i18n::CLangMan m_lang{m_resources, m_messages};

    void SetUp() override { m_lang.LoadLanguages("LANG", i18n::kLcidEnglish); }

    // Tool: Update, separator, Refresh; View: Language (Chinese), Nested (About), List style.
    static std::unique_ptr<FakeMenu> Menu() {
        auto menu = std::make_unique<FakeMenu>();
        // AddPopup returns the popup, so the chained items go into "|0". The second popup is "|1",
        // and its own popups are "|1|0" and "|1|1".
        menu->AddPopup("工具").AddCommand(32776, "升级").AddSeparator().AddCommand(32785, "刷新");
        FakeMenu& view = menu->AddPopup("选项");
        view.AddPopup("语言").AddCommand(32781, "中文");
        view.AddPopup("嵌套").AddCommand(57664, "关于");
        view.AddCommand(32783, "样式");
        return menu;
    }
};

TEST_F(LangManRulesTest, BackslashNBreaksMenuTextsButNotDialogTexts) {
    auto menu = Menu();
    m_lang.TranslateMenu(*menu, 156);
    EXPECT_EQ(Texts(*menu).at("32776"), "Two\nLines");

    FakeWindow dialog(0, "主窗口");
    dialog.Add(1001, "设备数量");
    m_lang.TranslateDialog(dialog, 102);
    // One file value gives two results: menus and GetStringEx turn the backslash and n into a line
    // feed, while a dialog keeps the two characters as they are.
    EXPECT_EQ(Texts(dialog).at(1001), "Two\\nLines");
    EXPECT_EQ(m_lang.GetStringEx("102", "1001"), "Two\nLines");
}

TEST_F(LangManRulesTest, PopupsAreKeyedByTheirPosition) {
    // The designed text plays no part in the lookup: "选项" becomes "View" just because it sits at
    // position 1.
    auto menu = Menu();
    m_lang.TranslateMenu(*menu, 156);
    const auto texts = Texts(*menu);
    EXPECT_EQ(texts.at("|0"), "Tool");
    EXPECT_EQ(texts.at("|1"), "View");
    EXPECT_EQ(texts.at("|1|0"), "Language");
    EXPECT_EQ(texts.at("|1|1"), "Nested");
    EXPECT_EQ(texts.at("32781"), "Chinese");
}

TEST_F(LangManRulesTest, EachMissingMenuKeyIsLoggedOnceAndKeepsItsText) {
    // Must exist before TranslateMenu runs, since the messages are counted from it.
    testsupport::LogCapture log;
    auto menu = Menu();
    m_lang.TranslateMenu(*menu, 156);
    const auto texts = Texts(*menu);
    EXPECT_EQ(texts.at("32785"), "刷新");
    EXPECT_EQ(texts.at("57664"), "关于");
    EXPECT_EQ(texts.at("32783"), "样式");
    // The menu has five commands and the file knows two of them, 32776 and 32781, which leaves
    // three. All four popups have a key and add nothing.
    EXPECT_EQ(log.Count("Fail to GetStringEx"), 3)
        << "one line per missing key, none for the separator";
    EXPECT_EQ(log.Count("Fail to GetStringEx,szSection=[156],szName=[32785]"), 1);
    EXPECT_EQ(log.Count("szName=[57664]"), 1);
    EXPECT_EQ(log.Count("szName=[32783]"), 1);
}

TEST_F(LangManRulesTest, MissingOrEmptyDialogKeysAreSilent) {
    testsupport::LogCapture log;
    FakeWindow dialog(0, "主窗口");
    // 1002 is in the file with an empty value and 1003 is not there at all. Both keep their text,
    // and unlike missing menu keys neither is logged.
    dialog.Add(1002, "日志");
    dialog.Add(1003, "用户");
    m_lang.TranslateDialog(dialog, 102);
    const auto texts = Texts(dialog);
    EXPECT_EQ(texts.at(0), "Main");
    EXPECT_EQ(texts.at(1002), "日志") << "an empty value leaves the text";
    EXPECT_EQ(texts.at(1003), "用户");
    EXPECT_EQ(log.Count("Fail to GetStringEx"), 0);
}

TEST_F(LangManRulesTest, AnEmptyValueIsNothingForGetStringEx) {
    testsupport::LogCapture log;
    // A direct lookup reports what TranslateDialog passes over in silence: the empty value is
    // returned as "" and logged like a missing key.
    EXPECT_EQ(m_lang.GetStringEx("102", "1002"), "");
    EXPECT_EQ(log.Count("Fail to GetStringEx,szSection=[102],szName=[1002]"), 1);
}

TEST(LanguageMappingTest, IndexAndLcid) {
    // 0 to 3 are the known indexes; 4 and 7 lie beyond them and give English.
    const std::array<std::pair<uint32_t, uint32_t>, 6> index_to_lcid = {
        {{0, 1033}, {1, 2052}, {2, 1028}, {3, 1055}, {4, 1033}, {7, 1033}}};
    for (const auto& [index, lcid] : index_to_lcid)
        EXPECT_EQ(i18n::LcidFromLanguageIndex(index), lcid) << index;
    // The reverse of the mapping above for the four known LCIDs. 1031 has no index of its own and
    // gives 0, the English one.
    const std::array<std::pair<uint32_t, int>, 5> lcid_to_index = {
        {{2052, 1}, {1028, 2}, {1055, 3}, {1033, 0}, {1031, 0}}};
    for (const auto& [lcid, index] : lcid_to_index)
        EXPECT_EQ(i18n::LanguageIndexFromLcid(lcid), index) << lcid;
}

TEST(LanguageMappingTest, LocaleNames) {
    // The encoding after the dot and the modifier after "@" do not matter. Chinese is split by
    // region: TW and HK give 1028, while CN, SG and a bare "zh" give 2052. The other languages,
    // "C", "POSIX" and an empty name give English.
    const std::array<std::pair<const char*, uint32_t>, 13> cases = {{
        {"zh_CN.UTF-8", 2052},
        {"zh_CN", 2052},
        {"zh_SG.GB18030", 2052},
        {"zh", 2052},
        {"zh_TW.UTF-8", 1028},
        {"zh_HK", 1028},
        {"tr_TR.UTF-8", 1055},
        {"tr", 1055},
        {"en_US.UTF-8", 1033},
        {"de_DE@euro", 1033},
        {"C", 1033},
        {"POSIX", 1033},
        {"", 1033},
    }};
    for (const auto& [locale, lcid] : cases)
        EXPECT_EQ(i18n::LcidFromLocale(locale), lcid) << locale;
}

TEST(LanguageMappingTest, TheUsersLocaleComesFromTheEnvironmentInPosixOrder) {
    // A null pointer stands for an unset variable, which is not the same as one set to an empty
    // string.
    struct Case {
        const char* lc_all;
        const char* lc_messages;
        const char* lang;
        uint32_t expected;
    };
    // The first variable with a value wins. In the second row LC_ALL is set but empty, so
    // LC_MESSAGES decides and gives 2052, although LANG is Turkish.
    const std::array cases = {
        Case{"tr_TR.UTF-8", "zh_CN.UTF-8", "en_US.UTF-8", 1055},
        Case{"", "zh_CN.UTF-8", "tr_TR.UTF-8", 2052},
        Case{nullptr, nullptr, "zh_TW.UTF-8", 1028},
        Case{nullptr, nullptr, nullptr, 1033},
    };
    const char* names[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    // The values are copied, because setenv may invalidate the pointers that getenv returned. An
    // empty optional records that the variable was unset.
    std::array<std::optional<std::string>, 3> saved;
    for (size_t i = 0; i < 3; ++i)
        if (const char* v = ::getenv(names[i])) saved[i] = v;
    for (const auto& c : cases) {
        // Same order as names, since one index serves both arrays.
        const char* values[] = {c.lc_all, c.lc_messages, c.lang};
        for (size_t i = 0; i < 3; ++i) {
            if (values[i])
                ::setenv(names[i], values[i], 1);
            else
                ::unsetenv(names[i]);
        }
        EXPECT_EQ(i18n::SystemDefaultLcid(), c.expected) << (c.lang ? c.lang : "(no LANG)");
    }
    // The loop above uses EXPECT rather than ASSERT, so a failed case still gets here and the
    // environment is put back for later tests.
    for (size_t i = 0; i < 3; ++i) {
        if (saved[i])
            ::setenv(names[i], saved[i]->c_str(), 1);
        else
            ::unsetenv(names[i]);
    }
}

TEST(DesignedTextsTest, MenusHaveTheirDesignedShape) {
    const auto main = i18n::DesignedMenu(i18n::kMenuMain);
    // The size checks are fatal, because the lines after them index into the lists.
    ASSERT_EQ(main.size(), 3u);
    EXPECT_EQ(main[0].text, "工具(&T)");
    ASSERT_EQ(main[0].items.size(), 17u);
    EXPECT_EQ(main[0].items.front().command_id, 32777u);
    EXPECT_EQ(main[0].items.back().command_id, 57665u);
    ASSERT_EQ(main[1].items.size(), 3u);
    EXPECT_EQ(main[1].items[2].command_id, 32807u) << "Export list…";
    EXPECT_EQ(main[1].items[2].text, "导出列表… (&E)");
    EXPECT_EQ(main[1].items[0].kind, i18n::ITextMenu::ItemKind::kPopup);
    EXPECT_EQ(main[1].items[0].text, "语言");
    EXPECT_EQ(main[1].items[0].items.size(), 3u);
    EXPECT_EQ(main[2].items.at(0).command_id, 57664u);
    // Looks at the direct items of each popup; the entries inside the language submenu are not
    // visited.
    for (const auto& popup : main)
        for (const auto& item : popup.items) EXPECT_FALSE(item.text.empty()) << item.command_id;
    EXPECT_EQ(i18n::DesignedMenu(i18n::kMenuLogList).at(0).items.at(0).text, "清除");
    // An unknown menu number gives an empty list and not an error.
    EXPECT_TRUE(i18n::DesignedMenu(999).empty());
    EXPECT_EQ(i18n::DesignedText(i18n::kDialogNtscPal, "1170"), "PAL");
    // The blank at the end is part of the designed text.
    EXPECT_EQ(i18n::DesignedText(i18n::kDialogAbout, "1089"), "Build Version: ");
}

}  // namespace
