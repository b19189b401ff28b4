#pragma once
// The IP-setting datagram and its sender. The channel lives for one IP-setting run; a failed
// send closes it, after which every further send of that run fails.

#include <array>
#include <cstdint>
#include <map>
#include <string>

#include "common/platform/Socket.h"
#include "lorvex/discovery/LocalInterfaces.h"

namespace command {

constexpr uint32_t kMsgNullIp = 2064;  // "NULL IP"

std::string BuildIpSetDatagram(const std::string& device_id, const std::string& address,
                               const std::string& mask, const std::string& gateway);

// "%d.%d.%d.%d" of four address bytes.
std::string DottedBytes(const std::array<uint8_t, 4>& bytes);

// The local address a device's IP-setting datagram leaves from: the interface in the
// subnet of the device's current address, else the one in the subnet of its new address;
// empty when neither is local. An unbound broadcast follows the default route only, which
// may be another network or missing on a camera LAN.
std::string IpSetBindAddress(const discovery::LocalIpList& interfaces,
                             const std::string& device_address, const std::string& new_address);

class CIpSetChannel {
public:
    explicit CIpSetChannel(uint16_t port = 8002) : m_port(port) {}

    bool Open();
    bool IsOpen() const { return m_socket.Valid(); }
    // Sends the device its new address with the run's mask and gateway, from the local
    // address `bind_address` when one is given (see IpSetBindAddress). Refuses an address,
    // mask or gateway of 0.0.0.0 (the caller shows "NULL IP"). No reply is read.
    bool SendIpSet(const std::string& device_id, const std::string& new_address,
                   const std::array<uint8_t, 4>& mask, const std::array<uint8_t, 4>& gateway,
                   const std::string& bind_address = {});
    void Close();

private:
    // The run's socket bound to `bind_address` (opened on first use), or the unbound one.
    platform::UdpSocket* SocketFor(const std::string& bind_address);

    uint16_t m_port;
    platform::UdpSocket m_socket;
    std::map<uint32_t, platform::UdpSocket> m_bound;
};

}  // namespace command
