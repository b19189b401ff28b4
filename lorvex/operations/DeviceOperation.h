#pragma once
// What every device operation shares: its targets (taken from the device table's records,
// never from list cells), its per-device results as values, and how a run is steered
// (progress, cancel, how many devices at once). Operations never show anything: the window
// turns results into Status cells and message boxes, lorvex-cli into a table and an exit code.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "lorvex/command/DeviceChannel.h"
#include "lorvex/discovery/DeviceInfo.h"

namespace operations {

struct Target {
    std::string id;
    std::string address;  // where commands go; picks the interface they leave from
    bool soc_family = false;
    friend bool operator==(const Target&, const Target&) = default;
};

// The device's search-reply source address, its wired address when that is unknown.
Target TargetOf(const discovery::DeviceInfo& record);

enum class Status {
    kSucceeded,
    kFailed,      // the device answered, but not with success
    kNoReply,     // a query nobody answered
    kSendFailed,  // the PC could not send
    kRefused,     // a text that may not travel; nothing was sent
    kNotReached,  // the run stopped (or was cancelled) before this device
};

const char* StatusName(Status status);

struct DeviceResult {
    std::string id;
    std::string address;
    Status status = Status::kNotReached;
    uint32_t message_id = 0;  // the message the design shows for it; 0 when it has none
    std::string detail;       // a new address, a refusal's reason ...
    bool Succeeded() const { return status == Status::kSucceeded; }
    friend bool operator==(const DeviceResult&, const DeviceResult&) = default;
};

struct RunControl {
    // Set by the job runner when the job is cancelled; checked between devices.
    const std::atomic<bool>* stop = nullptr;
    // Called once per device as it is done, never on two threads at once.
    std::function<void(const DeviceResult&)> progress;
    // Devices worked on at once, where the operation allows it (1: one after the other).
    size_t parallel = 1;

    bool Stopped() const { return stop != nullptr && stop->load(); }
};

// Messages shared by several operations.
constexpr uint32_t kMsgSendFailed = 10008;  // "Failed to send control command"

DeviceResult MakeResult(const Target& target, Status status, uint32_t message_id,
                        std::string detail = {});
Status FromChannel(command::ChannelStatus status);

// Runs `work` for every target, at most control.parallel at once, each target's own steps in
// order inside `work`. Results come back in target order; a target not begun when the run
// is stopped is kNotReached.
std::vector<DeviceResult> ForEachTarget(const std::vector<Target>& targets,
                                        const RunControl& control,
                                        const std::function<DeviceResult(const Target&)>& work);

// True when every result succeeded (an empty run did nothing wrong).
bool AllSucceeded(const std::vector<DeviceResult>& results);

}  // namespace operations
