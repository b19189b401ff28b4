/*
 * Keeps the main window's list in memory, so that tests can read back what the controller wrote.
 * Cells are keyed by logical column, and RebuildColumns decides which columns exist; later text,
 * titles and buttons for hidden ones are ignored. Selection combines a flag per row with one
 * highlighted row. Buttons are tied to a device id, not to a row number.
 */
#include "tests/controller/FakeMainWindow.h"

namespace testsupport {

void FakeMainWindow::InsertListRow(int position) {
    rows.insert(rows.begin() + position, Row{});
}
void FakeMainWindow::DeleteListRow(int row) {
    rows.erase(rows.begin() + row);
}

// Hidden or out-of-range columns are skipped silently, but a bad row throws from at().
void FakeMainWindow::SetCellText(int row, int logical, const std::string& text) {
    if (logical < 0 || logical >= ui::kDeviceColumnCount || !shown[static_cast<size_t>(logical)])
        return;
    rows.at(static_cast<size_t>(row)).cells[logical] = text;
    // Records each status write, even one overwritten later, as "2: text" with the row number at
    // that time.
    if (logical == ui::kColumnStatus) status_history.push_back(std::to_string(row) + ": " + text);
}

std::string FakeMainWindow::CellText(int row, int logical) const {
    const auto& cells = rows.at(static_cast<size_t>(row)).cells;
    const auto it = cells.find(logical);
    return it == cells.end() ? std::string() : it->second;
}

// Empties the list as well, so rows must be inserted again afterwards. Hidden columns get no title
// or width entry, which is why ColumnWidth returns -1 for them.
void FakeMainWindow::RebuildColumns(const ui::ColumnFlags& columns, const ui::ColumnPositions&) {
    rows.clear();
    highlighted = -1;
    shown = columns;
    column_titles.clear();
    widths.clear();
    for (int k = 0; k < ui::kDeviceColumnCount; ++k) {
        if (!columns[static_cast<size_t>(k)]) continue;
        column_titles[k] = ui::DeviceColumnTitle(k);
        widths[k] = ui::kDeviceColumns[static_cast<size_t>(k)].width_px;
    }
    ++rebuilds;
}

// An explicit highlight wins; otherwise the topmost selected row stands in, and -1 means there is
// none.
int FakeMainWindow::HighlightedRow() const {
    if (highlighted >= 0) return highlighted;
    const std::vector<int> selected = SelectedRows();
    return selected.empty() ? -1 : selected.front();
}

// Returns rows in ascending order and counts the highlighted one even without its flag: a flag on
// row 1 and a highlight on row 3 give 1 and 3.
std::vector<int> FakeMainWindow::SelectedRows() const {
    std::vector<int> selected;
    for (size_t row = 0; row < rows.size(); ++row)
        if (rows[row].selected || static_cast<int>(row) == highlighted)
            selected.push_back(static_cast<int>(row));
    return selected;
}

void FakeMainWindow::SetRowSelected(int row, bool selected) {
    rows.at(static_cast<size_t>(row)).selected = selected;
    // Without this, SelectedRows would go on listing the row through its highlight.
    if (!selected && row == highlighted) highlighted = -1;
}

int FakeMainWindow::ColumnWidth(int logical) const {
    const auto it = widths.find(logical);
    return it == widths.end() ? -1 : it->second;
}

void FakeMainWindow::SetColumnWidth(int logical, int width_px) {
    if (widths.count(logical) != 0) widths[logical] = width_px;
}

void FakeMainWindow::SetColumnTitle(int logical, const std::string& title_text) {
    if (shown[static_cast<size_t>(logical)]) column_titles[logical] = title_text;
}

std::string FakeMainWindow::ControlText(int id) const {
    const auto it = texts.find(id);
    return it == texts.end() ? std::string() : it->second;
}

}  // namespace testsupport

namespace testsupport {

void FakeMainWindow::RemoveRowButton(const std::string& device_id) {
    std::erase_if(row_buttons, [&](const RowButton& b) { return b.device_id == device_id; });
}

void FakeMainWindow::AddRowButton(int row, int logical, const std::string& device_id,
                                  const std::string& caption) {
    // The row serves only for this range check and is not stored; RowOfButton finds it again from
    // the device id.
    if (!shown[static_cast<size_t>(logical)] || row < 0 || row >= static_cast<int>(rows.size()))
        return;
    for (const auto& b : row_buttons)
        if (b.device_id == device_id) return;
    const int control_id = 1003 + static_cast<int>(row_buttons.size());
    row_buttons.push_back({control_id, logical, device_id, caption});
}

// A button belongs to the row whose ID cell shows its device.
int FakeMainWindow::RowOfButton(int control_id) const {
    for (const auto& b : row_buttons) {
        if (b.control_id != control_id) continue;
        for (size_t row = 0; row < rows.size(); ++row) {
            // Searched on each call, so a button follows its device when rows move. A row without
            // an ID cell never matches.
            const auto it = rows[row].cells.find(ui::kColumnId);
            if (it != rows[row].cells.end() && it->second == b.device_id)
                return static_cast<int>(row);
        }
    }
    return -1;
}

}  // namespace testsupport
