#pragma once
// The 30 logical columns of the device list: titles, widths, the order in which the shown
// ones are inserted, and the visibility rules applied at start-up and after the style
// dialog. Other code addresses cells by logical number; a shown column sits at a list
// position that `ColumnPositions` computes.

#include <array>
#include <cstdint>
#include <string>

namespace ui {

constexpr int kDeviceColumnCount = 30;
using ColumnFlags = std::array<bool, kDeviceColumnCount>;
using ColumnPositions = std::array<int, kDeviceColumnCount>;  // -1 when not shown

// Logical columns other code names.
constexpr int kColumnIp = 0;
constexpr int kColumnId = 1;
constexpr int kColumnName = 2;
constexpr int kColumnPlatform = 4;
constexpr int kColumnSolution = 5;
constexpr int kColumnChannel = 9;
constexpr int kColumnWifiIp = 10;
constexpr int kColumnStatus = 11;
constexpr int kColumnP2p = 24;

struct DeviceColumn {
    const char* title;       // literal title, or nullptr when `title_message` names it
    uint32_t title_message;  // message id of the title (0 for a literal)
    int width_px;
};

// Indexed by logical column.
constexpr std::array<DeviceColumn, kDeviceColumnCount> kDeviceColumns = {{
    {"IP", 0, 120},       {"ID", 0, 80},        {"Name", 0, 90},     {"Kernel", 0, 190},
    {"Platform", 0, 200}, {"Solution", 0, 450}, {"RTSP", 0, 40},     {"WEB", 0, 40},
    {"WebVer", 0, 110},   {nullptr, 2069, 180}, {"WiFi IP", 0, 120}, {nullptr, 10024, 180},
    {nullptr, 2003, 80},  {nullptr, 2005, 80},  {nullptr, 2006, 80}, {nullptr, 2015, 80},
    {nullptr, 2013, 80},  {nullptr, 2009, 100}, {nullptr, 2017, 80}, {nullptr, 2019, 80},
    {nullptr, 2011, 110}, {nullptr, 2014, 80},  {nullptr, 2018, 80}, {"PROFILE", 0, 280},
    {"P2P", 0, 350},      {"DHCP", 0, 50},      {nullptr, 2071, 90}, {nullptr, 2072, 50},
    {nullptr, 2073, 50},  {nullptr, 2074, 60},
}};

// The shown columns take consecutive list positions in this order of logical numbers.
constexpr std::array<int, kDeviceColumnCount> kColumnInsertionOrder = {
    0, 1, 4,  5,  9,  24, 10, 11, 2,  25, 26, 28, 29, 6,  7,
    3, 8, 12, 13, 14, 15, 16, 17, 20, 21, 27, 18, 19, 22, 23};

// Columns whose header text is a message, relabelled after a language switch.
constexpr std::array<int, 17> kRelabelledColumns = {11, 9,  12, 13, 14, 15, 16, 17, 18,
                                                    19, 20, 21, 22, 26, 27, 28, 29};

// The header text in the current message language.
std::string DeviceColumnTitle(int logical);

// List positions of the shown columns (column 10 counts as shown: it always is).
ColumnPositions ComputeColumnPositions(const ColumnFlags& visible);

// After loading the settings: P2P shown; Solution, LCD and LCD logo hidden.
void ForceStartupVisibility(ColumnFlags& visible);
// After the style dialog: the basic columns shown; Solution, LCD and LCD logo hidden.
void ForceStyleDialogVisibility(ColumnFlags& visible);

}  // namespace ui
