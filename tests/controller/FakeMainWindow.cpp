#include "tests/controller/FakeMainWindow.h"

#include <gtest/gtest.h>

namespace testsupport {

void FakeMainWindow::InsertListRow(int position) { rows.insert(rows.begin() + position, Row{}); }
void FakeMainWindow::DeleteListRow(int row) { rows.erase(rows.begin() + row); }

void FakeMainWindow::SetCellText(int row, int logical, const std::string& text) {
    if (logical < 0 || logical >= ui::kDeviceColumnCount || !shown[static_cast<size_t>(logical)]) return;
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

template <typename T>
std::optional<T> ScriptedPrompter::Pop(std::deque<std::optional<T>>& script) {
    if (script.empty()) {
        ADD_FAILURE() << "a dialog opened that the test did not expect";
        return std::nullopt;
    }
    auto answer = script.front();
    script.pop_front();
    return answer;
}

template std::optional<ui::IpSettingValues> ScriptedPrompter::Pop(std::deque<std::optional<ui::IpSettingValues>>&);
template std::optional<ui::EnableValues> ScriptedPrompter::Pop(std::deque<std::optional<ui::EnableValues>>&);
template std::optional<ui::AudioValues> ScriptedPrompter::Pop(std::deque<std::optional<ui::AudioValues>>&);
template std::optional<ui::LowLightValues> ScriptedPrompter::Pop(std::deque<std::optional<ui::LowLightValues>>&);
template std::optional<ui::VideoStandardValues> ScriptedPrompter::Pop(
    std::deque<std::optional<ui::VideoStandardValues>>&);
template std::optional<ui::NvrSettingValues> ScriptedPrompter::Pop(std::deque<std::optional<ui::NvrSettingValues>>&);
template std::optional<ui::ChannelSettingValues> ScriptedPrompter::Pop(
    std::deque<std::optional<ui::ChannelSettingValues>>&);
template std::optional<ui::ColumnFlags> ScriptedPrompter::Pop(std::deque<std::optional<ui::ColumnFlags>>&);

}  // namespace testsupport
