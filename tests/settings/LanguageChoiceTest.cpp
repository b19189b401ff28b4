/*
 * Covers how the interface language is picked and remembered. ChooseStartupLanguage goes from a
 * stored index, or else the user's locale, to a loaded language file;
 * ReadLanguageIndexAtWindowStart gives the index alone; SwitchLanguage changes the language
 * afterwards. The tests look at both ends, the KeyStore file in a sandbox and the state of
 * CLangMan, including what happens when that file cannot be created.
 */
#include <gtest/gtest.h>

#include <array>
#include <optional>

#include "lorvex/settings/LanguageChoice.h"
#include "lorvex/settings/RegistryKeys.h"
#include "tests/support/Sandbox.h"

namespace {

using platform::KeyRoot;

constexpr uint32_t kEnglishFile = 142;
constexpr uint32_t kChineseFile = 143;
constexpr uint32_t kTurkishFile = 144;

class LanguageChoiceTest : public ::testing::Test {
protected:
    // The key is created first and the value written into it. A failed ASSERT here leaves Store
    // alone, and the test that called it goes on.
    void Store(uint32_t index) {
        ASSERT_EQ(m_keys.CreateKey(KeyRoot::kLocalMachine, settings::kLanguageKeyPath),
                  platform::kKeyOk);
        ASSERT_EQ(m_keys.WriteDword(KeyRoot::kLocalMachine, settings::kLanguageKeyPath,
                                    settings::kLanguageValueName, index),
                  platform::kKeyOk);
    }
    std::optional<uint32_t> Stored() const {
        uint32_t value = 0;
        if (m_keys.ReadDword(KeyRoot::kLocalMachine, settings::kLanguageKeyPath,
                             settings::kLanguageValueName, value) != platform::kKeyOk)
            return std::nullopt;
        return value;
    }

