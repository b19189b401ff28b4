#pragma once
// The IP-setting datagram and its sender. The socket lives for one IP-setting run; a failed
// send closes it, after which every further send of that run fails.

#include <array>
#include <cstdint>
#include <string>

#include "common/platform/Socket.h"

namespace command {

constexpr uint32_t kMsgNullIp = 2064;  // "NULL IP"

std::string BuildIpSetDatagram(const std::string& device_id, const std::string& address,
                               const std::string& mask, const std::string& gateway);

// "%d.%d.%d.%d" of four address bytes.
std::string DottedBytes(const std::array<uint8_t, 4>& bytes);

class CIpSetChannel {
public:
    explicit CIpSetChannel(uint16_t port = 8002) : m_port(port) {}

    bool Open();
    bool IsOpen() const { return m_socket.Valid(); }
    // Sends the device its new address with the run's mask and gateway. Refuses (message
    // "NULL IP") an address, mask or gateway of 0.0.0.0. No reply is read.
    bool SendIpSet(const std::string& device_id, const std::string& new_address,
                   const std::array<uint8_t, 4>& mask, const std::array<uint8_t, 4>& gateway);
    void Close();

private:
    uint16_t m_port;
    platform::UdpSocket m_socket;
};

}  // namespace command
