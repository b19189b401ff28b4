#pragma once
// The configuration read-out of many devices through the device channel: several devices
// at once (bounded), each device's queries in their order, one at a time. The copies are
// the caller's own (never ones another thread reads); the caller hands them over when the
// run is done.

#include <atomic>
#include <vector>

#include "lorvex/command/ConfigReadout.h"
#include "lorvex/command/DeviceChannel.h"
#include "lorvex/operations/DeviceOperation.h"

namespace operations {

// Devices read at once unless the caller says otherwise: enough that 50 silent devices
// (0.4 s per unanswered query) do not hold up 450 answering ones.
constexpr size_t kReadoutParallel = 64;

// A query of one device through the channel. After `stop` is set every query reads as
// unanswered, so a cancelled read-out ends without waiting for the network.
command::ConfigQuery ChannelQuery(command::IDeviceChannel& channel, const Target& target,
                                  const std::atomic<bool>* stop = nullptr);

// Reads every copy whose ConfigDone is 0 (see command::ReadDeviceConfig). Per copy:
// kSucceeded when at least one query was answered, kNoReply when none was, kNotReached when
// skipped or stopped before it.
std::vector<DeviceResult> ReadConfigurations(command::IDeviceChannel& channel,
                                             std::vector<discovery::DeviceInfo>& copies,
                                             const RunControl& control,
                                             command::NameLanguage lcd_names);

}  // namespace operations
