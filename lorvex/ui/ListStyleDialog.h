#pragma once
// The device-list style dialog (resource 157, `CListStyleDlg`): one check box per logical
// column that the user may show or hide, arranged in columns of ten.

#include <array>
#include <map>
#include <string>
#include <vector>

#include "lorvex/ui/DeviceColumns.h"

namespace ui {

struct StyleBox {
    enum class Kind {
        kNormal,
        kDisabled,       // shown, not changeable: the column is always shown after OK
        kHidden,         // not displayed, keeps its value
        kClearedHidden,  // not displayed and cleared on opening
    };
    int column;
    int box_id;
    Kind kind;
};

// In the order of their logical columns (0 and 5 have no box).
constexpr std::array<StyleBox, 28> kStyleBoxes = {{
    {1, 1078, StyleBox::Kind::kDisabled},       {2, 1079, StyleBox::Kind::kNormal},
    {3, 1080, StyleBox::Kind::kNormal},         {4, 1098, StyleBox::Kind::kDisabled},
    {6, 1099, StyleBox::Kind::kNormal},         {7, 1100, StyleBox::Kind::kNormal},
    {8, 1101, StyleBox::Kind::kNormal},         {9, 1102, StyleBox::Kind::kDisabled},
    {10, 1103, StyleBox::Kind::kDisabled},      {11, 1104, StyleBox::Kind::kDisabled},
    {12, 1105, StyleBox::Kind::kNormal},        {13, 1106, StyleBox::Kind::kNormal},
    {14, 1107, StyleBox::Kind::kNormal},        {15, 1108, StyleBox::Kind::kNormal},
    {16, 1109, StyleBox::Kind::kNormal},        {17, 1110, StyleBox::Kind::kNormal},
    {18, 1111, StyleBox::Kind::kHidden},        {19, 1120, StyleBox::Kind::kNormal},
    {20, 1112, StyleBox::Kind::kClearedHidden}, {21, 1113, StyleBox::Kind::kClearedHidden},
    {22, 1115, StyleBox::Kind::kNormal},        {23, 1114, StyleBox::Kind::kNormal},
    {24, 1121, StyleBox::Kind::kDisabled},      {25, 1116, StyleBox::Kind::kNormal},
    {26, 1117, StyleBox::Kind::kNormal},        {27, 1118, StyleBox::Kind::kClearedHidden},
    {28, 1019, StyleBox::Kind::kNormal},        {29, 1020, StyleBox::Kind::kNormal},
}};

struct StyleBoxState {
    int box_id;
    int column;
    bool checked;
    bool enabled;
    bool shown;
};

// Pixel metrics of the box grid. The defaults are the designed ones; a toolkit whose
// check boxes need more room passes its own, and the arrangement stays the same.
struct StyleGridMetrics {
    int margin = 20;
    int column_step = 130;
    int row_step = 25;
    int box_width = 120;
    int box_height = 15;
    int rows = 10;
};

struct BoxRect {
    int left, top, width, height;
    friend bool operator==(const BoxRect&, const BoxRect&) = default;
};

class ListStyleDialog {
public:
    static constexpr int kDialogId = 157;
    static constexpr uint32_t kCaptionCommand = 32783;

    explicit ListStyleDialog(const ColumnFlags& visible) : m_visible(visible) {}

    // The caption: the text of command 32783 in the current language.
    static std::string Caption();

    // Every box on opening, in the order of kStyleBoxes. The disabled boxes show the
    // state they will have after OK (checked), not a state that OK overrides anyway.
    std::vector<StyleBoxState> Opening() const;

    // The rectangle of the n-th displayed box (from 0), in the dialog's client area.
    static BoxRect BoxRectangle(int n, const StyleGridMetrics& metrics = {});

    // Reads the boxes back (a box not displayed delivers its opening value; a box missing
    // from `checked` keeps it too), then applies the forced columns.
    ColumnFlags Accept(const std::map<int, bool>& checked) const;

private:
    ColumnFlags m_visible;
};

}  // namespace ui
