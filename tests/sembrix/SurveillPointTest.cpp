// The surveillance point without a device: the motion-detection grid editor, the path
// helper, the stored settings, and what every operation answers while there is no player.

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "sembrix/SurveillPoint.h"
#include "tests/support/Sandbox.h"

namespace {

class TestPoint : public CSurveillPoint {
public:
    using CSurveillPoint::GetChannelName;
};

struct Cell {
    int row;
    int column;
};

std::string GridOf(CSurveillPoint& point) {
    std::string grid(CSurveillPoint::kMDGridBytes, '\x7f');
    EXPECT_EQ(point.GetMDGridData(grid.data(), CSurveillPoint::kMDGridBytes), 1);
    return grid;
}

std::string GridWith(const std::vector<Cell>& cells) {
    std::string grid(CSurveillPoint::kMDGridBytes, '\0');
    for (const Cell& c : cells) grid[static_cast<size_t>(c.row * 22 + c.column)] = 1;
    return grid;
}

std::vector<Cell> Block(int row0, int column0, int rows, int columns) {
    std::vector<Cell> cells;
    for (int r = row0; r < row0 + rows; ++r) {
        for (int c = column0; c < column0 + columns; ++c) cells.push_back({r, c});
    }
    return cells;
}

TEST(SurveillPointMotionGrid, RegionsMarkTheCellsTheyCoverByMoreThanEightPixelsEachWay) {
    struct Case {
        const char* name;
        std::vector<VIDEO_WND_REGION_T> regions;
        std::vector<Cell> cells;
    };
    const std::vector<Case> cases = {
        {"one cell exactly", {{0, 0, 16, 16, 352, 288, 0}}, {{0, 0}}},
        {"8 pixels into four cells is not enough", {{8, 8, 16, 16, 352, 288, 0}}, {}},
        {"9 pixels into four cells marks them", {{7, 7, 18, 18, 352, 288, 0}}, Block(0, 0, 2, 2)},
        {"window twice the reference", {{32, 32, 32, 32, 704, 576, 0}}, {{1, 1}}},
        {"last cell", {{336, 272, 16, 16, 352, 288, 0}}, {{17, 21}}},
        {"whole window", {{0, 0, 640, 480, 640, 480, 0}}, Block(0, 0, 18, 22)},
        {"two regions together",
         {{0, 0, 32, 16, 352, 288, 0}, {320, 256, 32, 32, 352, 288, 0}},
         {{0, 0}, {0, 1}, {16, 20}, {16, 21}, {17, 20}, {17, 21}}},
        {"reaching past the frame", {{340, 0, 100, 16, 352, 288, 0}}, {{0, 21}}},
    };
    for (const Case& c : cases) {
        CSurveillPoint point;
        for (VIDEO_WND_REGION_T region : c.regions)
            EXPECT_EQ(point.AddMDRegion(region), 1) << c.name;
        EXPECT_EQ(GridOf(point), GridWith(c.cells)) << c.name;
        // The text form: each row's digits and a comma.
        const std::string grid = GridWith(c.cells);
        std::string text;
        for (size_t r = 0; r < 18; ++r) {
            for (size_t col = 0; col < 22; ++col)
                text += static_cast<char>('0' + grid[r * 22 + col]);
            text += ',';
        }
        EXPECT_EQ(point.GetMDDescString().Str(), text) << c.name;
        EXPECT_EQ(point.GetMDDescString().GetLength(), 414) << c.name;
        point.ClearMDAreas();
        EXPECT_EQ(GridOf(point), GridWith({})) << c.name;
    }
}

TEST(SurveillPointMotionGrid, ARegionOfAZeroSizedWindowIsRefused) {
    for (VIDEO_WND_REGION_T region : std::array<VIDEO_WND_REGION_T, 3>{
             {{0, 0, 100, 100, 0, 288, 0}, {0, 0, 100, 100, 352, 0, 0}, {0, 0, 1, 1, 0, 0, 0}}}) {
        CSurveillPoint point;
        EXPECT_EQ(point.AddMDRegion(region), 0);
        EXPECT_EQ(GridOf(point), GridWith({}));
    }
}

TEST(SurveillPointMotionGrid, GridDataCopiesOnlySizesFromZeroTo396) {
    CSurveillPoint point;
    VIDEO_WND_REGION_T all{0, 0, 352, 288, 352, 288, 0};
    point.AddMDRegion(all);
    struct Case {
        int size;
        int result;
        int copied;
    };
    for (const Case c : std::array<Case, 6>{
             {{-1, 0, 0}, {0, 1, 0}, {10, 1, 10}, {395, 1, 395}, {396, 1, 396}, {397, 0, 0}}}) {
        std::string out(400, 'x');
        EXPECT_EQ(point.GetMDGridData(out.data(), c.size), c.result) << c.size;
        EXPECT_EQ(out.substr(0, static_cast<size_t>(c.copied)),
                  std::string(static_cast<size_t>(c.copied), '\1'))
            << c.size;
        EXPECT_EQ(out.substr(static_cast<size_t>(c.copied)),
                  std::string(400 - static_cast<size_t>(c.copied), 'x'))
            << c.size;
    }
    EXPECT_EQ(point.GetMDGridData(nullptr, 396), 0);
}

TEST(SurveillPoint, FilePathIsTheTextBeforeTheLastSeparatorWithDoubledOnesMadeSingle) {
    struct Case {
        const char* path;
        const char* folder;
    };
    for (const Case c : std::array<Case, 7>{{{"C:\\\\rec\\\\cam\\\\a.mp4", "C:\\rec\\cam\\"},
                                             {"C:\\rec\\a.mp4", "C:\\rec"},
                                             {"/rec//cam/a.mp4", "/rec/cam"},
                                             {"/a.mp4", ""},
                                             {"a.mp4", ""},
                                             {"", ""},
                                             {"rec\\", "rec"}}}) {
        CSurveillPoint point;
        EXPECT_EQ(point.GetFilePath(c.path).Str(), c.folder) << c.path;
    }
}

TEST(SurveillPoint, ChannelNameIsStoredLowerCased) {
    TestPoint point;
    point.SetChannel("Stream1-HD");
    EXPECT_EQ(point.GetChannelName().Str(), "stream1-hd");
    point.SetChannel(nullptr);
    EXPECT_EQ(point.GetChannelName().Str(), "");
}

TEST(SurveillPoint, SettingsAreStoredAndANullDeviceInfoChangesNothing) {
    CSurveillPoint point;
    surveillpoint_info_t info{};
    std::strcpy(info.szAddress, "192.168.1.20");
    info.nPort = 554;
    point.SetDeviceInfo(&info);
    point.SetDeviceInfo(nullptr);
    EXPECT_STREQ(point.GetDeviceInfo().szAddress, "192.168.1.20");
    EXPECT_EQ(point.GetDeviceInfo().nPort, 554);

    EXPECT_EQ(point.GetMaxReconnect(), 3);
    point.SetMaxReconnect(0);
    EXPECT_EQ(point.GetMaxReconnect(), 0);

    platform::PostTarget* window = reinterpret_cast<platform::PostTarget*>(0x1000);
    point.SetVideoWndHandle(window);
    point.SetVideoWndHandle(nullptr);
    EXPECT_EQ(point.GetVideoWndHandle(), window);

    EXPECT_EQ(point.IsRealTimeMode(), 1);
    const QX_PLAYER_ATTR attr{0, 0, 1};
    EXPECT_EQ(point.SetPlayerAttr(&attr), 0);  // stored, but no player to take it
    EXPECT_EQ(point.IsRealTimeMode(), 0);
    EXPECT_EQ(point.SetPlayerAttr(nullptr), 0);
}

TEST(SurveillPoint, WithoutPlayerOperationsAnswerEmptyAndChangeNothing) {
    testsupport::Sandbox sandbox;
    CSurveillPoint point;
    EXPECT_EQ(point.GetRealPlayer(), nullptr);
    EXPECT_EQ(point.GetStreamInfo(), nullptr);
    EXPECT_EQ(point.GetChannelIndex("main"), -1);
    EXPECT_EQ(point.GetChannel().Str(), "");
    EXPECT_EQ(point.GetChannel(0).Str(), "");
    EXPECT_EQ(point.GetCurChannel().Str(), "");
    EXPECT_EQ(point.GetChannelCount(), 0);
    EXPECT_EQ(point.GetCurChannelIndex(), 0);
    EXPECT_EQ(point.GetDevHandle(), QX_INVALID_HANDLE);
    EXPECT_EQ(point.IsPlay(), 0);
    EXPECT_EQ(point.IsStreaming(), 0);
    EXPECT_EQ(point.CallPreset(1), 0);
    EXPECT_EQ(point.DealPtz(0x40000001, 20, 1), 0);
    EXPECT_EQ(point.StartTalk(1), 0);
    EXPECT_EQ(point.IsTalk(), 0);
    EXPECT_EQ(point.SetAudioRender(1), 0);
    EXPECT_EQ(point.IsAudioOut(), 0);
    VIDEO_WND_REGION_T region{0, 0, 10, 10, 100, 100, 1};
    EXPECT_EQ(point.AreaZoom(region), 0);
    EXPECT_EQ(point._3DPositioning(region), 0);
    VIDEO_WND_LBUTTON_DBL_CLK_POINT_T click{5, 5, 100, 100};
    EXPECT_EQ(point._3DPositioning(click), 0);
    QX_COLOR_INFO_S color{};
    EXPECT_EQ(point.GetImageParam(color), 0);
    EXPECT_EQ(point.TimeSync(), 0);
    const CString root = (sandbox / "rec").string();
    EXPECT_EQ(point.StartManualRecord(root, RECORD_MANUAL), 0);
    EXPECT_EQ(point.SnapPicInPath(root), 0);
    EXPECT_EQ(point.StartRecord(root + "/a.mp4"), 0);
    point.CheckRecord(1, 1, 1);
    EXPECT_EQ(point.IsRecording(), 0);
    EXPECT_FALSE(std::filesystem::exists(sandbox / "rec"));
    EXPECT_EQ(point.SetPreRecord(1, 5), 0);
    point.Clear();  // no thread, no player: nothing to wait for
}

}  // namespace
