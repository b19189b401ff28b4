/*
 * Finds the list cell under the pointer and, when its text is wider than its column, offers the
 * text as a tool tip. The motion handler asks CutCellTextAt for each pointer position and changes
 * the tip when the answer differs from the one shown.
 */
#include "lorvex/ui/wx/CutTextTips.h"

#include <wx/renderer.h>

#include <memory>

#include "lorvex/ui/wx/WxText.h"

namespace ui::wx {
namespace {

// Room the list leaves around a cell's text.
constexpr int kCellPaddingPx = 12;

// The generic list draws its rows in a child window, which also receives the mouse events; where
// there is none, the list itself serves.
wxWindow* RowsOf(wxListCtrl& list) {
    wxWindow* area = list.GetTargetWindow();
    return area != nullptr ? area : &list;
}

}  // namespace

std::string CutCellTextAt(const wxListCtrl& list, const wxPoint& point) {
    int flags = 0;
    const long row = list.HitTest(point, flags);
    if (row < 0 || row >= list.GetItemCount()) return {};
    wxRect bounds;
    if (!list.GetItemRect(row, bounds, wxLIST_RECT_BOUNDS)) return {};
    // The row's left edge follows the horizontal scroll; the columns follow it.
    int left = bounds.x;
    for (int column = 0; column < list.GetColumnCount(); ++column) {
        const int width = list.GetColumnWidth(column);
        if (point.x >= left && point.x < left + width) {
            const wxString text = list.GetItemText(row, column);
            if (text.empty()) return {};
            // In an 80 pixel column a 70 pixel text needs 70 + 12 = 82 and counts as cut. In the
            // first column a check box takes further room.
            int needed = list.GetTextExtent(text).x + kCellPaddingPx;
            if (column == 0 && list.HasCheckBoxes())
                needed += wxRendererNative::Get().GetCheckBoxSize(const_cast<wxListCtrl*>(&list)).x;
            return needed > width ? FromWx(text) : std::string();
        }
        left += width;
    }
    return {};
}

void ShowCutTextsAsToolTips(wxListCtrl& list) {
    wxWindow* rows = RowsOf(list);
    // Both handlers outlive this function and share this text, so the shared pointer keeps it
    // alive as long as either is bound.
    auto shown = std::make_shared<std::string>();
    rows->Bind(wxEVT_MOTION, [&list, rows, shown](wxMouseEvent& event) {
        event.Skip();
        const std::string text = CutCellTextAt(list, event.GetPosition());
        if (text == *shown) return;
        *shown = text;
        if (text.empty()) {
            rows->UnsetToolTip();
        } else {
            rows->SetToolTip(ToWx(text));
        }
    });
    rows->Bind(wxEVT_LEAVE_WINDOW, [rows, shown](wxMouseEvent& event) {
        event.Skip();
        // Forgetting the text makes a return to the same cell count as a change, so its tip is set
        // again.
        shown->clear();
        rows->UnsetToolTip();
    });
}

}  // namespace ui::wx
