#pragma once
// The configuration read-out of one device: the "-act list" queries in their order and what
// each reply puts into the configuration copy. The queries go through a function, so the
// poller, the additional-function dialog and lorvex-cli each bring their own channel and
// tests bring recorded replies. A query without reply skips its part: those fields keep
// their values.

#include <functional>
#include <optional>
#include <string>

#include "lorvex/command/NameTables.h"
#include "lorvex/discovery/DeviceInfo.h"

namespace command {

// Sends one sentence to the device of the copy and returns its reply, or nothing when none
// came back. A reply counts without "[Success]".
using ConfigQuery = std::function<std::optional<std::string>(const std::string& sentence)>;

// The CPU names the read-out gives by family.
inline constexpr const char* kCpuAnyka = "3918E";
inline constexpr const char* kCpuIngenic = "T20";
inline constexpr const char* kCpuMstarDefault = "313E";
inline constexpr const char* kCpuGrain8135 = "8135S";
inline constexpr const char* kCpuGrain8136 = "8136S";

// The grain rule on a "sysctrl -act list" reply: the clock after "Clock_Info#CPU-" names the
// chip; any other clock (or none) leaves `cpu` as it is.
std::string GrainCpuFromClock(const std::string& sysctrl_reply, const std::string& cpu);
// The mstar rule on a "bootargs -act list" reply: its "cpu=", "313E" when empty or missing.
std::string MstarCpuFromBootargs(const std::string& bootargs_reply);

// P2pStatus values; any other is the device's own "status=".
constexpr int kP2pNoId = -1;

// Reads the device of `copy` (skipped, returning false, when its ConfigDone is set or its
// ID is empty). The LCD type name is stored in `lcd_names`. The P2P configuration is read
// here too, once per P2pQueried 0 state, so that showing the copy needs no network.
bool ReadDeviceConfig(discovery::DeviceInfo& copy, const ConfigQuery& query,
                      NameLanguage lcd_names);

}  // namespace command
