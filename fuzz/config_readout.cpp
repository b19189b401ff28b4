// Every reply of the configuration read-out comes from the network; what it leaves in the
// copy is shown in the list and exported as CSV and JSON.

#include <cstddef>
#include <cstdint>
#include <string>

#include "lorvex/command/ConfigReadout.h"
#include "lorvex/ui/ConfigDisplay.h"
#include "lorvex/ui/DeviceListExport.h"
#include "lorvex/ui/SelectionReadout.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string reply(reinterpret_cast<const char*>(data), size);
    const command::ConfigQuery query = [&](const std::string&) -> std::optional<std::string> {
        return reply;
    };
    std::vector<ui::RowTexts> rows;
    for (const char* solution : {"grain", "mstar", "nxp", "vatics", ""}) {
        discovery::DeviceInfo copy;
        copy.ID = "FUZZ";
        copy.Solution = solution;
        copy.Mode = reply;
        command::ReadDeviceConfig(copy, query, command::NameLanguage::kEnglish);
        rows.push_back(ui::DeviceRowTexts(copy, copy, 1));
        ui::ReadSelection(copy, query);
    }
    std::vector<int> columns;
    for (int k = 0; k < ui::kDeviceColumnCount; ++k) columns.push_back(k);
    const ui::ExportTable table = ui::SelectColumns(rows, columns, 0);
    ui::FormatCsv(table);
    ui::FormatJson(table);
    std::string error;
    ui::ParseColumnList(reply, error);
    return 0;
}
