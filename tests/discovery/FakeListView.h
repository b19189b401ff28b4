#pragma once
// A device list and log list that record what the table does to them, with the cell rules
// of the real list (a cell is written only when its text changes).

#include <map>
#include <string>
#include <vector>

#include "lorvex/discovery/DeviceTable.h"

namespace testsupport {

class FakeListView : public discovery::IDeviceListView {
public:
    void InsertListRow(int position) override {
        cells.insert(cells.begin() + position, std::map<int, std::string>{});
    }
    void DeleteListRow(int row) override { cells.erase(cells.begin() + row); }
    void SetCellText(int row, int column, const std::string& text) override {
        auto& cell = cells.at(static_cast<size_t>(row))[column];
        if (cell != text) {
            cell = text;
            ++cell_writes;
        }
    }
    void AddLog(const std::string& text) override { log.push_back(text); }
    void RemoveRowButton(const std::string& id) override { removed_buttons.push_back(id); }
    void PlaceRowButtons() override { ++button_placements; }
    void ShowDeviceCount(int count) override { device_count = count; }

    std::string Cell(int row, int column) const {
        const auto& r = cells.at(static_cast<size_t>(row));
        const auto it = r.find(column);
        return it == r.end() ? std::string() : it->second;
    }
    std::vector<std::string> Column(int column) const {
        std::vector<std::string> out;
        for (size_t i = 0; i < cells.size(); ++i) out.push_back(Cell(static_cast<int>(i), column));
        return out;
    }

    std::vector<std::map<int, std::string>> cells;
    std::vector<std::string> log;
    std::vector<std::string> removed_buttons;
    int button_placements = 0;
    int cell_writes = 0;
    int device_count = -1;
};

}  // namespace testsupport
