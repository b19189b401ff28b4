#pragma once
// The read-out of the selected row for the main window's panel: address, mask and gateway,
// the ports, the OSD switches and name, device type and name. Three queries in order,
// through a query function, so it can run off the UI thread; the window fills its
// controls from the result only if the same row is still selected.

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "lorvex/command/ConfigReadout.h"
#include "lorvex/discovery/DeviceInfo.h"

namespace ui {

// The panel controls a selection enables and an empty click disables.
constexpr std::array<int, 21> kSelectionControls = {1131, 1134, 1151, 1128, 1129, 1130, 1132,
                                                    1133, 1140, 1138, 1149, 1139, 1145, 1147,
                                                    1146, 1148, 1050, 1051, 1135, 1136, 1137};
constexpr int kSelectionOsdBps = 1139;

struct SelectionReadout {
    struct Network {
        std::string ip, mask, gateway, rtsp_port, web_port;
    };
    struct Osd {
        bool time = false, bps = false, name_shown = false;
        std::string name;
    };
    struct Identity {
        std::string dev_type, dev_name;
    };
    // Nothing when "ethcfg -act list" gave no "[Success]": the other two are then not asked.
    std::optional<Network> network;
    std::optional<Osd> osd;
    std::optional<Identity> identity;
    // The OSD bit rate cannot be switched on grain and anyka devices.
    bool bps_enabled = true;
};

SelectionReadout ReadSelection(const discovery::DeviceInfo& record,
                               const command::ConfigQuery& query);

// What the window writes: texts by control, check states by control, in this order.
struct ControlText {
    int control = 0;
    std::string text;
    friend bool operator==(const ControlText&, const ControlText&) = default;
};
struct ControlCheck {
    int control = 0;
    bool checked = false;
    friend bool operator==(const ControlCheck&, const ControlCheck&) = default;
};
std::vector<ControlText> SelectionTexts(const SelectionReadout& readout);
std::vector<ControlCheck> SelectionChecks(const SelectionReadout& readout);

}  // namespace ui
