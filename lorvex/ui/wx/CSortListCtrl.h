#pragma once
// The device list: CEditableListCtrl sorted by a click on a column header with
// CompareCellTexts (or in natural order, for names); the header shows the sort arrow. Every row
// keeps its record (item data), tick, highlight, focus and colours through a sort. The sort hook is
// called with 1 before and 0 after a header-click sort: the main window takes the device-table lock
// there.

#include <functional>

#include "lorvex/ui/ListSort.h"
#include "lorvex/ui/wx/CEditableListCtrl.h"

namespace ui::wx {

class CSortListCtrl : public CEditableListCtrl {
public:
    CSortListCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                  const wxSize& size = wxDefaultSize,
                  long style = wxLC_REPORT | wxLC_HRULES | wxLC_VRULES | wxBORDER_THEME);

    using SortHook = std::function<void(int flag)>;
    void SetSortHook(SortHook hook) { m_sortHook = std::move(hook); }
    void EnableSorting(bool enabled) { m_sort.EnableSorting(enabled); }
    const CHeaderSort& SortState() const { return m_sort; }

    // What a click on the header of list position `column` does.
    void OnHeaderClick(int column);

    // Puts the rows in the order of their texts at list position `column`.
    void SortRows(int column, bool ascending);

    // The list position whose texts sort in natural order (names), -1 for none.
    void SetNaturalOrderColumn(int column) { m_naturalColumn = column; }

private:
    void OnColumnClick(wxListEvent& event);

    CHeaderSort m_sort;
    SortHook m_sortHook;
    int m_naturalColumn = -1;
};

}  // namespace ui::wx
