#pragma once
// A report-view list with in-place push buttons in the cells of one column (the device
// list's P2P column), kept on their cells while the list scrolls, its columns are resized or
// its rows move. Also: ticking a row's check box highlights the row and unticking removes
// the highlight, and the busy cursor over the list.
//
// Each row's record is its item data, owned by the caller. Buttons are keyed by the record's
// device ID, which the list learns through the row-ID source the caller sets.

#include <wx/listctrl.h>

#include <functional>
#include <map>
#include <string>

#include "lorvex/ui/wx/CRowButton.h"

namespace ui::wx {

class CEditableListCtrl : public wxListCtrl {
public:
    static constexpr int kRowButtonWidth = 65;
    static constexpr int kFirstRowButtonId = 1003;

    // Report view with check boxes, grid lines and several highlighted rows.
    CEditableListCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                      const wxSize& size = wxDefaultSize,
                      long style = wxLC_REPORT | wxLC_HRULES | wxLC_VRULES | wxBORDER_THEME);
    ~CEditableListCtrl() override;

    // The device ID of a row's record ("" for a row without one).
    using RowIdSource = std::function<std::string(long row)>;
    void SetRowIdSource(RowIdSource source) { m_rowId = std::move(source); }

    // Sets the button column to `column` (a list position); when `create` is set and `id`
    // has no button yet, creates one on the cell (row, column) with `text`. A button for an
    // ID that has one already keeps its text. The new button does not take the keyboard
    // focus: buttons appear while the user may be typing elsewhere.
    void AddRowButton(bool create, long row, int column, const std::string& id,
                      const std::string& text);
    // Destroys the button of the row's device, if any.
    void RemoveRowButton(long row);
    void RemoveAllRowButtons();
    // Moves every button onto its row's cell; a button whose device has no row is hidden.
    void PlaceRowButtons();
    // The row whose device owns the button with this control id, or -1.
    long FindRowOfButton(int control_id) const;

    CRowButton* RowButton(const std::string& id) const;
    int ButtonColumn() const { return m_nButtonColumn; }
    size_t RowButtonCount() const { return m_rowButtons.size(); }

    // Ticking highlights, unticking un-highlights (on by default).
    void SetTickHighlights(bool on) { m_bTickHighlights = on; }

    // Asked on every mouse move over the list: true shows the wait cursor.
    void SetBusySource(std::function<bool()> busy) { m_busy = std::move(busy); }
    bool ShowsBusyCursor() const { return m_bShowingBusy; }

    // The rectangle a row button takes on the cell (row, column): at the cell's left edge,
    // inside its grid lines, in the coordinates of the window that holds the buttons (the
    // list's row area).
    wxRect RowButtonRect(long row, int column, const CRowButton& button) const;
    // The window the rows are drawn in; row buttons are its children.
    wxWindow* RowArea() const;

    void OnInternalIdle() override;

protected:
    // While rows are rewritten in a new order, their check and selection changes are the
    // list's own business: they neither couple nor reach the parent.
    bool MovingRows() const { return m_bMovingRows; }
    class RowMoveScope {
    public:
        explicit RowMoveScope(CEditableListCtrl& list) : m_list(list) {
            m_list.m_bMovingRows = true;
        }
        ~RowMoveScope() { m_list.m_bMovingRows = false; }
        RowMoveScope(const RowMoveScope&) = delete;
        RowMoveScope& operator=(const RowMoveScope&) = delete;

    private:
        CEditableListCtrl& m_list;
    };

private:
    void OnItemChecked(wxListEvent& event);
    void OnItemUnchecked(wxListEvent& event);
    void OnSelectionEvent(wxListEvent& event);
    void OnMouseMove(wxMouseEvent& event);
    void ScheduleRowButtonPlacement();
    int UniqueButtonId(long row) const;
    std::string RowId(long row) const;
    // Everything that moves a cell on the screen; a change means buttons must move.
    struct Layout {
        wxPoint view_start;
        wxPoint area_position;
        int items = 0;
        int column = 0;
        int column_left = 0;
        int column_width = 0;
        friend bool operator==(const Layout&, const Layout&) = default;
    };
    Layout CurrentLayout() const;

    std::map<std::string, CRowButton*> m_rowButtons;
    int m_nButtonColumn = 0;
    RowIdSource m_rowId;
    std::function<bool()> m_busy;
    bool m_bShowingBusy = false;
    bool m_bTickHighlights = true;
    bool m_bMovingRows = false;
    bool m_bPlacementScheduled = false;
    Layout m_placed;
};

}  // namespace ui::wx
