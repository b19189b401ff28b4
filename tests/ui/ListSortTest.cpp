/*
 * Checks the list ordering from single cell comparisons up to whole columns, and then the header
 * click state. Fixed tables pin the comparison of two texts, and a cross product checks that
 * prebuilt keys give the same answer as the raw texts. Column tests feed texts to SortedRowOrder,
 * which returns row indexes, and Apply turns those back into texts for reading. Text results
 * depend on the collation locale, so the fixture sets it before each comparison test. The header
 * tests compare no texts and do without the fixture.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <clocale>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "lorvex/ui/ListSort.h"

namespace ui {
namespace {

// Reduces a comparison result to -1, 0 or 1, because comparisons such as strcoll promise only the
// sign and not the size of their result.
int Sign(int v) {
    return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

// One row of a comparison table. The expected value is compared with Sign's result, so it has to
// be exactly -1, 0 or 1.
struct CompareCase {
    const char* name;
    const char* a;
    const char* b;
    int expected;  // sign
};

// The kind of comparison follows the first text alone.
constexpr std::array<CompareCase, 26> kCompareCases = {{
    {"numbers by value", "9", "10", -1},
    {"numbers equal", "007", "7", 0},
    {"empty counts as the number 0", "", "0", 0},
    {"empty before a number", "", "3", -1},
    {"number against text reads the text as 0", "5", "abc", 1},
    {"number against signed text", "0", "-4", 1},
    {"number against text with leading digits", "12", "13abc", -1},
    {"huge numbers saturate instead of wrapping", "99999999999999999999", "1", 1},
    {"date by year first", "31-12-2019", "01-01-2020", -1},
    {"date by month second", "15-02-2020", "01-03-2020", -1},
    {"date by day last", "02-03-2020", "01-03-2020", 1},
    {"date equal", "01-03-2020", "01-03-2020", 0},
    {"date against a short text", "01-03-2020", "x", 1},
    {"address .9 before .10", "192.168.1.9", "192.168.1.10", -1},
    {"address by first part", "10.0.0.1", "9.255.255.255", 1},
    {"address equal", "10.0.0.1", "10.0.0.1", 0},
    {"address against a partial address", "10.0.0.1", "10.0", 1},
    {"address with a tail still reads as one", "1.2.3.4:80", "1.2.3.5", -1},
    {"three parts are text", "1.2.3", "1.2.4", -1},
    {"text case-sensitive in the C locale", "B", "a", -1},
    {"text ordinary", "apple", "banana", -1},
    {"text equal", "P2P", "P2P", 0},
    {"text against a number", "abc", "5", 1},
    {"version text", "V1.2.10", "V1.2.9", -1},
    {"negative number is text: the sign sorts before digits", "-5", "3", -1},
    {"date shape needs dashes", "01/03/2020", "01/03/2021", -1},
}};

class ListSortTest : public ::testing::Test {
protected:
    // Collation is process-wide state. Under "C" texts compare by byte value, which puts "B" (66)
    // before "a" (97); a language locale may order them the other way.
    void SetUp() override { std::setlocale(LC_COLLATE, "C"); }
};

TEST_F(ListSortTest, CompareCellTextsFollowsTheKindOfTheFirstText) {
    for (const auto& c : kCompareCases) {
        EXPECT_EQ(Sign(CompareCellTexts(c.a, c.b)), c.expected)
            << c.name << ": \"" << c.a << "\" vs \"" << c.b << "\"";
        // The strings are named so that they outlive both keys, whether or not a key refers back
        // to its text.
        const std::string a = c.a, b = c.b;
        EXPECT_EQ(Sign(Compare(CellKey(a), CellKey(b))), c.expected) << "keyed: " << c.name;
    }
}

// Each pair is tried in both orders because swapping the texts need not flip the sign: "5" against
// "abc" gives 1 (5 > 0 as numbers), and "abc" against "5" gives 1 too (as texts). No result is
// fixed here, only that both routes agree.
TEST_F(ListSortTest, KeyedComparisonAgreesWithTheDirectOneOnEveryPair) {
    const std::vector<std::string> texts = {"",           "0",          "9",
                                            "10",         "-1",         "abc",
                                            "Abc",        "1.2.3.4",    "1.2.3.10",
                                            "01-01-2020", "31-12-1999", "10.0",
                                            " 7",         "7 ",         "192.168.1.9x",
                                            "中文",       "P2P",        "99999999999999999999999"};
    for (const auto& a : texts) {
        for (const auto& b : texts) {
            EXPECT_EQ(Sign(Compare(CellKey(a), CellKey(b))), Sign(CompareCellTexts(a, b)))
                << "\"" << a << "\" vs \"" << b << "\"";
        }
    }
}

// Entry k of the result is texts[order[k]]. The indexes are not range-checked, so each must be
// below texts.size().
std::vector<std::string> Apply(const std::vector<std::string>& texts,
                               const std::vector<size_t>& order) {
    std::vector<std::string> out;
    for (size_t i : order) out.push_back(texts[i]);
    return out;
}

TEST_F(ListSortTest, AnIpColumnSortsByAddressBothWays) {
    const std::vector<std::string> ips = {"192.168.1.10", "192.168.1.9", "10.0.0.200",
                                          "192.168.1.100", "192.168.2.1"};
    EXPECT_EQ(Apply(ips, SortedRowOrder(ips, true)),
              (std::vector<std::string>{"10.0.0.200", "192.168.1.9", "192.168.1.10",
                                        "192.168.1.100", "192.168.2.1"}));
    EXPECT_EQ(Apply(ips, SortedRowOrder(ips, false)),
              (std::vector<std::string>{"192.168.2.1", "192.168.1.100", "192.168.1.10",
                                        "192.168.1.9", "10.0.0.200"}));
}

TEST_F(ListSortTest, NamesSortInNaturalOrder) {
    // Digit runs compare by value, and the text decides only when the values tie: "Cam 07" and
    // "Cam 7" are both 7, then '0' sorts before '7'. The long runs exceed 64 bits, so converting
    // them to an integer would not do. The last expectation is computed at run time, so it follows
    // the locale in force.
    const std::array<CompareCase, 10> cases = {{
        {"digits by value", "Camera 2", "Camera 11", -1},
        {"same prefix, larger first", "Camera 11", "Camera 2", 1},
        {"leading zeros by value", "Cam 007", "Cam 8", -1},
        {"zeros alike fall back to the text", "Cam 07", "Cam 7", -1},
        {"equal", "Gate 3", "Gate 3", 0},
        {"text part first", "Door 9", "Gate 1", -1},
        {"a prefix comes first", "Gate", "Gate 2", -1},
        {"several runs", "Floor 2 Cam 10", "Floor 2 Cam 9", 1},
        {"long runs do not overflow", "N 99999999999999999999999", "N 100000000000000000000000",
         -1},
        {"digit against letter as texts", "1A", "A1", Sign(std::strcoll("1A", "A1"))},
    }};
    for (const auto& c : cases) {
        EXPECT_EQ(Sign(CompareNatural(c.a, c.b)), c.expected) << c.name;
        // Natural comparison must be antisymmetric, unlike the cell comparison, whose kind depends
        // on which text comes first.
        EXPECT_EQ(Sign(CompareNatural(c.b, c.a)), -c.expected) << c.name << " (swapped)";
    }
    const std::vector<std::string> names = {"Camera 11", "Camera 2", "Camera 1", "Lobby",
                                            "Camera 10"};
    // The third argument switches from cell comparison to natural order.
    EXPECT_EQ(
        Apply(names, SortedRowOrder(names, true, true)),
        (std::vector<std::string>{"Camera 1", "Camera 2", "Camera 10", "Camera 11", "Lobby"}));
    EXPECT_EQ(
        Apply(names, SortedRowOrder(names, false, true)),
        (std::vector<std::string>{"Lobby", "Camera 11", "Camera 10", "Camera 2", "Camera 1"}));
    // The ID column keeps its text order.
    const std::vector<std::string> ids = {"ROOF-9", "ROOF-10"};
    // Without the third argument these are plain texts, and '1' sorts before '9', so 10 comes
    // ahead of 9.
    EXPECT_EQ(Apply(ids, SortedRowOrder(ids, true)),
              (std::vector<std::string>{"ROOF-10", "ROOF-9"}));
}

TEST_F(ListSortTest, NumbersSortNumericallyAndEqualRowsKeepTheirOrder) {
    const std::vector<std::string> ports = {"80", "8080", "9", "80", "554"};
    // Rows 0 and 3 both hold "80" and stay in that order in both directions. Descending is
    // therefore not the ascending result reversed, which would give {1, 4, 3, 0, 2}.
    EXPECT_EQ(SortedRowOrder(ports, true), (std::vector<size_t>{2, 0, 3, 4, 1}));
    EXPECT_EQ(SortedRowOrder(ports, false), (std::vector<size_t>{1, 4, 0, 3, 2}));
}

TEST_F(ListSortTest, MixedColumnsGiveAPermutationWhateverTheComparisonSays) {
    // Mixed kinds make the comparison intransitive; the sort must still stay in bounds,
    // end, and return every row exactly once.
    const std::array<const char*, 8> pool = {"",    "7",          "10",   "1.2.3.4",
                                             "abc", "01-02-2003", "10.0", "-3"};
    // The fixed seed yields the same columns on each run, so a failure can be repeated.
    std::mt19937 random(42);
    for (size_t size : {0u, 1u, 2u, 3u, 17u, 64u, 257u}) {
        std::vector<std::string> texts;
        for (size_t i = 0; i < size; ++i) texts.emplace_back(pool[random() % pool.size()]);
        for (bool ascending : {true, false}) {
            std::vector<size_t> order = SortedRowOrder(texts, ascending);
            // Sorting the indexes themselves is well defined, and a permutation then reads 0, 1, 2
            // and so on. A repeated row shows up as a mismatch: {0, 2, 2} fails at i = 1.
            std::sort(order.begin(), order.end());
            for (size_t i = 0; i < size; ++i) ASSERT_EQ(order[i], i) << "size " << size;
        }
    }
}

TEST(HeaderSort, DirectionFlipsAtEveryClickWhateverTheColumn) {
    CHeaderSort sort;
    EXPECT_EQ(sort.OnHeaderClick(0), std::nullopt) << "sorting starts switched off";
    EXPECT_EQ(sort.SortColumn(), -1);
    sort.EnableSorting(true);
    // The click made while sorting was off used up no flip, otherwise this one would be
    // descending.
    EXPECT_EQ(sort.OnHeaderClick(0), std::optional<bool>(true)) << "first click ascending";
    EXPECT_EQ(sort.OnHeaderClick(0), std::optional<bool>(false)) << "second click reverses";
    EXPECT_EQ(sort.OnHeaderClick(3), std::optional<bool>(true))
        << "the direction is shared by all columns";
    EXPECT_EQ(sort.OnHeaderClick(3), std::optional<bool>(false));
    EXPECT_EQ(sort.OnHeaderClick(5), std::optional<bool>(true));
    EXPECT_EQ(sort.SortColumn(), 5);
    EXPECT_EQ(sort.OnHeaderClick(-1), std::nullopt) << "no column: nothing moves";
    EXPECT_EQ(sort.SortColumn(), -1);

    // A fresh object shows that the number of clicks decides, not the column: the click on 2 was
    // ascending, so the next one is descending even on 4.
    CHeaderSort other;
    other.EnableSorting(true);
    other.OnHeaderClick(2);
    EXPECT_EQ(other.OnHeaderClick(4), std::optional<bool>(false))
        << "another header after one click: descending";
}

}  // namespace
}  // namespace ui
