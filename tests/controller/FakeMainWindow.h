#pragma once
// The main window as plain data, for the controller's tests: every cell, tick, control and
// title is recorded.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "lorvex/ui/MainWindowView.h"

namespace testsupport {

class FakeMainWindow : public ui::IMainWindowView {
public:
    // IDeviceListView, with the hidden-column rule of the real list.
    void InsertListRow(int position) override;
    void DeleteListRow(int row) override;
    void SetCellText(int row, int logical, const std::string& text) override;
    void AddLog(const std::string& text) override { log.push_back(text); }
    void RemoveRowButton(const std::string& device_id) override;
    void PlaceRowButtons() override {}
    void ShowDeviceCount(int count) override { device_count = count; }

    bool IsRowTicked(int row) const override { return rows.at(static_cast<size_t>(row)).ticked; }
    void SetRowTicked(int row, bool ticked) override {
        rows.at(static_cast<size_t>(row)).ticked = ticked;
    }
    // `highlighted` stands for the first selected row when a test sets it alone.
    int HighlightedRow() const override;
    std::vector<int> SelectedRows() const override;
    void SetRowSelected(int row, bool selected) override;
    int ColumnWidth(int logical) const override;
    void SetColumnWidth(int logical, int width_px) override;
    std::string CellText(int row, int logical) const override;
    void RebuildColumns(const ui::ColumnFlags& visible,
                        const ui::ColumnPositions& positions) override;
    void SetColumnTitle(int logical, const std::string& title) override;
    void RemoveAllRowButtons() override { row_buttons.clear(); }
    void AddRowButton(int row, int logical, const std::string& device_id,
                      const std::string& caption) override;
    int RowOfButton(int control_id) const override;
    void SetLogTitles(const std::string& time, const std::string& log_title) override {
        log_titles = {time, log_title};
    }
    void ClearLog() override { log.clear(); }
    std::vector<std::string> LogLines() const override {
        std::vector<std::string> lines;
        for (const auto& text : log) lines.push_back("12:00:00\t" + text);
        return lines;
    }
    std::string ControlText(int id) const override;
    void SetControlText(int id, const std::string& text) override { texts[id] = text; }
    bool IsChecked(int id) const override { return checks.count(id) != 0 && checks.at(id); }
    void SetChecked(int id, bool checked) override { checks[id] = checked; }
    void FocusControl(int id) override { focused = id; }
    void EnableControl(int id, bool enabled) override { enabled_controls[id] = enabled; }
    void EnableCommand(int id, bool enabled) override { enabled_commands[id] = enabled; }
    void SetBusyCursor(bool busy) override { busy_cursor = busy; }
    void TranslateWindow() override { ++translations; }
    void SetTitle(const std::string& text) override { title = text; }
    void SetRunProgress(const std::string& text) override { run_progress = text; }
    void CreateToolbar() override { ++toolbars; }
    void LayoutControls() override { ++layouts; }
    std::optional<settings::WindowPlacement> GetPlacement() const override { return std::nullopt; }
    void ApplyPlacement(const settings::WindowPlacement&) override {}
    void Hide() override { visible = false; }
    bool IsVisible() const override { return visible; }

    std::string Cell(int row, int logical) const { return CellText(row, logical); }
    // Only adds ticks: rows ticked earlier stay ticked. The rows must have been inserted before.
    void TickRows(std::initializer_list<int> which) {
        for (const int row : which) SetRowTicked(row, true);
    }

    struct Row {
        std::map<int, std::string> cells;  // by logical column
        bool ticked = false;
        bool selected = false;
    };
    std::vector<Row> rows;
    std::map<int, int> widths;  // by shown logical column
    struct RowButton {
        int control_id = 0;
        int logical = 0;
        std::string device_id;
        std::string caption;
    };
    std::vector<RowButton> row_buttons;  // in the order made
    ui::ColumnFlags shown{};
    std::map<int, std::string> column_titles;  // by logical column
    std::vector<std::string> log;
    // Every Status text written, in order, as "row: text".
    std::vector<std::string> status_history;
    std::vector<std::string> log_titles;
    std::map<int, std::string> texts;
    std::map<int, bool> checks;
    std::map<int, bool> enabled_commands;
    std::map<int, bool> enabled_controls;
    int highlighted = -1;
    int device_count = -1;
    int focused = 0;
    int translations = 0;
    int toolbars = 0;
    int layouts = 0;
    int rebuilds = 0;
    bool busy_cursor = false;
    bool visible = true;
    std::string title;
    std::string run_progress;
};

}  // namespace testsupport
