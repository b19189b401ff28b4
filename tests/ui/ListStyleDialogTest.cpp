/*
 * Checks the column chooser from opening to OK, without a window. Opening turns the visible
 * columns into box states, BoxRectangle places the boxes on a grid, and Accept merges the user's
 * edits with the columns given at construction. Box ids and column indexes are separate
 * numberings, and the tests use both.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "lorvex/ui/ListStyleDialog.h"

namespace ui {
namespace {

// Fills every flag explicitly, so a test never depends on what a fresh ColumnFlags holds.
ColumnFlags AllHidden() {
    ColumnFlags flags;
    flags.fill(false);
    return flags;
}

ColumnFlags AllShown() {
    ColumnFlags flags;
    flags.fill(true);
    return flags;
}

TEST(ListStyleDialog, OpeningShowsTwentyFourBoxesAndHidesFour) {
    ColumnFlags visible = AllShown();
    const ListStyleDialog dialog(visible);
    std::vector<int> shown;
    std::map<int, StyleBoxState> by_id;
    for (const StyleBoxState& box : dialog.Opening()) {
        by_id[box.box_id] = box;
        if (box.shown) shown.push_back(box.column);
    }
    // Compares the order of the boxes as well as the set, since the columns are collected as
    // Opening lists them.
    EXPECT_EQ(shown, (std::vector<int>{1,  2,  3,  4,  6,  7,  8,  9,  10, 11, 12, 13,
                                       14, 15, 16, 17, 19, 22, 23, 24, 25, 26, 28, 29}));
    for (int id : {1112, 1113, 1118}) {
        EXPECT_FALSE(by_id[id].shown) << id;
        EXPECT_FALSE(by_id[id].checked) << id << " is cleared on opening";
    }
    EXPECT_FALSE(by_id[1111].shown);
    EXPECT_TRUE(by_id[1111].checked) << "1111 is hidden but keeps its value";
    for (int id : {1078, 1098, 1102, 1103, 1104, 1121}) EXPECT_FALSE(by_id[id].enabled) << id;
    EXPECT_TRUE(by_id[1079].enabled);
}

TEST(ListStyleDialog, BoxesFillColumnsOfTen) {
    struct Case {
        int n;
        BoxRect expected;
    };
    // Boxes run down first, then across: x = 20 + 130 * (n / 10) and y = 20 + 25 * (n % 10). Box
    // 23 lands at 20 + 260 = 280 and 20 + 75 = 95.
    const std::array<Case, 5> cases = {{
        {0, {20, 20, 120, 15}},
        {9, {20, 245, 120, 15}},
        {10, {150, 20, 120, 15}},
        {23, {280, 95, 120, 15}},
        {13, {150, 95, 120, 15}},
    }};
    for (const auto& c : cases)
        EXPECT_EQ(ListStyleDialog::BoxRectangle(c.n), c.expected) << "box " << c.n;

    // Here the steps are 150 across and 30 down, so box 12 is at x = 20 + 150 and y = 20 + 2 * 30.
    const StyleGridMetrics gtk{20, 150, 30, 140, 24, 10};
    EXPECT_EQ(ListStyleDialog::BoxRectangle(12, gtk), (BoxRect{170, 80, 140, 24}))
        << "same grid with more room";
}

TEST(ListStyleDialog, OkReadsTheBoxesAndForcesTheBasicColumns) {
    // First start: nothing but WiFi IP and P2P shown.
    ColumnFlags visible = AllHidden();
    visible[kColumnWifiIp] = true;
    visible[kColumnP2p] = true;
    visible[18] = true;  // hidden box 1111 keeps this
    visible[27] = true;  // box 1118 is cleared, so PTZ goes away
    const ListStyleDialog dialog(visible);
    // The edit for 1111 has no effect: its box is hidden, and column 18 is still in the result.
    const ColumnFlags flags =
        dialog.Accept({{1079, true}, {1105, true}, {1078, false}, {1111, false}});
    std::set<int> shown;
    // Walks all the columns, so one that is shown unexpectedly fails the test too.
    for (int k = 0; k < kDeviceColumnCount; ++k) {
        if (flags[static_cast<size_t>(k)]) shown.insert(k);
    }
    EXPECT_EQ(shown, (std::set<int>{0, 1, 2, 4, 9, 10, 11, 12, 18, 24}));
}

TEST(ListStyleDialog, OkNeverShowsSolutionOrTheLcdColumns) {
    const ListStyleDialog dialog(AllShown());
    // No edits at all: whatever is missing from the result was removed by the dialog itself.
    const ColumnFlags flags = dialog.Accept({});
    for (int k : {5, 20, 21, 27}) EXPECT_FALSE(flags[static_cast<size_t>(k)]) << k;
    EXPECT_TRUE(flags[23]) << "an untouched box keeps its column";
}

}  // namespace
}  // namespace ui
