#pragma once
// Where the controls of the main window (dialog 102) go, worked out from the client size and
// what each control needs to show its text: the designed arrangement (a top row of login,
// count, selection and refresh controls; the device list down to the split line
// S = bottom - height / 2 + 100; three panel rows below it; the log list to the bottom),
// with every designed width and gap kept as a minimum and widened where the toolkit's
// metrics or a language's texts need more room. No toolkit here, so it is tested as plain
// arithmetic.

#include <array>
#include <map>

namespace ui::wx {

struct LayoutBox {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    int Right() const { return x + width; }
    int Bottom() const { return y + height; }
    friend bool operator==(const LayoutBox&, const LayoutBox&) = default;
};

struct LayoutExtent {
    int width = 0;
    int height = 0;
};

// Control ids of dialog 102.
namespace dlg102 {
constexpr int kDeviceList = 1000;
constexpr int kLogList = 1002;
}  // namespace dlg102

// The top row, left to right: labels 1045 and 1046 with the login edits 1003 and 1004, the
// device count (label 1001, number 1086), Select All 1082, Select Invert 1087, auto refresh
// 1090 with its interval 1083 and label 1084.
constexpr std::array<int, 11> kTopRowControls = {1045, 1003, 1046, 1004, 1001, 1086,
                                                 1082, 1087, 1090, 1083, 1084};

// The panel's controls by column; 0 where a column has nothing in that row. Edit 1149 spans
// the three columns of the OSD position controls in the first row.
struct PanelColumn {
    int designed_offset_px;  // from the panel's left edge x0
    int designed_width_px;
    std::array<int, 3> rows;
};
constexpr int kOsdTextEdit = 1149;
constexpr int kOsdTextFirstColumn = 7;
constexpr int kOsdTextLastColumn = 9;
constexpr std::array<PanelColumn, 12> kPanelColumns = {{
    {0, 45, {1050, 1051, 1135}},
    {55, 90, {1128, 1129, 1130}},
    {155, 40, {1131, 0, 0}},
    {215, 70, {1136, 1137, 0}},
    {295, 30, {1132, 1133, 0}},
    {335, 40, {1134, 0, 0}},
    {405, 150, {1138, 1139, 1140}},
    {585, 50, {0, 1145, 1146}},
    {645, 50, {0, 1147, 1148}},
    {705, 40, {0, 1151, 0}},
    {765, 80, {1141, 1143, 0}},
    {855, 80, {1142, 1144, 1150}},
}};

struct MainWindowMetrics {
    // Pixels per dialog unit, across and down (the top row is designed in dialog units).
    double dlu_x = 1.5;
    double dlu_y = 1.625;
    // The smallest size in which each control shows its text, by control id. A control
    // without an entry gets its designed size.
    std::map<int, LayoutExtent> needed;
};

struct MainWindowLayout {
    std::map<int, LayoutBox> boxes;  // every control of the table above, 1000 and 1002
    int split = 0;                   // S
    int top_area_bottom = 0;         // where the device list starts
    LayoutExtent min_client;         // below this something would be cut
};

constexpr int kMinDeviceListHeight = 100;
constexpr int kMinLogListHeight = 80;

MainWindowLayout ComputeMainWindowLayout(LayoutExtent client, const MainWindowMetrics& metrics);

}  // namespace ui::wx
