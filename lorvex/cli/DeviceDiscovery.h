#pragma once
// One discovery run for the subcommands that work on what it finds.

#include <optional>
#include <vector>

#include "lorvex/discovery/DeviceInfo.h"

namespace cli {

struct DiscoverySettings {
    double seconds = 3.0;
    int probes = 2;
    bool verbose = false;  // the discovery log on standard error
    bool progress = true;  // a progress line, when standard error is a terminal
};

// The devices that answered, in the table's (address) order; nothing when the search could
// not start (the reason is on standard error, `command` names the subcommand there).
std::optional<std::vector<discovery::DeviceInfo>> DiscoverDevices(const DiscoverySettings& settings,
                                                                  const char* command);

}  // namespace cli
