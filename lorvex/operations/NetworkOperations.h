#pragma once
// How a device sits on the network: consecutive addresses for a run of devices, one
// device's address from the panel, the ports, DHCP and IP self-adaptation (see
// ParameterOperations for the enable table they share), and the factory reset.

#include <cstdint>
#include <string>
#include <vector>

#include "common/platform/Clock.h"
#include "lorvex/operations/DeviceOperation.h"

namespace operations {

constexpr uint32_t kMsgInvalidIpRun = 2062;  // "Invalid IP"
constexpr uint32_t kMsgSetIpFailed = 2063;   // "Failed to set IP"
constexpr uint32_t kMsgNullIp = 2064;        // "NULL IP"
constexpr uint32_t kMsgRestored = 10026;     // "Succeeded to restored default"
constexpr uint32_t kMsgRestoreFailed = 10027;
constexpr uint32_t kMsgInvalidIp = 10047;
constexpr uint32_t kMsgSuccess = 10048;  // "Success"
constexpr uint32_t kMsgInvalidGateway = 10051;
constexpr uint32_t kRestoreSettleMs = 2'000;
// Host number 217 is never given out.
constexpr int kSkippedHost = 217;

// Addresses in host byte order.
struct IpSetValues {
    uint32_t address = 0;
    uint32_t mask = 0;
    uint32_t gateway = 0;
};

struct IpSetRun {
    std::vector<DeviceResult> results;  // one per target; the new address as detail
    int next_host = 0;                  // the host number the next device would have had
    // Why the run ended early, in the order to show: {} or {2062}, {2063}, {2064, 2063}.
    std::vector<uint32_t> stop_messages;
};

// The first three bytes of the entered address with consecutive host numbers from its
// fourth upwards, 217 left out; the run stops before a host number outside 2 … 254 and at
// the first datagram not sent. One device after the other, then the neighbour cache is
// flushed.
IpSetRun SetIp(command::IDeviceChannel& channel, const std::vector<Target>& targets,
               const IpSetValues& values, const RunControl& control = {});

// What a run of SetIp with these values would do, before anything is sent: each target's
// new address (empty where the run would stop before it) and whether, under the entered
// mask, that address lies outside the network the device is on now.
struct IpPlanEntry {
    Target target;
    std::string new_address;
    bool leaves_network = false;
    friend bool operator==(const IpPlanEntry&, const IpPlanEntry&) = default;
};
std::vector<IpPlanEntry> PlanIpSetting(const std::vector<Target>& targets,
                                       const IpSetValues& values);

// The panel's address, mask and gateway: 0 when they may be sent, else the message.
uint32_t CheckPanelAddress(const std::string& address, const std::string& mask,
                           const std::string& gateway);
// One device's address, mask and gateway as typed (checked with CheckPanelAddress first).
DeviceResult ApplyAddress(command::IDeviceChannel& channel, const Target& target,
                          const std::string& address, const std::string& mask,
                          const std::string& gateway);

// RTSP and web port texts as typed; a device succeeded when it answered "[Success]".
std::vector<DeviceResult> ApplyPorts(command::IDeviceChannel& channel,
                                     const std::vector<Target>& targets, const std::string& rtsp,
                                     const std::string& web, const RunControl& control = {});

// Asks every device to restore its defaults; any reply counts as done. Then waits 2 s (cut
// short by a stop) so that the devices have left the network before the caller drops them.
std::vector<DeviceResult> RestoreDefaults(command::IDeviceChannel& channel, platform::Clock& clock,
                                          const std::vector<Target>& targets,
                                          const RunControl& control = {});

}  // namespace operations
