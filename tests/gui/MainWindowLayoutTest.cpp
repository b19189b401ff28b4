/*
 * Checks ComputeMainWindowLayout as a pure calculation, with no window opened: each test passes a
 * client size and a table of needed control sizes, then inspects the returned boxes, split line
 * and minimum client size. GtkLikeMetrics fills that table, and Problems turns bad placement into
 * readable strings that are compared with an empty list. The first test pins exact designed
 * pixels, while the other two check relations that must hold when sizes and text widths change.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "lorvex/ui/wx/MainWindowLayout.h"

namespace ui::wx {
namespace {

std::vector<int> PlacedControls(const MainWindowLayout& layout) {
    std::vector<int> ids;
    for (const auto& [id, box] : layout.boxes) ids.push_back(id);
    return ids;
}

// Problems a user would see: controls on top of each other or outside the client.
std::vector<std::string> Problems(const MainWindowLayout& layout, LayoutExtent client) {
    std::vector<std::string> problems;
    // The comparisons are strict, so boxes may share an edge: one whose Right() is 55 does not
    // overlap a neighbour starting at x 55.
    const auto overlap = [](const LayoutBox& a, const LayoutBox& b) {
        return a.x < b.Right() && b.x < a.Right() && a.y < b.Bottom() && b.y < a.Bottom();
    };
    for (auto a = layout.boxes.begin(); a != layout.boxes.end(); ++a) {
        const LayoutBox& box = a->second;
        // Reaching the far edge is allowed, since Right() may equal client.width. A box without a
        // positive width and height is reported under the same message, so a control squeezed to
        // nothing cannot pass.
        if (box.x < 0 || box.y < 0 || box.Right() > client.width || box.Bottom() > client.height ||
            box.width <= 0 || box.height <= 0)
            problems.push_back(std::to_string(a->first) + " is outside the client");
        // Starting after a tests each pair once and never compares a box with itself.
        for (auto b = std::next(a); b != layout.boxes.end(); ++b)
            if (overlap(box, b->second))
                problems.push_back(std::to_string(a->first) + " overlaps " +
                                   std::to_string(b->first));
    }
    return problems;
}

// Roughly what GTK asks for in English: edits and buttons 34 high, texts 17 high.
MainWindowMetrics GtkLikeMetrics(int text_width) {
    MainWindowMetrics metrics;
    for (const int id : kTopRowControls) metrics.needed[id] = {text_width, 34};
    // An id of 0 marks an empty cell in a column, so it gets no entry in the table.
    for (const PanelColumn& column : kPanelColumns)
        for (const int id : column.rows)
            if (id != 0) metrics.needed[id] = {text_width, 34};
    metrics.needed[kOsdTextEdit] = {0, 34};
    return metrics;
}

TEST(MainWindowLayout, DesignedPlacesWhenEveryTextFits) {
    const MainWindowMetrics tiny;  // every control fits its designed size
    const MainWindowLayout layout = ComputeMainWindowLayout({1400, 900}, tiny);
    // Panel columns at x0 = 10 plus the designed offsets, with the designed widths.
    struct Case {
        int id;
        int x;
        int width;
    };
    const std::array<Case, 8> cases = {{
        {1050, 10, 45},
        {1128, 65, 90},
        {1131, 165, 40},
        {1132, 305, 30},
        {1138, 415, 150},
        {1145, 595, 50},
        {1151, 715, 40},
        {1142, 865, 80},
    }};
    for (const Case& c : cases) {
        EXPECT_EQ(layout.boxes.at(c.id).x, c.x) << c.id;
        EXPECT_EQ(layout.boxes.at(c.id).width, c.width) << c.id;
    }
    EXPECT_EQ(layout.boxes.at(kOsdTextEdit).width, 160) << "1149 spans the position columns";
    // The three panel rows 20 high at S+10, S+35 and S+60.
    EXPECT_EQ(layout.split, 900 - 450 + 100);
    // With a height of 900 the split is 550, so the rows start at 560, 585 and 610. The last one
    // ends at 630, which leaves 10 pixels before the log at 640.
    EXPECT_EQ(layout.boxes.at(1050).y, layout.split + 10);
    EXPECT_EQ(layout.boxes.at(1051).y, layout.split + 35);
    EXPECT_EQ(layout.boxes.at(1135).y, layout.split + 60);
    EXPECT_EQ(layout.boxes.at(dlg102::kLogList).y, layout.split + 90);
}

// text_width becomes the needed width of the top row and panel controls; name only labels
// failures.
struct SizeCase {
    const char* name;
    LayoutExtent client;
    int text_width;
};

TEST(MainWindowLayout, ListsAroundTheSplitLineAndNothingOverlapsAtAnySize) {
    const std::array<SizeCase, 5> cases = {{
        {"designed", {1427, 900}, 40},
        {"large", {1920, 1100}, 40},
        {"long texts", {1600, 800}, 120},
        {"odd height", {1300, 777}, 60},
        {"smaller than the minimum", {300, 200}, 60},
    }};
    for (const SizeCase& c : cases) {
        const MainWindowMetrics metrics = GtkLikeMetrics(c.text_width);
        const MainWindowLayout layout = ComputeMainWindowLayout(c.client, metrics);
        // A client below min_client is expected to be laid out at the minimum instead, so each
        // dimension is measured against the larger of the two.
        const LayoutExtent used{std::max(c.client.width, layout.min_client.width),
                                std::max(c.client.height, layout.min_client.height)};
        EXPECT_EQ(Problems(layout, used), std::vector<std::string>{}) << c.name;
        // Subtracting the half matters for odd heights: 777 / 2 is 388, so the split is 389 + 100
        // = 489, where 777 / 2 + 100 would give 488.
        EXPECT_EQ(layout.split, used.height - used.height / 2 + 100) << c.name;

        const LayoutBox list = layout.boxes.at(dlg102::kDeviceList);
        EXPECT_EQ(list.y, layout.top_area_bottom) << c.name;
        EXPECT_EQ(list.Bottom(), layout.split - 2) << c.name;
        EXPECT_EQ(list.width, used.width) << c.name;
        EXPECT_GE(list.height, kMinDeviceListHeight) << c.name;
        const LayoutBox log = layout.boxes.at(dlg102::kLogList);
        EXPECT_EQ(log.Bottom(), used.height) << c.name;
        EXPECT_GE(log.height, kMinLogListHeight) << c.name;
        // The top row stays above the list, the panel between the lists.
        for (const int id : kTopRowControls)
            EXPECT_LE(layout.boxes.at(id).Bottom(), list.y) << c.name << " " << id;
        for (const PanelColumn& column : kPanelColumns) {
            for (size_t r = 0; r < 3; ++r) {
                // Empty cells have no box, and at(0) would throw.
                if (column.rows[r] == 0) continue;
                const LayoutBox box = layout.boxes.at(column.rows[r]);
                EXPECT_GT(box.y, list.Bottom()) << c.name << " " << column.rows[r];
                EXPECT_LE(box.Bottom(), log.y) << c.name << " " << column.rows[r];
            }
        }
        // Rows keep their order: each row's controls lie below the row before.
        EXPECT_LT(layout.boxes.at(1050).Bottom(), layout.boxes.at(1051).y + 1) << c.name;
        // In whole pixels, Bottom() < y + 1 means Bottom() <= y, so rows may touch but not
        // overlap.
        EXPECT_LT(layout.boxes.at(1051).Bottom(), layout.boxes.at(1135).y + 1) << c.name;
    }
}

TEST(MainWindowLayout, LongTextsWidenTheirColumnAndTheGapsShrinkBeforeAnythingIsCut) {
    MainWindowMetrics metrics = GtkLikeMetrics(40);
    // Only the third-row control asks for 90; 1050 in the same column still asks for 40, so its
    // width below shows that the widest need decides for the column.
    metrics.needed[1135] = {90, 17};  // "Ağ Geçidi" needs more than the designed 45
    const MainWindowLayout wide = ComputeMainWindowLayout({1600, 900}, metrics);
    EXPECT_EQ(wide.boxes.at(1050).width, 90) << "the whole column widens";
    EXPECT_EQ(wide.boxes.at(1128).x, wide.boxes.at(1050).Right() + 10) << "with its designed gap";

    // At the narrowest width the row still fits, with smaller gaps.
    const LayoutExtent narrow{wide.min_client.width, 900};
    // Feeding the reported minimum width back in proves that it is really enough for these texts.
    const MainWindowLayout tight = ComputeMainWindowLayout(narrow, metrics);
    EXPECT_EQ(Problems(tight, narrow), std::vector<std::string>{});
    EXPECT_LE(tight.boxes.at(1150).Right(), narrow.width);
    EXPECT_LT(tight.boxes.at(1128).x - tight.boxes.at(1050).Right(), 10);
    EXPECT_EQ(tight.boxes.at(1050).width, 90);
    // Equal counts show that the narrow layout did not gain its room by dropping a control.
    EXPECT_EQ(PlacedControls(tight).size(), PlacedControls(wide).size());
}

}  // namespace
}  // namespace ui::wx
