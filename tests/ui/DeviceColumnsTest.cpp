/*
 * Checks how visibility flags become column positions in the device list. Shown columns are
 * numbered from 0 in a fixed insertion order and hidden ones get -1, after two functions have
 * forced certain columns to be visible. Titles are looked up by column number, in the message
 * table's current language where they are messages.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "lorvex/i18n/MessageTable.h"
#include "lorvex/ui/DeviceColumns.h"

namespace ui {
namespace {

TEST(DeviceColumns, InsertionOrderNamesEveryColumnOnce) {
    // After sorting, place k must hold k, which fails for a missing, doubled or out-of-range
    // column.
    std::array<int, kDeviceColumnCount> sorted = kColumnInsertionOrder;
    std::sort(sorted.begin(), sorted.end());
    for (int k = 0; k < kDeviceColumnCount; ++k) EXPECT_EQ(sorted[static_cast<size_t>(k)], k);
}

TEST(DeviceColumns, PositionsFollowTheInsertionOrderOfTheShownColumns) {
    ColumnFlags visible;
    visible.fill(false);
    ForceStartupVisibility(visible);  // a first start without settings
    ColumnPositions positions = ComputeColumnPositions(visible);
    EXPECT_EQ(positions[kColumnP2p], 0);
    EXPECT_EQ(positions[kColumnWifiIp], 1);
    EXPECT_EQ(positions[kColumnIp], -1);

    ForceStyleDialogVisibility(visible);
    // Five more columns are shown now, so P2P moves from position 0 to 4.
    positions = ComputeColumnPositions(visible);
    const std::array<std::pair<int, int>, 7> expected = {{{kColumnIp, 0},
                                                          {kColumnId, 1},
                                                          {kColumnPlatform, 2},
                                                          {kColumnChannel, 3},
                                                          {kColumnP2p, 4},
                                                          {kColumnWifiIp, 5},
                                                          {kColumnStatus, 6}}};
    for (auto [column, position] : expected)
        EXPECT_EQ(positions[static_cast<size_t>(column)], position) << column;
    EXPECT_EQ(positions[kColumnSolution], -1);
}

TEST(DeviceColumns, TitlesAreLiteralsOrMessages) {
    i18n::Messages().SetLanguageIndex(i18n::kLangEnglish);
    EXPECT_EQ(DeviceColumnTitle(kColumnIp), "IP");
    EXPECT_EQ(DeviceColumnTitle(kColumnStatus), "Status");
    EXPECT_EQ(DeviceColumnTitle(kColumnChannel), "Channel");
    EXPECT_EQ(DeviceColumnTitle(29), "N/P");
    // 30 lies just past the last titled column and gives an empty text instead of failing.
    EXPECT_EQ(DeviceColumnTitle(30), "");
}

}  // namespace
}  // namespace ui
