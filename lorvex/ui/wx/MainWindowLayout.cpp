/*
 * Computes a box for each control from the client size and the measured control sizes. Row heights
 * and item widths are settled first, then the smallest client that holds them, and last the boxes
 * for the larger of that minimum and the real client. PlaceRow does the horizontal work for both
 * the top row and the panel, and it is called twice for each: once with no room to find the
 * tightest width, once with the real width. Vertical positions hang on the split line, so the same
 * two lambdas serve the minimum search and the final placement.
 */
#include "lorvex/ui/wx/MainWindowLayout.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace ui::wx {
namespace {

// The top row's template rectangles in dialog units (left, width), in kTopRowControls order.
struct DesignedSpan {
    int left;
    int width;
};
constexpr std::array<DesignedSpan, kTopRowControls.size()> kTopRowDesign = {{
    {7, 26},
    {45, 55},
    {112, 35},
    {159, 55},
    {226, 64},
    {303, 18},
    {324, 58},
    {391, 63},
    {459, 88},
    {549, 40},
    {598, 37},
}};

constexpr int kTopMarginPx = 4;
constexpr int kMinGapPx = 4;
constexpr int kPanelLeftPx = 10;
constexpr int kPanelRowGapPx = 5;  // rows 20 high at S+10, S+35, S+60
constexpr int kRightMarginPx = 10;

// Rounds to the nearest pixel, halves away from zero: 7 units at 1.5 are 10.5 and become 11.
int Px(double units, double per_unit) {
    return static_cast<int>(std::lround(units * per_unit));
}

// A control without an entry yields 0 by 0, which loses every std::max against a designed size.
// For heights, 0 later means to fill the row.
LayoutExtent Needed(const MainWindowMetrics& metrics, int id) {
    const auto found = metrics.needed.find(id);
    return found == metrics.needed.end() ? LayoutExtent{} : found->second;
}

// Places items left to right: each at least at its designed left edge and its designed gap
// after the one before, while that fits in `width`; with less room the gaps shrink evenly,
// down to kMinGapPx, and the designed left edges give way.
struct RowItem {
    int designed_left = 0;
    int designed_gap = 0;  // to the item before (for the first: from the row's start)
    int width = 0;
};
// Two items 50 wide with designed lefts 10 and 80 and gaps 10 and 20 end at 130. In a width of 115
// the second pass applies: 115 - 100 leaves 15 for 30 of gaps, a share of 0.5, so the gaps become
// 5 and 10, the lefts 5 and 65, and the row ends at exactly 115.
std::vector<int> PlaceRow(const std::vector<RowItem>& items, int start, int width) {
    std::vector<int> lefts(items.size());
    int right = start;
    for (size_t i = 0; i < items.size(); ++i) {
        lefts[i] = std::max(items[i].designed_left, right + items[i].designed_gap);
        right = lefts[i] + items[i].width;
    }
    if (right <= width || items.empty()) return lefts;
    int widths = 0;
    int gaps = 0;
    for (const RowItem& item : items) {
        widths += item.width;
        gaps += item.designed_gap;
    }
    const double share =
        gaps > 0 ? std::clamp(static_cast<double>(width - start - widths) / gaps, 0.0, 1.0) : 0.0;
    right = start;
    for (size_t i = 0; i < items.size(); ++i) {
        // Cutting off the fraction keeps the gaps from adding up to more than the free space. The
        // floor of kMinGapPx can still push the row past the width; the minimum client width is
        // there to prevent that.
        const int gap = std::max(kMinGapPx, static_cast<int>(items[i].designed_gap * share));
        lefts[i] = right + gap;
        right = lefts[i] + items[i].width;
    }
    return lefts;
}

int RowRight(const std::vector<RowItem>& items, const std::vector<int>& lefts) {
    return items.empty() ? 0 : lefts.back() + items.back().width;
}

}  // namespace

