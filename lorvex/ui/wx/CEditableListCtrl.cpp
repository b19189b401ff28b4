#include "lorvex/ui/wx/CEditableListCtrl.h"

#include <algorithm>
#include <set>

#include "lorvex/ui/wx/WxText.h"

namespace ui::wx {

CEditableListCtrl::CEditableListCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                                     const wxSize& size, long style)
    : wxListCtrl(parent, id, pos, size, style) {
    EnableCheckBoxes(true);
    Bind(wxEVT_LIST_ITEM_CHECKED, &CEditableListCtrl::OnItemChecked, this);
    Bind(wxEVT_LIST_ITEM_UNCHECKED, &CEditableListCtrl::OnItemUnchecked, this);
    Bind(wxEVT_LIST_ITEM_SELECTED, &CEditableListCtrl::OnSelectionEvent, this);
    Bind(wxEVT_LIST_ITEM_DESELECTED, &CEditableListCtrl::OnSelectionEvent, this);
    Bind(wxEVT_LIST_ITEM_FOCUSED, &CEditableListCtrl::OnSelectionEvent, this);

    // Buttons follow at once where an event says that cells move; the idle check in
    // OnInternalIdle catches whatever moves them otherwise.
    auto follow = [this](wxEvent& event) {
        event.Skip();
        ScheduleRowButtonPlacement();
    };
    for (auto type : {wxEVT_LIST_COL_END_DRAG, wxEVT_LIST_COL_DRAGGING}) Bind(type, follow);
    for (auto type : {wxEVT_SCROLLWIN_TOP, wxEVT_SCROLLWIN_BOTTOM, wxEVT_SCROLLWIN_LINEUP,
                      wxEVT_SCROLLWIN_LINEDOWN, wxEVT_SCROLLWIN_PAGEUP, wxEVT_SCROLLWIN_PAGEDOWN,
                      wxEVT_SCROLLWIN_THUMBTRACK, wxEVT_SCROLLWIN_THUMBRELEASE}) {
        Bind(type, follow);
    }
    Bind(wxEVT_SIZE, follow);
    RowArea()->Bind(wxEVT_MOUSEWHEEL, follow);
    RowArea()->Bind(wxEVT_MOTION, &CEditableListCtrl::OnMouseMove, this);
}

CEditableListCtrl::~CEditableListCtrl() {
    // The buttons are child windows and go with the list.
    m_rowButtons.clear();
}

wxWindow* CEditableListCtrl::RowArea() const {
    // The generic list control (GTK) draws its rows in a child window that it scrolls.
    wxWindow* area = GetTargetWindow();
    return area != nullptr ? area : const_cast<CEditableListCtrl*>(this);
}

std::string CEditableListCtrl::RowId(long row) const {
    return m_rowId ? m_rowId(row) : std::string();
}

void CEditableListCtrl::AddRowButton(bool create, long row, int column, const std::string& id,
                                     const std::string& text) {
    m_nButtonColumn = column;
    if (!create || m_rowButtons.count(id) != 0) return;
    auto* button = new CRowButton(RowArea(), UniqueButtonId(row), ToWx(text), GetParent());
    button->SetFont(GetFont());
    m_rowButtons[id] = button;
    button->SetSize(RowButtonRect(row, column, *button));
    button->Show();
}

int CEditableListCtrl::UniqueButtonId(long row) const {
    // 1003 + row at creation, as designed; rows that move later could make two buttons
    // share it, so the next free id is taken then.
    int id = kFirstRowButtonId + static_cast<int>(row);
    std::set<int> used;
    for (const auto& entry : m_rowButtons) used.insert(entry.second->GetId());
    while (used.count(id) != 0) ++id;
    return id;
}

void CEditableListCtrl::RemoveRowButton(long row) {
    const auto found = m_rowButtons.find(RowId(row));
    if (found == m_rowButtons.end()) return;
    found->second->Destroy();
    m_rowButtons.erase(found);
    Refresh();
}

void CEditableListCtrl::RemoveAllRowButtons() {
    for (auto& entry : m_rowButtons) entry.second->Destroy();
    m_rowButtons.clear();
}

CRowButton* CEditableListCtrl::RowButton(const std::string& id) const {
    const auto found = m_rowButtons.find(id);
    return found == m_rowButtons.end() ? nullptr : found->second;
}

