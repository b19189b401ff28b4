#pragma once
// Cut texts stay readable: a list cell whose text does not fit its column shows the whole
// text as a tool tip while the pointer rests on it.

#include <wx/listctrl.h>

#include <string>

namespace ui::wx {

// The whole text of the cell under `point` (in the coordinates of the window that draws
// the rows) when its column is too narrow for it; "" when it fits or no cell is there.
std::string CutCellTextAt(const wxListCtrl& list, const wxPoint& point);

// Follows the pointer over the list's rows and sets or clears the tip.
void ShowCutTextsAsToolTips(wxListCtrl& list);

}  // namespace ui::wx