MainWindowLayout ComputeMainWindowLayout(LayoutExtent client, const MainWindowMetrics& metrics) {
    MainWindowLayout layout;

    // Top row.
    int row_height = Px(14, metrics.dlu_y);
    for (const int id : kTopRowControls)
        row_height = std::max(row_height, Needed(metrics, id).height);
    std::vector<RowItem> top(kTopRowControls.size());
    for (size_t i = 0; i < kTopRowControls.size(); ++i) {
        const DesignedSpan& d = kTopRowDesign[i];
        // The gap is the space between designed rectangles. Between the items at 459 and 549 it is
        // 549 - 459 - 88 = 2 units, or 3 pixels at 1.5, which the next statement raises to
        // kMinGapPx.
        const int gap_units =
            i == 0 ? d.left : d.left - kTopRowDesign[i - 1].left - kTopRowDesign[i - 1].width;
        top[i] = {Px(d.left, metrics.dlu_x), std::max(kMinGapPx, Px(gap_units, metrics.dlu_x)),
                  std::max(Px(d.width, metrics.dlu_x), Needed(metrics, kTopRowControls[i]).width)};
    }
    layout.top_area_bottom = kTopMarginPx + row_height + kTopMarginPx;

    // Panel columns, widened to their widest control; the OSD text spans the three position
    // columns, which make room for it when it needs more.
    int panel_row_height = 20;
    for (const PanelColumn& column : kPanelColumns)
        for (const int id : column.rows)
            if (id != 0) panel_row_height = std::max(panel_row_height, Needed(metrics, id).height);
    panel_row_height = std::max(panel_row_height, Needed(metrics, kOsdTextEdit).height);
    std::vector<RowItem> panel(kPanelColumns.size());
    for (size_t c = 0; c < kPanelColumns.size(); ++c) {
        const PanelColumn& design = kPanelColumns[c];
        int width = design.designed_width_px;
        for (const int id : design.rows)
            if (id != 0) width = std::max(width, Needed(metrics, id).width);
        const int gap = c == 0
                            ? kPanelLeftPx
                            : design.designed_offset_px - kPanelColumns[c - 1].designed_offset_px -
                                  kPanelColumns[c - 1].designed_width_px;
        panel[c] = {kPanelLeftPx + design.designed_offset_px, gap, width};
    }
    {
        // By design the three columns and their gaps span 50 + 10 + 50 + 10 + 40 = 160, just the
        // minimum of the OSD edit. If the edit needs 200, the missing 40 go to the last column,
        // which leaves the lefts of the first two unchanged.
        int span = 0;
        for (size_t c = kOsdTextFirstColumn; c <= kOsdTextLastColumn; ++c)
            span += panel[c].width + (c == kOsdTextFirstColumn ? 0 : panel[c].designed_gap);
        const int osd = std::max(160, Needed(metrics, kOsdTextEdit).width);
        if (span < osd) panel[kOsdTextLastColumn].width += osd - span;
    }
    const int panel_height = 3 * panel_row_height + 2 * kPanelRowGapPx;

    // The narrowest client keeps the smallest gaps; a wider one gets the designed ones.
    const int tight_top = RowRight(top, PlaceRow(top, 0, 0));
    const int tight_panel = RowRight(panel, PlaceRow(panel, 0, 0));
    const auto split_of = [](int height) { return height - height / 2 + 100; };
    const auto log_top_of = [&](int split) { return split + 10 + panel_height + 10; };
    int min_height = layout.top_area_bottom;
    // Raises the height pixel by pixel until both lists have their minimum. With default metrics
    // and no measured sizes the panel is 70 high and the result is 540: the split is at 370, the
    // log starts at 460 and keeps 80. At 539 the split is still 370 and the log would have 79.
    while (split_of(min_height) - 2 - layout.top_area_bottom < kMinDeviceListHeight ||
           min_height - log_top_of(split_of(min_height)) < kMinLogListHeight)
        ++min_height;
    layout.min_client = {std::max(tight_top, tight_panel) + kRightMarginPx, min_height};
    // A client below the minimum is laid out at the minimum size, so boxes then reach beyond its
    // edges instead of shrinking or overlapping.
    const LayoutExtent used{std::max(client.width, layout.min_client.width),
                            std::max(client.height, layout.min_client.height)};

    const std::vector<int> top_lefts = PlaceRow(top, 0, used.width - kRightMarginPx);
    for (size_t i = 0; i < top.size(); ++i) {
        const LayoutExtent need = Needed(metrics, kTopRowControls[i]);
        // A control with a measured height keeps it and is centred: 17 high in a row of 23 it
        // starts 3 pixels below the row's top. Without one it fills the row.
        const int height = need.height > 0 ? need.height : row_height;
        layout.boxes[kTopRowControls[i]] = {top_lefts[i], kTopMarginPx + (row_height - height) / 2,
                                            top[i].width, height};
    }

    layout.split = split_of(used.height);
    const std::vector<int> lefts = PlaceRow(panel, 0, used.width - kRightMarginPx);
    const auto row_top = [&](size_t r) {
        return layout.split + 10 + static_cast<int>(r) * (panel_row_height + kPanelRowGapPx);
    };
    for (size_t c = 0; c < kPanelColumns.size(); ++c) {
        for (size_t r = 0; r < 3; ++r) {
            const int id = kPanelColumns[c].rows[r];
            if (id == 0) continue;
            const LayoutExtent need = Needed(metrics, id);
            const int height = need.height > 0 ? need.height : panel_row_height;
            layout.boxes[id] = {lefts[c], row_top(r) + (panel_row_height - height) / 2,
                                panel[c].width, height};
        }
    }
    const LayoutExtent osd = Needed(metrics, kOsdTextEdit);
    const int osd_height = osd.height > 0 ? osd.height : panel_row_height;
    const int osd_left = lefts[kOsdTextFirstColumn];
    // Runs from the left of the first OSD column to the right edge of the last. Those columns have
    // 0 in their first row, so nothing else is placed there.
    layout.boxes[kOsdTextEdit] = {
        osd_left, row_top(0) + (panel_row_height - osd_height) / 2,
        lefts[kOsdTextLastColumn] + panel[kOsdTextLastColumn].width - osd_left, osd_height};

    layout.boxes[dlg102::kDeviceList] = {0, layout.top_area_bottom, used.width,
                                         layout.split - 2 - layout.top_area_bottom};
    // The log list takes what remains below the panel, down to the bottom of the used height.
    const int log_top = log_top_of(layout.split);
    layout.boxes[dlg102::kLogList] = {0, log_top, used.width, used.height - log_top};
    return layout;
}

}  // namespace ui::wx
