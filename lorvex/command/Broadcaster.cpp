#include "lorvex/command/Broadcaster.h"

#include <cstring>
#include <mutex>
#include <random>
#include <set>
#include <vector>

#include "common/debuglog/DebugLog.h"
#include "common/platform/Socket.h"
#include "lorvex/command/Catalogue.h"

namespace command {

namespace {

// Opens a command socket with the options every sender sets; invalid on failure.
platform::UdpSocket OpenCommandSocket() {
    auto socket = platform::UdpSocket::Open();
    if (!socket.Valid()) return socket;
    if (!socket.SetBroadcast(true) || !socket.SetReceiveTimeoutMs(1)) {
        LORVEX_LOG(kLogError, "Start Search Set Sockopt Failed. Error = %d",
                   platform::LastSocketError());
        return {};
    }
    return socket;
}

// A device ID that could add fields to the datagram or retarget it is never sent.
bool RefuseUnsafeId(const std::string& device_id) {
    const std::string error = CheckDeviceId(device_id);
    if (error.empty()) return false;
    LORVEX_LOG(kLogError, "command not sent: %s", error.c_str());
    return true;
}

void LogSendError() {
    const int error = platform::LastSocketError();
    LORVEX_LOG(kLogError, "Lorvex sent error!");
    LORVEX_LOG(kLogError, "Start Search Set Sockopt Failed. Error = %d", error);
}

// Query ports in use by this process. Two concurrent queries on one port would take each
// other's replies (no reply is checked against its request), so a port is drawn again
// until it is free here.
class QueryPortPool {
public:
    uint16_t Acquire() {
        thread_local std::minstd_rand random(std::random_device{}());
        std::lock_guard lock(m_mutex);
        for (;;) {
            const auto port = static_cast<uint16_t>(kQueryPortBase + (random() & 0x7FFF));
            if (m_inUse.insert(port).second) return port;
        }
    }
    void Release(uint16_t port) {
        std::lock_guard lock(m_mutex);
        m_inUse.erase(port);
    }

private:
    std::mutex m_mutex;
    std::set<uint16_t> m_inUse;
};

QueryPortPool& QueryPorts() {
    static QueryPortPool pool;
    return pool;
}

class PortLease {
public:
    PortLease() : m_port(QueryPorts().Acquire()) {}
    ~PortLease() { QueryPorts().Release(m_port); }
    PortLease(const PortLease&) = delete;
    PortLease& operator=(const PortLease&) = delete;
    uint16_t Port() const { return m_port; }

private:
    uint16_t m_port;
};

// Waits for one datagram; true with the text when one of 1 … 2 048 bytes arrived.
bool WaitForReply(platform::UdpSocket& socket, std::string& text) {
    if (!platform::WaitReadable(socket.Fd(), kReplyWaitMs)) return false;
    std::vector<char> buffer(kReplyBufferBytes, '\0');
    const auto datagram = socket.ReceiveFrom(std::span<char>(buffer));
    if (!datagram || datagram->size == 0 || datagram->Truncated()) return false;
    text.assign(buffer.data(), ::strnlen(buffer.data(), datagram->size));
    return true;
}

}  // namespace

std::string BuildCommandDatagram(const std::string& device_id, const std::string& command) {
    return "RZMMETHOD * KVT/1.0\r\nID=" + device_id + "#RzmCmd=" + command + "#";
}

Broadcaster::Broadcaster(std::string group_address, int port,
                         const discovery::LocalIpList& interfaces)
    : m_groupAddress(std::move(group_address)), m_port(port), m_interfaces(interfaces) {}

bool Broadcaster::IsSameSubnet(const std::string& a, const std::string& b,
                               const std::string& mask) {
    const auto x = platform::ParseIpv4(a);
    const auto y = platform::ParseIpv4(b);
    const auto m = platform::ParseIpv4(mask);
    if (!x || !y || !m) return false;
    return (*x & *m) == (*y & *m);
}

std::string Broadcaster::LocalAddressFor(const discovery::LocalIpList& interfaces,
                                         const std::string& device_address) {
    for (const auto& local : interfaces) {
        if (IsSameSubnet(local.address, device_address, local.mask)) return local.address;
    }
    return {};
}

bool Broadcaster::BindToDeviceSubnet(platform::UdpSocket& socket, const std::string& device_address,
                                     uint16_t port) const {
    const std::string local = LocalAddressFor(m_interfaces, device_address);
    if (local.empty()) return true;
    socket.SetReuseAddress(true);
    const auto address = platform::ParseIpv4(local);
    return address && socket.Bind({*address, port});
}

bool Broadcaster::SendCommand(const std::string& device_id, const std::string& command,
                              const std::string& device_address) {
    m_lastStatus = ChannelStatus::kRefused;
    if (RefuseUnsafeId(device_id)) return false;
    m_lastStatus = ChannelStatus::kSendFailed;
    auto socket = OpenCommandSocket();
    if (!socket.Valid()) return false;
    // An unbound broadcast leaves by the default route only.
    if (!device_address.empty() && !BindToDeviceSubnet(socket, device_address, 0)) return false;
    const std::string datagram = BuildCommandDatagram(device_id, command);
    const platform::Ipv4Endpoint to{platform::kIpv4Broadcast, static_cast<uint16_t>(m_port)};
    if (socket.SendTo(datagram, to) < 0) {
        LogSendError();
        return false;
    }
    m_lastStatus = ChannelStatus::kOk;
    return true;
}

bool Broadcaster::QueryCommand(const std::string& device_id, const std::string& device_address,
                               const std::string& command, std::string& reply) {
    m_lastStatus = ChannelStatus::kRefused;
    if (RefuseUnsafeId(device_id)) return false;
    m_lastStatus = ChannelStatus::kSendFailed;
    auto socket = OpenCommandSocket();
    if (!socket.Valid()) return false;
    const PortLease lease;
    if (!BindToDeviceSubnet(socket, device_address, lease.Port())) return false;

    const std::string datagram = BuildCommandDatagram(device_id, command);
    const auto port = static_cast<uint16_t>(m_port);
    if (socket.SendTo(datagram, {platform::kIpv4Broadcast, port}) < 0) {
        LogSendError();
        return false;
    }
    std::string text;
    if (WaitForReply(socket, text)) {
        reply = std::move(text);
        m_lastStatus = ChannelStatus::kOk;
        return true;
    }

    const auto group = platform::ParseIpv4(m_groupAddress).value_or(0);
    if (socket.SendTo(datagram, {group, port}) < 0) {
        LogSendError();
        return false;
    }
    if (WaitForReply(socket, text)) {
        reply = std::move(text);
        m_lastStatus = ChannelStatus::kOk;
        return true;
    }
    m_lastStatus = ChannelStatus::kNoReply;
    return false;
}

QueryFunction MakeQueryFunction(const discovery::LocalIpList& interfaces) {
    return [&interfaces](const std::string& id, const std::string& address,
                         const std::string& command, std::string& reply) {
        return Broadcaster(kGroupAddress, kCommandPort, interfaces)
            .QueryCommand(id, address, command, reply);
    };
}

}  // namespace command
