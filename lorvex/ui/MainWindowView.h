#pragma once
// What the main window's controller needs from the window: the device list (rows, cells,
// ticks, highlight, columns, row buttons), the log list, the window's own controls by id,
// the toolbar and menu state, translation, and its show/hide state. The wx window
// implements it; controller tests implement it with plain data. Called on the UI thread.

#include <optional>
#include <string>
#include <vector>

#include "lorvex/discovery/DeviceTable.h"
#include "lorvex/settings/WindowPlacement.h"
#include "lorvex/ui/DeviceColumns.h"

namespace ui {

class IMainWindowView : public discovery::IDeviceListView {
public:
    // Device list (control 1000).
    virtual bool IsRowTicked(int row) const = 0;
    virtual void SetRowTicked(int row, bool ticked) = 0;
    // The first highlighted row, -1 when none.
    virtual int HighlightedRow() const = 0;
    // Every highlighted (selected) row, in row order.
    virtual std::vector<int> SelectedRows() const = 0;
    virtual void SetRowSelected(int row, bool selected) = 0;
    // A shown column's width in pixels (-1 for a hidden one), as the user left it.
    virtual int ColumnWidth(int logical_column) const = 0;
    virtual void SetColumnWidth(int logical_column, int width_px) = 0;
    // The text a cell shows, "" for a hidden column.
    virtual std::string CellText(int row, int logical_column) const = 0;
    // Deletes every row, row button and column, then inserts the shown columns (titles and
    // widths of kDeviceColumns, in kColumnInsertionOrder) at `positions`.
    virtual void RebuildColumns(const ColumnFlags& visible, const ColumnPositions& positions) = 0;
    virtual void SetColumnTitle(int logical_column, const std::string& title) = 0;
    virtual void RemoveAllRowButtons() = 0;
    // Gives the row's cell in `logical_column` an in-place button for the device (a device
    // that has one keeps it); nothing while that column is hidden.
    virtual void AddRowButton(int row, int logical_column, const std::string& device_id,
                              const std::string& caption) = 0;
    // The row whose in-place button has this control id, -1 when none has.
    virtual int RowOfButton(int control_id) const = 0;

    // Log list (control 1002): its two headers and the Clear command.
    virtual void SetLogTitles(const std::string& time, const std::string& log) = 0;
    virtual void ClearLog() = 0;
    // Every log line as "time<TAB>text", oldest first.
    virtual std::vector<std::string> LogLines() const = 0;

    // The window's own controls by id (edits, labels, check boxes).
    virtual std::string ControlText(int control_id) const = 0;
    virtual void SetControlText(int control_id, const std::string& text) = 0;
    virtual bool IsChecked(int control_id) const = 0;
    virtual void SetChecked(int control_id, bool checked) = 0;
    virtual void FocusControl(int control_id) = 0;
    virtual void EnableControl(int control_id, bool enabled) = 0;

    // Toolbar buttons and menu items by command id.
    virtual void EnableCommand(int command_id, bool enabled) = 0;
    virtual void SetBusyCursor(bool busy) = 0;

    // Applies the current language's texts to dialog 102 and menu 156, and sets the title.
    virtual void TranslateWindow() = 0;
    virtual void SetTitle(const std::string& title) = 0;
    // The count of the run going on ("Device setting: 12 of 30 done, 2 failed"), and of the
    // last one once it is over, in the window itself.
    virtual void SetRunProgress(const std::string& text) = 0;
    // The toolbar, once at start-up.
    virtual void CreateToolbar() = 0;
    // Places the panel, the device list and the log list for the current size.
    virtual void LayoutControls() = 0;

    virtual std::optional<settings::WindowPlacement> GetPlacement() const = 0;
    virtual void ApplyPlacement(const settings::WindowPlacement& placement) = 0;
    virtual void Hide() = 0;
    virtual bool IsVisible() const = 0;
};

}  // namespace ui
