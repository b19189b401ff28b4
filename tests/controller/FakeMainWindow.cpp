#include "tests/controller/FakeMainWindow.h"

namespace testsupport {

void FakeMainWindow::InsertListRow(int position) {
    rows.insert(rows.begin() + position, Row{});
}
void FakeMainWindow::DeleteListRow(int row) {
    rows.erase(rows.begin() + row);
}

void FakeMainWindow::SetCellText(int row, int logical, const std::string& text) {
    if (logical < 0 || logical >= ui::kDeviceColumnCount || !shown[static_cast<size_t>(logical)])
        return;
    rows.at(static_cast<size_t>(row)).cells[logical] = text;
}

std::string FakeMainWindow::CellText(int row, int logical) const {
    const auto& cells = rows.at(static_cast<size_t>(row)).cells;
    const auto it = cells.find(logical);
    return it == cells.end() ? std::string() : it->second;
}

void FakeMainWindow::RebuildColumns(const ui::ColumnFlags& columns, const ui::ColumnPositions&) {
    rows.clear();
    shown = columns;
    column_titles.clear();
    for (int k = 0; k < ui::kDeviceColumnCount; ++k)
        if (columns[static_cast<size_t>(k)]) column_titles[k] = ui::DeviceColumnTitle(k);
    ++rebuilds;
}

void FakeMainWindow::SetColumnTitle(int logical, const std::string& title_text) {
    if (shown[static_cast<size_t>(logical)]) column_titles[logical] = title_text;
}

std::string FakeMainWindow::ControlText(int id) const {
    const auto it = texts.find(id);
    return it == texts.end() ? std::string() : it->second;
}

}  // namespace testsupport
