#pragma once
// The command channel: text commands addressed to a device ID, sent over UDP to the
// broadcast address (and, for a query without an answer, to the multicast group). Callers
// make one Broadcaster per device and step; a send opens its own socket, a query takes one
// of its own from a small pool, so calls on different threads share nothing.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "common/platform/Socket.h"
#include "lorvex/command/DeviceChannel.h"
#include "lorvex/discovery/LocalInterfaces.h"

namespace command {

constexpr uint16_t kCommandPort = 8002;
constexpr const char* kGroupAddress = "230.230.230.230";
constexpr uint32_t kReplyWaitMs = 200;
constexpr size_t kReplyBufferBytes = 2048;
constexpr uint16_t kQueryPortBase = 30000;
constexpr uint32_t kMsgSendFailed = 10008;  // "Failed to send control command"

std::string BuildCommandDatagram(const std::string& device_id, const std::string& command);

class Broadcaster {
public:
    Broadcaster(std::string group_address, int port, const discovery::LocalIpList& interfaces);

    // Broadcasts the command once; no reply is read. True when it was handed to the network.
    // With the device's address the datagram leaves from the local interface in its subnet
    // (as a query does), so a PC on several networks reaches devices on each of them.
    bool SendCommand(const std::string& device_id, const std::string& command,
                     const std::string& device_address = {});
    // Broadcasts, waits 200 ms for a reply, then tries the multicast group and waits again.
    // The first datagram of at most 2 048 bytes inside a wait is the reply; a longer one
    // counts as no reply in that wait. `reply` is written only on success.
    bool QueryCommand(const std::string& device_id, const std::string& device_address,
                      const std::string& command, std::string& reply);

    // (a AND mask) == (b AND mask); false when any of the three is not an IPv4 address.
    static bool IsSameSubnet(const std::string& a, const std::string& b, const std::string& mask);
    // The address of the first local interface whose subnet holds `device_address`; empty
    // when none does.
    static std::string LocalAddressFor(const discovery::LocalIpList& interfaces,
                                       const std::string& device_address);

    // Why the last call failed (kOk after a success). No message is shown here: the caller
    // decides what the user sees.
    ChannelStatus LastStatus() const { return m_lastStatus; }
    // The socket error of the last call's failed send (such as EMSGSIZE for a command longer
    // than a datagram holds); 0 when no send failed.
    int LastSendError() const { return m_lastSendError; }

private:
    // The first local interface address in the device's subnet; 0 when none matches.
    std::optional<uint32_t> DeviceSubnetAddress(const std::string& device_address) const;
    // Binds to the first local interface in the device's subnet; true when none matches.
    bool BindToDeviceSubnet(platform::UdpSocket& socket, const std::string& device_address,
                            uint16_t port) const;

    std::string m_groupAddress;
    int m_port;
    const discovery::LocalIpList& m_interfaces;
    ChannelStatus m_lastStatus = ChannelStatus::kOk;
    int m_lastSendError = 0;
};

// A command query through a new Broadcaster per call, in the form the liveness poll takes.
using QueryFunction = std::function<bool(const std::string& id, const std::string& address,
                                         const std::string& command, std::string& reply)>;
QueryFunction MakeQueryFunction(const discovery::LocalIpList& interfaces);

}  // namespace command
