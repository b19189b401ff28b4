/*
 * Checks the message table that supplies the interface texts, for its ids up to 0xFFFF and for a
 * list of fixed texts. The fixture fills a fresh table and gathers those ids before each test. One
 * test then reduces the English text and its translations to their printf conversions and compares
 * the lists, since a format must fit the same arguments in each language. The others pin single
 * texts and so catch a wrong entry that keeps its conversions intact.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "lorvex/i18n/MessageTable.h"

namespace {

using i18n::CMessageTable;

class MessageTextsTest : public ::testing::Test {
protected:
    void SetUp() override {
        i18n::FillMessageTable(m_table);
        // The counter is wider than 16 bits so that the loop can end: a 16-bit one would wrap from
        // 0xFFFF to 0.
        for (uint32_t id = 0; id <= 0xFFFF; ++id)
            if (m_table.Contains(id)) m_ids.push_back(id);
    }
    CMessageTable m_table;
    std::vector<uint32_t> m_ids;
};

// The conversions of a printf format, in order ("%%" included).
std::vector<std::string> Placeholders(const std::string& text) {
    const std::string_view flags = "-+ #0";
    const std::string_view digits = "0123456789*";
    const std::string_view lengths = "hlzjt";
    const std::string_view conversions = "diouxXeEfFgGaAcsp";
    std::vector<std::string> found;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') continue;
        size_t j = i + 1;
        // "%%" has to be taken before the flag scan, and skipping its second sign keeps that from
        // opening a conversion: "%%d" gives "%%" alone.
        if (j < text.size() && text[j] == '%') {
            found.push_back("%%");
            i = j;
            continue;
        }
        while (j < text.size() && flags.find(text[j]) != std::string_view::npos) ++j;
        while (j < text.size() && digits.find(text[j]) != std::string_view::npos) ++j;
        if (j < text.size() && text[j] == '.') {
            ++j;
            while (j < text.size() && digits.find(text[j]) != std::string_view::npos) ++j;
        }
        while (j < text.size() && lengths.find(text[j]) != std::string_view::npos) ++j;
        if (j < text.size() && conversions.find(text[j]) != std::string_view::npos) {
            found.push_back(text.substr(i, j - i + 1));
            i = j;
        } else {
            // i stays put here, so the scan resumes right after the sign and still finds a
            // conversion behind it: "%-%d" gives "(stray %)" and "%d".
            found.push_back("(stray %)");
        }
    }
    return found;
}

TEST_F(MessageTextsTest, EveryLanguageKeepsThePlaceholdersInNumberAndOrder) {
    // With no ids the loop below would pass without comparing anything.
    ASSERT_FALSE(m_ids.empty());
    for (const uint32_t id : m_ids) {
        const std::string english = m_table.GetMessage(id, i18n::kLangEnglish);
        const auto expected = Placeholders(english);
        for (const int language :
             {i18n::kLangChinese, i18n::kLangTraditionalChinese, i18n::kLangTurkish}) {
            const std::string text = m_table.GetMessage(id, language);
            EXPECT_FALSE(text.empty()) << id << " in language " << language;
            EXPECT_EQ(Placeholders(text), expected)
                << id << " in language " << language << ": " << text;
        }
    }
}

// Covers the parser as well: if Placeholders found nothing in any text, the comparison above would
// still pass, on empty lists.
TEST_F(MessageTextsTest, FormatsWithPlaceholdersAreThere) {
    EXPECT_EQ(Placeholders(m_table.GetMessage(10034, i18n::kLangEnglish)),
              (std::vector<std::string>{"%d", "%%"}));
    EXPECT_EQ(Placeholders(m_table.GetMessage(10049, i18n::kLangTurkish)),
              (std::vector<std::string>{"%s"}));
}

struct TextCase {
    uint32_t id;
    int language;
    const char* expected;
};

// Id 10018 gives an empty string in Chinese, while the first test demands Chinese text for each id
// it visits; both hold only as long as Contains(10018) is false.
TEST_F(MessageTextsTest, TextsTheDesignFixes) {
    const std::array cases = {
        TextCase{32781, i18n::kLangEnglish, "中文"},
        TextCase{32781, i18n::kLangChinese, "中文"},
        TextCase{32782, i18n::kLangEnglish, "English"},
        TextCase{32782, i18n::kLangChinese, "English"},
        TextCase{10034, i18n::kLangEnglish, "Progress %d%%"},
        TextCase{10034, i18n::kLangChinese, "进度 %d%%"},
        TextCase{10024, i18n::kLangTurkish, "Durum"},
        TextCase{2061, i18n::kLangChinese, "请先选择设备"},
        TextCase{10018, i18n::kLangEnglish, ""},
        TextCase{10018, i18n::kLangChinese, ""},
        // Texts the design left without an entry: an empty status cell and an empty title.
        TextCase{2043, i18n::kLangEnglish, "Failed to set additional function"},
        TextCase{2060, i18n::kLangEnglish, "IP Setting"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(m_table.GetMessage(c.id, c.language), c.expected)
            << c.id << " in language " << c.language;
}

TEST_F(MessageTextsTest, ChineseUpgradeTextsSayWhatTheUserNeeds) {
    EXPECT_NE(m_table.GetMessage(10014, i18n::kLangChinese).find("20"), std::string::npos)
        << "the limit of 20";
    EXPECT_NE(m_table.GetMessage(10015, i18n::kLangChinese).find("重启"), std::string::npos)
        << "waits for restart";
    EXPECT_NE(m_table.GetMessage(10016, i18n::kLangChinese).find("升级失败"), std::string::npos)
        << "upgrade failed";
}

}  // namespace