    // The order matters: m_keys takes its path from m_box, and m_lang is built with m_messages, so
    // both must come after what they use.
    testsupport::Sandbox m_box;
    platform::KeyStore m_keys{m_box / "registry.ini"};
    i18n::CMessageTable m_messages;
    i18n::CLangMan m_lang{i18n::EmbeddedResources(), m_messages};
};

TEST_F(LanguageChoiceTest, StartupChoiceFollowsTheStoredValueElseTheUsersLanguage) {
    struct Case {
        const char* name;
        std::optional<uint32_t> stored;
        uint32_t system_lcid;
        uint32_t lcid;
        uint32_t file;
        uint32_t stored_after;
    };
    // Index 2 keeps its own locale but gets the English file at startup. An index outside the
    // list, 7, acts as English and stays stored as 7. With nothing stored, the index found for the
    // user is written, so the German user, whose language is not offered, ends with 0.
    const std::array cases = {
        Case{"stored English", 0, i18n::kLcidTurkish, 1033, kEnglishFile, 0},
        Case{"stored Chinese", 1, i18n::kLcidEnglish, 2052, kChineseFile, 1},
        Case{"stored traditional: English file", 2, i18n::kLcidEnglish, 1028, kEnglishFile, 2},
        Case{"stored Turkish", 3, i18n::kLcidEnglish, 1055, kTurkishFile, 3},
        Case{"stored 7 counts as English", 7, i18n::kLcidChinese, 1033, kEnglishFile, 7},
        Case{"nothing stored, Chinese user", std::nullopt, i18n::kLcidChinese, 2052, kChineseFile,
             1},
        Case{"nothing stored, Taiwanese user", std::nullopt, i18n::kLcidTraditionalChinese, 1028,
             kEnglishFile, 2},
        Case{"nothing stored, Turkish user", std::nullopt, i18n::kLcidTurkish, 1055, kTurkishFile,
             3},
        Case{"nothing stored, German user", std::nullopt, 1031, 1033, kEnglishFile, 0},
    };
    for (const auto& c : cases) {
        // Fresh for each case, since the index written by one would be the stored choice of the
        // next.
        testsupport::Sandbox box;
        platform::KeyStore keys(box / "registry.ini");
        i18n::CMessageTable messages;
        i18n::CLangMan lang(i18n::EmbeddedResources(), messages);
        if (c.stored) {
            keys.CreateKey(KeyRoot::kLocalMachine, settings::kLanguageKeyPath);
            keys.WriteDword(KeyRoot::kLocalMachine, settings::kLanguageKeyPath,
                            settings::kLanguageValueName, *c.stored);
        }
        EXPECT_EQ(settings::ChooseStartupLanguage(lang, keys, c.system_lcid), c.lcid) << c.name;
        EXPECT_EQ(lang.GetCurrentFileId(), c.file) << c.name;
        // 99 matches no case, so a value that was not stored shows up as a failure.
        uint32_t after = 99;
        keys.ReadDword(KeyRoot::kLocalMachine, settings::kLanguageKeyPath,
                       settings::kLanguageValueName, after);
        EXPECT_EQ(after, c.stored_after) << c.name;
    }
}

TEST_F(LanguageChoiceTest, StartupChoiceWithoutAWritableStoreUsesTheUsersLanguage) {
    // A plain file stands where a folder is needed, so nothing can be created under it, not even
    // by root, whom file modes would not stop.
    m_box.Write("file", "");
    platform::KeyStore keys(m_box / "file" / "registry.ini");
    EXPECT_EQ(settings::ChooseStartupLanguage(m_lang, keys, i18n::kLcidTurkish),
              i18n::kLcidTurkish);
    EXPECT_EQ(m_lang.GetCurrentFileId(), kTurkishFile);
}

// Unlike the startup choice, a key that opens but holds no value gives English here and not the
// user's language.
TEST_F(LanguageChoiceTest, WindowStartIndex) {
    EXPECT_EQ(settings::ReadLanguageIndexAtWindowStart(m_keys, i18n::kLcidTurkish), 0)
        << "no value in a key that opens: English";
    Store(3);
    EXPECT_EQ(settings::ReadLanguageIndexAtWindowStart(m_keys, i18n::kLcidEnglish), 3);
    Store(7);
    EXPECT_EQ(settings::ReadLanguageIndexAtWindowStart(m_keys, i18n::kLcidChinese), 0)
        << "7 reads as English";

    m_box.Write("file", "");
    platform::KeyStore broken(m_box / "file" / "registry.ini");
    EXPECT_EQ(settings::ReadLanguageIndexAtWindowStart(broken, i18n::kLcidTurkish), 3)
        << "a key that cannot be opened: the user's language";
}

TEST_F(LanguageChoiceTest, SwitchStoresLoadsAndSetsTheMessageLanguage) {
    settings::ChooseStartupLanguage(m_lang, m_keys, i18n::kLcidEnglish);
    settings::SwitchLanguage(m_lang, m_keys, 3);
    EXPECT_EQ(Stored(), 3u);
    EXPECT_EQ(m_lang.GetCurrentFileId(), kTurkishFile);
    EXPECT_EQ(m_lang.GetLanguageIndex(), 3);
    settings::SwitchLanguage(m_lang, m_keys, 1);
    EXPECT_EQ(Stored(), 1u);
    EXPECT_EQ(m_lang.GetCurrentFileId(), kChineseFile);
    EXPECT_EQ(m_lang.GetLanguageIndex(), 1);
    // Starts from the Chinese file that the switch to 1 loaded. The index moves to 2 while the
    // file stays, so the two can differ after a switch.
    settings::SwitchLanguage(m_lang, m_keys, 2);
    EXPECT_EQ(m_lang.GetCurrentFileId(), kChineseFile)
        << "no traditional file: the current one stays";
    EXPECT_EQ(m_lang.GetLanguageIndex(), 2);
}

TEST_F(LanguageChoiceTest, SwitchWorksWhenTheStoreCannotBeWritten) {
    m_box.Write("file", "");
    platform::KeyStore broken(m_box / "file" / "registry.ini");
    settings::ChooseStartupLanguage(m_lang, broken, i18n::kLcidEnglish);
    // The write to the store fails here and must not keep the language from changing.
    settings::SwitchLanguage(m_lang, broken, 3);
    EXPECT_EQ(m_lang.GetCurrentFileId(), kTurkishFile);
    EXPECT_EQ(m_lang.GetLanguageIndex(), 3);
}

}  // namespace