wxRect CEditableListCtrl::RowButtonRect(long row, int column, const CRowButton& button) const {
    // The whole cell inside its grid lines: the label rectangle starts a few pixels into the
    // cell, where the cell's own text would peek out beside the button.
    wxRect cell;
    if (!GetSubItemRect(row, column, cell, wxLIST_RECT_BOUNDS)) return wxRect();
    // The row area is a child of the list: its position is the offset (works before the
    // window is shown, unlike a trip through screen coordinates).
    wxPoint origin = cell.GetPosition();
    if (RowArea() != this) origin -= RowArea()->GetPosition();
    // 65 pixels as designed, or what the caption needs, but never wider than the cell.
    const int room = std::max(cell.width - 2, 1);
    const int width = std::min(std::max(kRowButtonWidth, button.LabelWidth()), room);
    return wxRect(origin.x + 1, origin.y + 1, width, std::max(cell.height - 2, 1));
}

void CEditableListCtrl::PlaceRowButtons() {
    m_bPlacementScheduled = false;
    std::set<CRowButton*> placed;
    bool moved = false;
    if (!m_rowButtons.empty()) {
        const long rows = GetItemCount();
        for (long row = 0; row < rows; ++row) {
            CRowButton* button = RowButton(RowId(row));
            if (button == nullptr || placed.count(button) != 0) continue;
            const wxRect rect = RowButtonRect(row, m_nButtonColumn, *button);
            if (rect.IsEmpty()) continue;
            if (button->GetRect() != rect) {
                button->SetSize(rect);
                moved = true;
            }
            if (!button->IsShown()) button->Show();
            placed.insert(button);
        }
        for (auto& entry : m_rowButtons) {
            if (placed.count(entry.second) == 0 && entry.second->IsShown()) {
                entry.second->Hide();
                moved = true;
            }
        }
    }
    m_placed = CurrentLayout();
    if (moved) RowArea()->Refresh();
}

long CEditableListCtrl::FindRowOfButton(int control_id) const {
    for (const auto& [id, button] : m_rowButtons) {
        if (button->GetId() != control_id) continue;
        const long rows = GetItemCount();
        for (long row = 0; row < rows; ++row) {
            if (RowId(row) == id) return row;
        }
        return -1;
    }
    return -1;
}

CEditableListCtrl::Layout CEditableListCtrl::CurrentLayout() const {
    Layout layout;
    layout.view_start = GetViewStart();
    layout.area_position = RowArea()->GetPosition();
    layout.items = GetItemCount();
    layout.column = m_nButtonColumn;
    for (int c = 0; c < m_nButtonColumn && c < GetColumnCount(); ++c)
        layout.column_left += GetColumnWidth(c);
    layout.column_width = m_nButtonColumn < GetColumnCount() ? GetColumnWidth(m_nButtonColumn) : 0;
    return layout;
}

void CEditableListCtrl::OnInternalIdle() {
    wxListCtrl::OnInternalIdle();
    if (!m_rowButtons.empty() && !(CurrentLayout() == m_placed)) PlaceRowButtons();
}

void CEditableListCtrl::ScheduleRowButtonPlacement() {
    if (m_bPlacementScheduled || m_rowButtons.empty()) return;
    m_bPlacementScheduled = true;
    CallAfter([this] { PlaceRowButtons(); });
}

void CEditableListCtrl::OnItemChecked(wxListEvent& event) {
    if (m_bMovingRows) return;
    if (m_bTickHighlights)
        SetItemState(event.GetIndex(), wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    event.Skip();
}

void CEditableListCtrl::OnItemUnchecked(wxListEvent& event) {
    if (m_bMovingRows) return;
    if (m_bTickHighlights) SetItemState(event.GetIndex(), 0, wxLIST_STATE_SELECTED);
    event.Skip();
}

void CEditableListCtrl::OnSelectionEvent(wxListEvent& event) {
    if (!m_bMovingRows) event.Skip();
}

void CEditableListCtrl::OnMouseMove(wxMouseEvent& event) {
    event.Skip();
    const bool busy = m_busy && m_busy();
    if (busy == m_bShowingBusy) return;
    m_bShowingBusy = busy;
    SetCursor(busy ? wxCursor(wxCURSOR_WAIT) : wxNullCursor);
}

}  // namespace ui::wx
