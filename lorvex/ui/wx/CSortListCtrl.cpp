/*
 * Reorders the list's rows in place when a header is clicked. The click goes through
 * OnHeaderClick, where m_sort decides whether to sort and in which direction; SortRows then works
 * out a permutation, copies every row into memory and writes the copies back in the new order. The
 * sort hook brackets this work, and the in-cell buttons are placed again afterwards.
 */
#include "lorvex/ui/wx/CSortListCtrl.h"

#include <wx/wupdlock.h>

#include <string>
#include <vector>

#include "lorvex/ui/wx/WxText.h"

namespace ui::wx {
namespace {

// Everything a row carries besides its position.
struct RowSnapshot {
    std::vector<wxString> texts;
    wxUIntPtr data = 0;
    bool checked = false;
    long state = 0;
    int image = -1;
    wxColour text_colour;
    wxColour background;
    wxFont font;
};

// The state bits that travel with a row. They serve as the mask for both reading and writing, so
// other state bits stay untouched.
constexpr long kMovedStates = wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED;

}  // namespace

CSortListCtrl::CSortListCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                             const wxSize& size, long style)
    : CEditableListCtrl(parent, id, pos, size, style) {
    Bind(wxEVT_LIST_COL_CLICK, &CSortListCtrl::OnColumnClick, this);
}

void CSortListCtrl::OnColumnClick(wxListEvent& event) {
    OnHeaderClick(event.GetColumn());
    event.Skip();
}

void CSortListCtrl::OnHeaderClick(int column) {
    if (m_sortHook) m_sortHook(1);
    // An empty result means this click sorts nothing: rows and arrow stay as they are, but the
    // hook still gets its closing 0, so the calls remain paired.
    if (const auto ascending = m_sort.OnHeaderClick(column)) {
        SortRows(column, *ascending);
        ShowSortIndicator(column, *ascending);
    }
    if (m_sortHook) m_sortHook(0);
    PlaceRowButtons();
}

void CSortListCtrl::SortRows(int column, bool ascending) {
    const long rows = GetItemCount();
    const int columns = GetColumnCount();
    if (rows < 2 || column < 0 || column >= columns) return;

    std::vector<std::string> keys;
    keys.reserve(static_cast<size_t>(rows));
    for (long row = 0; row < rows; ++row) keys.push_back(FromWx(GetItemText(row, column)));
    // order[new position] is the old row. Texts C, A, B sorted ascending give {1, 2, 0}: row 0
    // receives old row 1. An order of {0, 1, 2} returns below before anything is written.
    const std::vector<size_t> order = SortedRowOrder(keys, ascending, column == m_naturalColumn);
    bool unchanged = true;
    for (size_t i = 0; i < order.size() && unchanged; ++i) unchanged = order[i] == i;
    if (unchanged) return;

    // The generic list's own SortItems drops every highlight and wants a consistent
    // order; the rows are rewritten in the new order instead.
    std::vector<RowSnapshot> snapshot(static_cast<size_t>(rows));
    // All rows are copied before the first write, because writing row 0 destroys contents that a
    // later position may still need.
    for (long row = 0; row < rows; ++row) {
        RowSnapshot& s = snapshot[static_cast<size_t>(row)];
        s.texts.reserve(static_cast<size_t>(columns));
        for (int c = 0; c < columns; ++c) s.texts.push_back(GetItemText(row, c));
        s.data = GetItemData(row);
        s.checked = IsItemChecked(row);
        s.state = GetItemState(row, kMovedStates);
        wxListItem item;
        item.SetId(row);
        item.SetMask(wxLIST_MASK_IMAGE);
        if (GetItem(item)) s.image = item.GetImage();
        s.text_colour = GetItemTextColour(row);
        s.background = GetItemBackgroundColour(row);
        s.font = GetItemFont(row);
    }

    wxWindowUpdateLocker no_redraw(this);
    RowMoveScope moving(*this);
    for (long row = 0; row < rows; ++row) {
        const RowSnapshot& s = snapshot[order[static_cast<size_t>(row)]];
        for (int c = 0; c < columns; ++c) {
            if (GetItemText(row, c) != s.texts[static_cast<size_t>(c)])
                SetItem(row, c, s.texts[static_cast<size_t>(c)]);
        }
        SetItemPtrData(row, s.data);
        if (IsItemChecked(row) != s.checked) CheckItem(row, s.checked);
        // Writing under the mask also clears bits, so a highlight left by the row that stood here
        // before goes away unless the incoming row has it too.
        SetItemState(row, s.state, kMovedStates);
        SetItemImage(row, s.image);
        SetItemTextColour(row, s.text_colour);
        SetItemBackgroundColour(row, s.background);
        SetItemFont(row, s.font);
    }
}

}  // namespace ui::wx
