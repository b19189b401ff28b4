/*
 * Carries out commands, queries and address changes over sockets made for the single call.
 * Commands and queries go through a Broadcaster, address changes through a CIpSetChannel, and both
 * results are expressed as a ChannelStatus. The interface list is the only state kept between
 * calls, and it decides which local address a datagram leaves from.
 */
#include "lorvex/command/DeviceChannel.h"

#include "lorvex/command/Broadcaster.h"
#include "lorvex/command/Catalogue.h"
#include "lorvex/command/IpSetChannel.h"
#include "lorvex/util/SystemUtil.h"

namespace command {

const char* ChannelStatusName(ChannelStatus status) {
    switch (status) {
        case ChannelStatus::kOk:
            return "ok";
        case ChannelStatus::kNoReply:
            return "no reply";
        case ChannelStatus::kSendFailed:
            return "send failed";
        case ChannelStatus::kRefused:
            return "refused";
    }
    // Reached only by a value outside the enumeration; the caller still gets a printable text.
    // With no default case above, a compiler can warn when a new status is left out.
    return "?";
}

CDeviceChannel::CDeviceChannel(discovery::LocalIpList interfaces)
    : m_interfaces(std::move(interfaces)) {}

ChannelStatus CDeviceChannel::SendCommand(const std::string& id, const std::string& address,
                                          const std::string& command) {
    // A new Broadcaster for each call, so the status read afterwards belongs to this send and not
    // to an earlier one.
    Broadcaster broadcaster(kGroupAddress, kCommandPort, m_interfaces);
    broadcaster.SendCommand(id, command, address);
    return broadcaster.LastStatus();
}

ChannelStatus CDeviceChannel::QueryCommand(const std::string& id, const std::string& address,
                                           const std::string& command, std::string& reply) {
    Broadcaster broadcaster(kGroupAddress, kCommandPort, m_interfaces);
    broadcaster.QueryCommand(id, address, command, reply);
    return broadcaster.LastStatus();
}

ChannelStatus CDeviceChannel::SendIpSet(const std::string& id, const std::string& address,
                                        const std::string& new_address,
                                        const std::array<uint8_t, 4>& mask,
                                        const std::array<uint8_t, 4>& gateway) {
    // CIpSetChannel makes the same checks but answers only true or false. Testing here first lets
    // the caller tell kRefused from kSendFailed, and no socket is opened for a refused text.
    if (!CheckDeviceId(id).empty() || !CheckWireText(new_address, false, "address").empty() ||
        new_address == "0.0.0.0" || DottedBytes(mask) == "0.0.0.0" ||
        DottedBytes(gateway) == "0.0.0.0")
        return ChannelStatus::kRefused;
    // A failed send closes its channel for good; with one channel per call, the next device is not
    // affected.
    CIpSetChannel channel(kCommandPort);
    if (!channel.Open()) return ChannelStatus::kSendFailed;
    // From the interface in the device's subnet: an unbound broadcast follows the default
    // route, which may lead elsewhere or not exist on a camera LAN.
    return channel.SendIpSet(id, new_address, mask, gateway,
                             IpSetBindAddress(m_interfaces, address, new_address))
               ? ChannelStatus::kOk
               : ChannelStatus::kSendFailed;
}

void CDeviceChannel::FlushNeighbourCache() {
    util::FlushArpCache();
}

}  // namespace command
