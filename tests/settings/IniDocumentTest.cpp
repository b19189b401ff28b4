/*
 * Pins down how platform::IniDocument reads and edits profile-style INI text. The read tables
 * parse a text and compare what Get or ParseProfileUInt returns. The edit tests go from Parse
 * through Set or RemoveKey to Serialize and compare whole texts, so a change to an untouched line
 * fails too. The last test replays many edits on a document and on a map side by side. Texts are
 * built in memory, so no test depends on another.
 */
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "common/platform/IniDocument.h"

namespace {

using platform::IniDocument;

struct ReadCase {
    const char* name;
    std::string_view file;
    const char* section;
    const char* key;
    // No value means that Get finds no such key, while an empty string means the key is there with
    // nothing after its equals sign.
    std::optional<std::string> expected;
};

// Files as other editors write them, and the profile rules for reading them.
const std::array kReadCases = {
    ReadCase{"plain LF", "[Varnisk]\nm_bAutoRefresh=1\n", "Varnisk", "m_bAutoRefresh", "1"},
    ReadCase{"CR LF", "[Varnisk]\r\nm_bAutoRefresh=1\r\n", "Varnisk", "m_bAutoRefresh", "1"},
    ReadCase{"no final line end", "[Varnisk]\r\nm_bAutoRefresh=7", "Varnisk", "m_bAutoRefresh",
             "7"},
    ReadCase{"section name case", "[VARNISK]\nx=1\n", "varnisk", "x", "1"},
    ReadCase{"key name case", "[s]\nM_BAUTOREFRESH=1\n", "s", "m_bAutoRefresh", "1"},
    ReadCase{"leading blanks", "  \t[s]\n   key = value  \n", "s", "key", "value"},
    ReadCase{"blanks inside a value stay", "[s]\nk=a  b\n", "s", "k", "a  b"},
    ReadCase{"blank lines", "\n\n[s]\n\n\nk=v\n\n", "s", "k", "v"},
    ReadCase{"comment line", "[s]\n;k=commented\nk=real\n", "s", "k", "real"},
    ReadCase{"commented key only", "[s]\n; k=1\n", "s", "k", std::nullopt},
    ReadCase{"semicolon kept in value", "[s]\nk=a;b\n", "s", "k", "a;b"},
    ReadCase{"comment after a header", "[131];IDD_DLG_DEVAFFIFUN \r\n1047=Len Setting\r\n", "131",
             "1047", "Len Setting"},
    ReadCase{"first duplicate key wins", "[s]\nk=first\nk=second\n", "s", "k", "first"},
    ReadCase{"first duplicate section wins", "[s]\nk=1\n[t]\n[S]\nk=2\nj=3\n", "s", "k", "1"},
    ReadCase{"keys of a later duplicate section are not seen", "[s]\nk=1\n[s]\nj=3\n", "s", "j",
             std::nullopt},
    ReadCase{"empty value", "[s]\nk=\n", "s", "k", ""},
    ReadCase{"no equals sign", "[s]\nk\n", "s", "k", std::nullopt},
    ReadCase{"double quotes removed", "[s]\nk=\"Select Invert \"\n", "s", "k", "Select Invert "},
    ReadCase{"single quotes removed", "[s]\nk='x'\n", "s", "k", "x"},
    ReadCase{"unmatched quote kept", "[s]\nk=\"x\n", "s", "k", "\"x"},
    ReadCase{"key before any section", "k=1\n[s]\n", "s", "k", std::nullopt},
    ReadCase{"header without bracket", "[s]\n[broken\nk=1\n", "s", "k", "1"},
    ReadCase{"missing section", "[s]\nk=1\n", "t", "k", std::nullopt},
    ReadCase{"UTF-8 byte-order mark", "\xEF\xBB\xBF[settings]\nlcid=1055\n", "settings", "lcid",
             "1055"},
    ReadCase{"UTF-8 text",
             "[156]\n32776=G\xC3\xBC"
             "ncelle (&U)\n",
             "156", "32776",
             "G\xC3\xBC"
             "ncelle (&U)"},
    ReadCase{"popup key", "[156]\n|1|0=Dil\n", "156", "|1|0", "Dil"},
    ReadCase{"equals sign in value", "[s]\nk=a=b\n", "s", "k", "a=b"},
    ReadCase{"lone CR inside a line is a blank", "[s]\nk=v\r\r\n", "s", "k", "v"},
};

// Two results are easy to break. "[broken" opens no section, so the k=1 after it still belongs to
// s. In "k=v\r\r\n" one CR goes with the line end and the other is trimmed as a blank, leaving
// "v".
TEST(IniDocumentTest, ReadsLikeTheProfileCalls) {
    for (const auto& c : kReadCases) {
        const auto doc = IniDocument::Parse(c.file);
        EXPECT_EQ(doc.Get(c.section, c.key), c.expected) << c.name;
    }
}

struct IntCase {
    const char* text;
    uint32_t expected;
};

// After blanks and a sign, decimal digits are read up to the first other character, so "0x10"
// stops at the x and gives 0. The result wraps at 32 bits: 4294967296 is 2 to the 32nd and gives
// 0, and -3 gives 4294967293, which is 0xFFFFFFFD.
TEST(IniDocumentTest, ReadsIntegersLikeTheProfileIntegerCall) {
    const std::array cases = {
        IntCase{"10", 10},          IntCase{"  42", 42},  IntCase{"+7", 7},
        IntCase{"-3", 0xFFFFFFFDu}, IntCase{"12abc", 12}, IntCase{"abc", 0},
        IntCase{"4294967296", 0},   IntCase{"0x10", 0},   IntCase{"007", 7},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::ParseProfileUInt(c.text), c.expected) << c.text;
}

TEST(IniDocumentTest, EditsKeepEverythingElse) {
    const std::string original =
        "; written by hand\r\n"
        "[Varnisk]\r\n"
        "DEV_LIST_IDX_VISIBLE_0=1\r\n"
        "; keep me\r\n"
        "\r\n"
        "[Other]\r\n"
        "x = 1\r\n";
    auto doc = IniDocument::Parse(original);
    // The names differ in case from the file, yet the existing line is found: its spelling stays
    // and its value alone changes.
    ASSERT_TRUE(doc.Set("varnisk", "dev_list_idx_visible_0", "0"));
    // A key new to its section goes right after the key line there, ahead of the comment and the
    // blank line that close the section.
    ASSERT_TRUE(doc.Set("Varnisk", "m_bAutoRefresh", "1"));
    // A new section goes to the end behind a blank line. The added lines take CR LF, like the rest
    // of the text.
    ASSERT_TRUE(doc.Set("New", "k", "v"));
    EXPECT_EQ(doc.Serialize(),
              "; written by hand\r\n"
              "[Varnisk]\r\n"
              "DEV_LIST_IDX_VISIBLE_0=0\r\n"
              "m_bAutoRefresh=1\r\n"
              "; keep me\r\n"
              "\r\n"
              "[Other]\r\n"
              "x = 1\r\n"
              "\r\n"
              "[New]\r\n"
              "k=v\r\n");
}

// Set has to pick the same line as Get, the first k in the first [s]. If it changed a later
// duplicate, the edit would be saved and Get would still return "first".
TEST(IniDocumentTest, EditsTheKeyThatReadsAndNoDuplicate) {
    auto doc = IniDocument::Parse("[s]\nk=first\nk=second\n[s]\nk=third\n");
    ASSERT_TRUE(doc.Set("s", "k", "new"));
    EXPECT_EQ(doc.Serialize(), "[s]\nk=new\nk=second\n[s]\nk=third\n");
    EXPECT_EQ(doc.Get("s", "k"), "new");
}

// Parse trims outer blanks and strips a matching pair of quotes, so Set must write such values in
// a form that survives this. For example, " leading" put down bare would read back as "leading".
TEST(IniDocumentTest, ValuesReadBackExactlyAsWritten) {
    const std::array<std::string, 7> values = {"",    " leading", "trailing ", "\"quoted\"",
                                               "'q'", "a;b=c",    "中文"};
    for (const auto& value : values) {
        auto doc = IniDocument::Parse("[s]\n");
        ASSERT_TRUE(doc.Set("s", "k", value)) << value;
        EXPECT_EQ(IniDocument::Parse(doc.Serialize()).Get("s", "k"), value) << value;
    }
}

// Set must turn down names and values that would parse as something else. The first case, written
// as it stands, would end the usr line, open [setting] again and add a pwd line.
TEST(IniDocumentTest, RefusesWhatWouldInjectLines) {
    struct Case {
        const char* name;
        std::string section, key, value;
    };
    const std::array cases = {
        Case{"line break in value", "setting", "usr", "admin\n[setting]\npwd=x"},
        Case{"CR in value", "setting", "usr", "a\rb"},
        Case{"NUL in value", "setting", "usr", std::string("a\0b", 3)},
        Case{"equals in key", "setting", "a=b", "v"},
        Case{"key looks like a comment", "setting", ";k", "v"},
        Case{"key looks like a header", "setting", "[k", "v"},
        Case{"bracket in section", "a]b", "k", "v"},
        Case{"empty section", "", "k", "v"},
        Case{"empty key", "s", "", "v"},
    };
    for (const auto& c : cases) {
        auto doc = IniDocument::Parse("[setting]\nusr=admin\n");
        EXPECT_FALSE(doc.Set(c.section, c.key, c.value)) << c.name;
        EXPECT_EQ(doc.Serialize(), "[setting]\nusr=admin\n") << c.name;
    }
}

// Duplicates are dropped without regard to case and the first spelling is returned. X repeats x,
// and [A] repeats [a], so z is not listed. The line y has no equals sign and is still listed,
// although Get finds no value for such a key.
TEST(IniDocumentTest, ListsSectionsAndKeysOnce) {
    const auto doc = IniDocument::Parse("[a]\nx=1\nX=2\ny\n[b]\n[A]\nz=3\n");
    EXPECT_EQ(doc.Sections(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(doc.Keys("a"), (std::vector<std::string>{"x", "y"}));
}

// Both pwd and PWD must go. If the first alone went, PWD=2 would become the first match and start
// to read. The same key in [other] stays.
TEST(IniDocumentTest, RemovesEveryLineOfAKey) {
    auto doc = IniDocument::Parse("[setting]\nusr=a\npwd=1\nPWD=2\n[other]\npwd=3\n");
    EXPECT_TRUE(doc.RemoveKey("setting", "pwd"));
    EXPECT_EQ(doc.Serialize(), "[setting]\nusr=a\n[other]\npwd=3\n");
    EXPECT_FALSE(doc.RemoveKey("setting", "pwd"));
}

// Saving what was read and saving that again give the same bytes, whatever the line ends.
TEST(IniDocumentTest, ASecondSaveChangesNothing) {
    const std::array<std::string_view, 9> texts = {
        "\n\r\r",            // the last line ends in CR CR without LF
        "[s]\nk=v\r\r",      // the same after a key
        "\r",                // a lone CR
        "a\r\r\r\n[s]\n",    // CRs before a LF in a LF file
        "[s]\r\r\nk=v\r\n",  // and in a CR LF file
        "k=a\rb\n",          // a CR inside a line stays
        "\xEF\xBB\xBF\r\r",  // after a byte-order mark
        "",
        "\n",
    };
    for (const auto text : texts) {
        // The first save may tidy the text, so the second save is compared with the first and not
        // with the input.
        const std::string once = IniDocument::Parse(text).Serialize();
        EXPECT_EQ(IniDocument::Parse(once).Serialize(), once) << testing::PrintToString(text);
    }
    EXPECT_EQ(IniDocument::Parse("[s]\nk=v\r\r").Serialize(), "[s]\nk=v\n");
    EXPECT_EQ(IniDocument::Parse("k=a\rb\n").Serialize(), "k=a\rb\n");
}

// Many sections and keys, edited in a scattered order, against a plain map of what each
// key must read as (and the text read back from the saved file). Small sections and large
// ones (looked up differently), each with a later duplicate of its first key that never reads.
TEST(IniDocumentTest, ScatteredEditsInManySectionsReadBack) {
    // edit_names is larger than keys, so the edits hit keys from the file and also names it lacks:
    // with 3 and 5, k3 and k4 are new.
    struct Shape {
        int sections, keys, edit_names;
    };
    for (const Shape shape : {Shape{300, 3, 5}, Shape{40, 20, 30}}) {
        std::string text;
        std::map<std::pair<std::string, std::string>, std::string> expected;
        for (int s = 0; s < shape.sections; ++s) {
            text += "[S" + std::to_string(s) + "]\n; comment\n";
            for (int k = 0; k < shape.keys; ++k) {
                const std::string key = "k" + std::to_string(k);
                text += key + "=" + std::to_string(s * 100 + k) + "\n";
                expected[{"s" + std::to_string(s), key}] = std::to_string(s * 100 + k);
            }
            // Not entered in the map, because k0 comes first and wins. RemoveKey on K0 must take
            // this line too, or it would start to read.
            text += "K0=duplicate\n\n";
        }
        auto doc = IniDocument::Parse(text);
        for (int i = 0; i < shape.sections * 3; ++i) {
            // 7 shares no factor with 300 or 40, so the loop visits each section three times, in
            // jumps. With 300 sections, i=3 sets K3 in s21 and i=5 removes K0 from s35.
            const std::string section = "s" + std::to_string((i * 7) % shape.sections);
            const std::string name = std::to_string(i % shape.edit_names);
            switch (i % 3) {
                case 0:
                case 1:
                    ASSERT_TRUE(doc.Set(section, "K" + name, "v" + std::to_string(i)));
                    expected[{section, "k" + name}] = "v" + std::to_string(i);
                    break;
                case 2:
                    // The result is not checked, because the name may be absent; erasing it from
                    // the map does nothing then as well.
                    doc.RemoveKey(section, "K" + name);
                    expected.erase({section, "k" + name});
                    break;
            }
        }
        ASSERT_TRUE(doc.Set("New", "k", "n"));
        expected[{"new", "k"}] = "n";
        const auto reread = IniDocument::Parse(doc.Serialize());
        // Checks the edited document and its reparsed text against the same map. The cast gives
        // both pointers one type, as the braced list needs.
        for (const IniDocument* d : {static_cast<const IniDocument*>(&doc), &reread}) {
            size_t keys = 0;
            for (const auto& section : d->Sections()) {
                for (const auto& key : d->Keys(section)) {
                    ++keys;
                    std::string folded_section = section, folded_key = key;
                    for (char& c : folded_section) c = static_cast<char>(std::tolower(c));
                    for (char& c : folded_key) c = static_cast<char>(std::tolower(c));
                    const auto it = expected.find({folded_section, folded_key});
                    ASSERT_NE(it, expected.end()) << section << " " << key;
                    EXPECT_EQ(d->Get(section, key), it->second) << section << " " << key;
                }
            }
            // The loop above catches a key that should not be there; the count catches one that is
            // missing or listed twice.
            EXPECT_EQ(keys, expected.size()) << shape.keys;
        }
    }
}

}  // namespace
