#pragma once
// What the device list shows of a configuration copy: the texts of the read-out's columns
// (Yes/No flags, sensor, CPU, profiles, P2P, channel and solution summaries) in a message
// language, and every column's text of a row for exports. Pure functions of the copy: the
// display step itself needs no network.

#include <array>
#include <string>
#include <vector>

#include "lorvex/command/NameTables.h"
#include "lorvex/discovery/DeviceInfo.h"
#include "lorvex/ui/DeviceColumns.h"

namespace ui {

// Message ids of the read-out's texts.
constexpr uint32_t kMsgYes = 2030;
constexpr uint32_t kMsgNo = 2031;
constexpr uint32_t kMsgP2pOnline = 2065;
constexpr uint32_t kMsgP2pOffline = 2066;
constexpr uint32_t kMsgDeviceQr = 2067;
constexpr uint32_t kMsgLensNotDefined = 10055;
constexpr uint32_t kMsgLensSmall = 10056;
constexpr uint32_t kMsgLensLarge = 10057;

// The name tables' column for a message language: Chinese for both Chinese languages,
// English otherwise (a Turkish user reads the English names rather than the Chinese).
command::NameLanguage NameLanguageFor(int language_index);

std::string YesNoText(int value, int language_index);
std::string SensorColumnText(const discovery::DeviceInfo& copy);
// For size codes 5 down to 0: "itype:%d,level:%d,profile:%d  ".
std::string ProfileSummary(const discovery::DeviceInfo& copy);
// "" unless the last P2P read gave an ID.
std::string P2pColumnText(const discovery::DeviceInfo& copy, int language_index);
std::string ChannelSummary(const discovery::DeviceInfo& copy);
// "" where the list leaves the cell alone (a lens type or IR-cut code of 3 or more).
std::string SolutionSummary(const discovery::DeviceInfo& copy, int language_index);
std::string LensTypeName(int nxp_type);
std::string LensIrCutName(int lens_ircut, int language_index);

struct CellWrite {
    int column = 0;
    std::string text;
    friend bool operator==(const CellWrite&, const CellWrite&) = default;
};

// The display step of one copy: the cells in the order they are written, and whether the
// row's P2P cell gets its "Device QR" button (`button_caption`).
struct DisplayPass {
    std::vector<CellWrite> cells;
    bool p2p_button = false;
    std::string button_caption;
};
DisplayPass ComposeDisplay(const discovery::DeviceInfo& copy, int language_index);

// Every logical column's text for a row, as the list shows it once the read-out has been
// displayed: the discovery columns from the row's record, the read-out's from its copy.
// Status comes from the caller (operations write it); a cell the list leaves alone is "".
using RowTexts = std::array<std::string, kDeviceColumnCount>;
RowTexts DeviceRowTexts(const discovery::DeviceInfo& record, const discovery::DeviceInfo& copy,
                        int language_index, const std::string& status = {});

}  // namespace ui
