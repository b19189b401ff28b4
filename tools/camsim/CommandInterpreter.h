#pragma once
// Runs one sentence of the command language against a device's state and forms the reply.
// A "-act list" sentence answers "[Success]" and its fields ("key=value;", records of a
// list ended by "#"); a "-act set" sentence checks every option first and changes nothing
// unless all are acceptable. Refusals answer "[Failed]" with a reason.

#include <cstdint>
#include <string>
#include <string_view>

#include "tools/camsim/DeviceState.h"

namespace camsim {

struct CommandOutcome {
    bool ok = false;
    std::string reply;
    std::string error;             // the reason when !ok
    bool changed = false;          // the state was changed
    bool address_changed = false;  // the wired or Wi-Fi address changed
    bool restore = false;          // restore the factory state once the reply is out
    bool reboot = false;           // reboot once the reply is out
};

constexpr int kSysctrlReboot = 1;
constexpr int kSysctrlRestoreDefaults = 2;

CommandOutcome ExecuteCommand(DeviceState& state, std::string_view sentence, int64_t wall_seconds);

// Whether `text` is a usable host address / mask for a device.
bool IsHostAddress(std::string_view text);
bool IsNetMask(std::string_view text);
// Empty when `ip` with `mask` is a usable interface address (a host address that is neither
// the network nor the broadcast address of its subnet), else the reason.
std::string CheckInterfaceAddress(std::string_view ip, std::string_view mask);

}  // namespace camsim
