#include "lorvex/command/IpSetChannel.h"

#include "common/debuglog/DebugLog.h"
#include "lorvex/command/Broadcaster.h"
#include "lorvex/command/Catalogue.h"
#include "lorvex/command/internal/QuerySockets.h"

namespace command {

// The texts are inserted as they are, so a "#" or line break in one would add fields; SendIpSet
// checks the ID and address first. Each field, the last one included, ends with "#".
std::string BuildIpSetDatagram(const std::string& device_id, const std::string& address,
                               const std::string& mask, const std::string& gateway) {
    return "IPSET * KVT/1.0\r\nID=" + device_id + "#IP=" + address + "#SubMask=" + mask +
           "#GateWay=" + gateway + "#";
}

std::string DottedBytes(const std::array<uint8_t, 4>& bytes) {
    return std::to_string(bytes[0]) + "." + std::to_string(bytes[1]) + "." +
           std::to_string(bytes[2]) + "." + std::to_string(bytes[3]);
}

std::string IpSetBindAddress(const discovery::LocalIpList& interfaces,
                             const std::string& device_address, const std::string& new_address) {
    std::string local = Broadcaster::LocalAddressFor(interfaces, device_address);
    // A device on a foreign address (a factory default) is moved into the PC's subnet.
    if (local.empty()) local = Broadcaster::LocalAddressFor(interfaces, new_address);
    return local;
}

bool CIpSetChannel::Open() {
    auto socket = internal::OpenCommandSocket();
    if (!socket.Valid()) return false;
    m_socket = std::move(socket);
    return true;
}

platform::UdpSocket* CIpSetChannel::SocketFor(const std::string& bind_address) {
    if (bind_address.empty()) return &m_socket;
    const auto address = platform::ParseIpv4(bind_address);
    if (!address) return nullptr;
    if (auto it = m_bound.find(*address); it != m_bound.end()) return &it->second;
    auto socket = internal::OpenCommandSocket();
    if (!socket.Valid() || !socket.SetReuseAddress(true) || !socket.Bind({*address, 0})) {
        LORVEX_LOG(kLogError, "IP setting: cannot send from %s. Error = %d", bind_address.c_str(),
                   platform::LastSocketError());
        return nullptr;
    }
    return &m_bound.emplace(*address, std::move(socket)).first->second;
}

bool CIpSetChannel::SendIpSet(const std::string& device_id, const std::string& new_address,
                              const std::array<uint8_t, 4>& mask,
                              const std::array<uint8_t, 4>& gateway,
                              const std::string& bind_address) {
    // The unbound socket stands for the open state of the whole channel, so it must be valid even
    // when a bound one will do the sending.
    if (!m_socket.Valid()) return false;
    for (const auto& error :
         {CheckDeviceId(device_id), CheckWireText(new_address, false, "address")}) {
        if (!error.empty()) {
            LORVEX_LOG(kLogError, "IP setting not sent: %s", error.c_str());
            return false;
        }
    }
    const std::string mask_text = DottedBytes(mask);
    const std::string gateway_text = DottedBytes(gateway);
    if (new_address == "0.0.0.0" || mask_text == "0.0.0.0" || gateway_text == "0.0.0.0") {
        LORVEX_LOG(kLogError, "IP setting not sent: a null address");
        return false;
    }
    const std::string datagram =
        BuildIpSetDatagram(device_id, new_address, mask_text, gateway_text);
    LORVEX_LOG(kLogInfo, "设置IP：%s", datagram.c_str());
    platform::UdpSocket* socket = SocketFor(bind_address);
    if (socket == nullptr || socket->SendTo(datagram, {platform::kIpv4Broadcast, m_port}) < 0) {
        LORVEX_LOG(kLogError, "Lorvex sent error!");
        LORVEX_LOG(kLogError, "Start Search Set Sockopt Failed. Error = %d",
                   platform::LastSocketError());
        // Ends the run: the bound sockets go too, and later sends stop at the Valid test at the
        // top.
        Close();
        return false;
    }
    return true;
}

void CIpSetChannel::Close() {
    m_socket.Shutdown();
    m_socket.Close();
    m_bound.clear();
}

}  // namespace command
