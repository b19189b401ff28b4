/*
 * Checks how rows of the device list are written out as CSV and JSON. SelectColumns picks columns
 * from full rows and titles them in the given language, and the resulting ExportTable goes to
 * FormatCsv or FormatJson. ParseColumnList turns a typed list into the column numbers for such a
 * selection. ReadCsv is a small independent reader, so the CSV test does not rely on the writer's
 * own idea of quoting.
 */
#include <gtest/gtest.h>

#include <array>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "lorvex/i18n/MessageTable.h"
#include "lorvex/ui/DeviceListExport.h"

namespace ui {
namespace {

// A reader written from RFC 4180 alone, to read the writer's output back.
std::vector<std::vector<std::string>> ReadCsv(const std::string& text) {
    // One character at a time, with `quoted` as the only state: inside quotes, commas and line
    // breaks are plain text.
    std::vector<std::vector<std::string>> records;
    std::vector<std::string> record;
    std::string field;
    bool quoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            // Looks one character ahead, as a doubled quote stands for one quote and a single one
            // closes the field. The second quote is then skipped, or it would be taken for the
            // closing one.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            record.push_back(field);
            field.clear();
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            // Only CR and LF together end a record. A lone CR or LF outside quotes is kept as
            // text.
            record.push_back(field);
            field.clear();
            records.push_back(record);
            record.clear();
            ++i;
        } else {
            field += c;
        }
    }
    // Anything left over here was not closed by a CRLF. EXPECT is used because ASSERT cannot
    // return from a function that gives back a value.
    EXPECT_TRUE(field.empty() && record.empty()) << "the last record ends with CRLF";
    return records;
}

TEST(DeviceListExport, CsvFieldsAreQuotedOnlyWhereTheyMustBe) {
    struct Case {
        const char* text;
        const char* field;
    };
    // Commas, quotes and line breaks call for quoting, and inner quotes are doubled; leading
    // blanks do not. Malformed UTF-8 is replaced by U+FFFD, the bytes EF BF BD, once for each
    // broken sequence here: the two bytes C0 80 give one replacement, and so do the three of the
    // surrogate.
    const std::array cases = {
        Case{"plain", "plain"},
        Case{"", ""},
        Case{"a,b", "\"a,b\""},
        Case{"say \"hi\"", "\"say \"\"hi\"\"\""},
        Case{"two\r\nlines", "\"two\r\nlines\""},
        Case{"lf\nonly", "\"lf\nonly\""},
        Case{"             Online (ID = X)", "             Online (ID = X)"},
        Case{"Çatı 屋顶", "Çatı 屋顶"},
        Case{"bad \xFF byte", "bad \xEF\xBF\xBD byte"},
        Case{"cut \xE5\xB1", "cut \xEF\xBF\xBD"},
        Case{"overlong \xC0\x80", "overlong \xEF\xBF\xBD"},
        Case{"surrogate \xED\xA0\x80!", "surrogate \xEF\xBF\xBD!"},
    };
    for (const auto& c : cases) EXPECT_EQ(CsvField(c.text), c.field) << c.text;
}

TEST(DeviceListExport, CsvReadsBackIntoTheSameCells) {
    ExportTable table;
    table.titles = {"IP", "Name", "P2P"};
    table.rows = {{"192.168.77.130", "Roof, \"north\"", "             Online (ID = DN1)"},
                  {"192.168.77.131", "line\r\nbreak", ""},
                  {"", "", ""}};
    const std::string csv = FormatCsv(table);
    // The title line is 11 characters plus CRLF, which makes 13.
    EXPECT_EQ(csv.substr(0, 13), "IP,Name,P2P\r\n");
    const auto records = ReadCsv(csv);
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0], table.titles);
    for (size_t i = 0; i < table.rows.size(); ++i) EXPECT_EQ(records[i + 1], table.rows[i]) << i;

    // With the flag set, the three bytes of the UTF-8 byte order mark come before the titles, so
    // five bytes reach to the end of "IP".
    EXPECT_EQ(FormatCsv(table, true).substr(0, 5), "\xEF\xBB\xBFIP");
}

TEST(DeviceListExport, JsonObjectsAreKeyedByTitlesInColumnOrder) {
    ExportTable table;
    table.titles = {"IP", "Wiper", "Name"};
    table.rows = {{"10.0.0.1", "Yes", "bad \xFE"}};
    const std::string text = FormatJson(table);
    // ordered_json keeps the keys as they stand in the text. The plain json type would sort them,
    // putting Name before Wiper and hiding the column order.
    const auto parsed = nlohmann::ordered_json::parse(text);
    ASSERT_TRUE(parsed.is_array());
    ASSERT_EQ(parsed.size(), 1u);
    const auto& object = parsed[0];
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.items()) keys.push_back(key);
    EXPECT_EQ(keys, table.titles);
    EXPECT_EQ(object["Wiper"], "Yes");
    EXPECT_EQ(object["Name"], "bad \xEF\xBF\xBD");
    EXPECT_EQ(FormatJson(ExportTable{{"IP"}, {}}), "[]\n");
}

TEST(DeviceListExport, SelectedColumnsAreTitledInTheLanguage) {
    RowTexts row;
    for (size_t k = 0; k < row.size(); ++k) row[k] = "c" + std::to_string(k);
    // The columns come out in the order asked for, not in numeric order: 11 stays behind 24.
    const ExportTable english = SelectColumns({row}, {0, 12, 24, 11}, i18n::kLangEnglish);
    EXPECT_EQ(english.titles, (std::vector<std::string>{"IP", "Wiper", "P2P", "Status"}));
    EXPECT_EQ(english.rows.at(0), (std::vector<std::string>{"c0", "c12", "c24", "c11"}));
    const ExportTable turkish = SelectColumns({row}, {12, 29}, i18n::kLangTurkish);
    EXPECT_EQ(turkish.titles, (std::vector<std::string>{"Silecek", "N/P"}));
}

TEST(DeviceListExport, ColumnListsByTitleOrNumber) {
    struct Case {
        const char* list;
        std::vector<int> columns;  // empty: refused
    };
    // Titles match in any case and with blanks around them, and numbers work too. A repeated
    // column keeps its first place, so 29,0,29 gives 29 and 0, and empty items are skipped. A
    // number past 29, a leading zero, an unknown title or a list with nothing in it refuses the
    // whole text.
    const std::array cases = {
        Case{"IP,ID", {0, 1}},    Case{" wifi ip , P2P,cpu", {10, 24, 22}},
        Case{"29,0,29", {29, 0}}, Case{"IR Cut,n/p,max height,Status", {13, 29, 19, 11}},
        Case{"IP,,ID,", {0, 1}},  Case{"30", {}},
        Case{"-1", {}},           Case{"007", {}},
        Case{"Bogus", {}},        Case{"", {}},
        Case{" , ", {}},
    };
    for (const auto& c : cases) {
        std::string error;
        const auto columns = ParseColumnList(c.list, error);
        if (c.columns.empty()) {
            EXPECT_FALSE(columns.has_value()) << c.list;
            EXPECT_FALSE(error.empty()) << c.list;
        } else {
            ASSERT_TRUE(columns.has_value()) << c.list << ": " << error;
            EXPECT_EQ(*columns, c.columns) << c.list;
        }
    }
}

}  // namespace
}  // namespace ui
