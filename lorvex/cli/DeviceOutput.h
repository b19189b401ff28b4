#pragma once
// How lorvex-cli prints devices: an aligned table for people, JSON for machines.

#include <string>
#include <vector>

#include "lorvex/discovery/DeviceInfo.h"

namespace cli {

std::string FormatDeviceTable(const std::vector<discovery::DeviceInfo>& devices);
// An array of objects keyed by the DeviceInfo field names.
std::string FormatDeviceJson(const std::vector<discovery::DeviceInfo>& devices);

}  // namespace cli
