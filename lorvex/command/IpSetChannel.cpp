#include "lorvex/command/IpSetChannel.h"

#include "common/debuglog/DebugLog.h"
#include "common/platform/UserNotice.h"
#include "lorvex/command/Catalogue.h"
#include "lorvex/i18n/MessageTable.h"

namespace command {

std::string BuildIpSetDatagram(const std::string& device_id, const std::string& address,
                               const std::string& mask, const std::string& gateway) {
    return "IPSET * KVT/1.0\r\nID=" + device_id + "#IP=" + address + "#SubMask=" + mask +
           "#GateWay=" + gateway + "#";
}

std::string DottedBytes(const std::array<uint8_t, 4>& bytes) {
    return std::to_string(bytes[0]) + "." + std::to_string(bytes[1]) + "." +
           std::to_string(bytes[2]) + "." + std::to_string(bytes[3]);
}

bool CIpSetChannel::Open() {
    auto socket = platform::UdpSocket::Open();
    if (!socket.Valid()) return false;
    if (!socket.SetBroadcast(true) || !socket.SetReceiveTimeoutMs(1)) {
        LORVEX_LOG(kLogError, "Start Search Set Sockopt Failed. Error = %d",
                   platform::LastSocketError());
        return false;
    }
    m_socket = std::move(socket);
    return true;
}

bool CIpSetChannel::SendIpSet(const std::string& device_id, const std::string& new_address,
                              const std::array<uint8_t, 4>& mask,
                              const std::array<uint8_t, 4>& gateway) {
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
        platform::ShowMessageBox(i18n::GetMessage(kMsgNullIp));
        return false;
    }
    const std::string datagram =
        BuildIpSetDatagram(device_id, new_address, mask_text, gateway_text);
    LORVEX_LOG(kLogInfo, "设置IP：%s", datagram.c_str());
    if (m_socket.SendTo(datagram, {platform::kIpv4Broadcast, m_port}) < 0) {
        LORVEX_LOG(kLogError, "Lorvex sent error!");
        LORVEX_LOG(kLogError, "Start Search Set Sockopt Failed. Error = %d",
                   platform::LastSocketError());
        m_socket.Shutdown();
        m_socket.Close();
        return false;
    }
    return true;
}

void CIpSetChannel::Close() {
    m_socket.Close();
}

}  // namespace command
