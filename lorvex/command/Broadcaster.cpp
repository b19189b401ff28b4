#include "lorvex/command/Broadcaster.h"

#include <array>
#include <cstring>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "common/debuglog/DebugLog.h"
#include "common/platform/Socket.h"
#include "lorvex/command/Catalogue.h"
#include "lorvex/command/internal/QuerySockets.h"

namespace command {

namespace {

using internal::DrainQuerySocket;
using internal::LogSendError;
using internal::OpenCommandSocket;
using internal::QuerySocket;
using internal::RefuseUnsafeId;

// Query sockets kept open between queries: a poll of a thousand devices every few seconds
// would otherwise open and close hundreds of sockets a second. A socket goes back only after
// a query that got its answer to its first datagram (no late reply is due), and whatever
// reached it meanwhile is read away before it serves again, so a query never sees another's
// reply and two queries never share a port.
class QuerySocketPool {
public:
    static constexpr size_t kMaxIdlePerAddress = 8;
    static constexpr size_t kMaxIdle = 64;

    std::optional<QuerySocket> Take(uint32_t local) {
        std::optional<QuerySocket> taken;
        {
            std::lock_guard lock(m_mutex);
            for (size_t i = m_idle.size(); i-- > 0;) {
                if (m_idle[i].local != local) continue;
                taken = std::move(m_idle[i]);
                m_idle.erase(m_idle.begin() + static_cast<std::ptrdiff_t>(i));
                break;
            }
        }
        if (taken) DrainQuerySocket(taken->socket);
        return taken;
    }

    void Give(QuerySocket&& query) {
        std::lock_guard lock(m_mutex);
        size_t same = 0;
        for (const auto& idle : m_idle) same += idle.local == query.local ? 1 : 0;
        if (same >= kMaxIdlePerAddress) return;
        if (m_idle.size() >= kMaxIdle) m_idle.erase(m_idle.begin());
        m_idle.push_back(std::move(query));
    }

private:
    std::mutex m_mutex;
    std::vector<QuerySocket> m_idle;
};

QuerySocketPool& QuerySockets() {
    internal::MakePortPool();  // made first, so it outlives the leases of the pooled sockets
    static QuerySocketPool pool;
    return pool;
}

// Waits for one datagram; true with the text when one of 1 … 2 048 bytes arrived.
bool WaitForReply(platform::UdpSocket& socket, std::string& text) {
    return platform::WaitReadable(socket.Fd(), kReplyWaitMs) && internal::ReadReply(socket, text);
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

std::optional<uint32_t> Broadcaster::DeviceSubnetAddress(const std::string& device_address) const {
    return internal::SubnetBindAddress(m_interfaces, device_address);
}

bool Broadcaster::BindToDeviceSubnet(platform::UdpSocket& socket, const std::string& device_address,
                                     uint16_t port) const {
    const auto address = DeviceSubnetAddress(device_address);
    if (!address) return false;
    if (*address == 0) return true;
    socket.SetReuseAddress(true);
    return socket.Bind({*address, port});
}

bool Broadcaster::SendCommand(const std::string& device_id, const std::string& command,
                              const std::string& device_address) {
    m_lastStatus = ChannelStatus::kRefused;
    m_lastSendError = 0;
    if (RefuseUnsafeId(device_id)) return false;
    m_lastStatus = ChannelStatus::kSendFailed;
    auto socket = OpenCommandSocket();
    if (!socket.Valid()) return false;
    // An unbound broadcast leaves by the default route only.
    if (!device_address.empty() && !BindToDeviceSubnet(socket, device_address, 0)) return false;
    const std::string datagram = BuildCommandDatagram(device_id, command);
    const platform::Ipv4Endpoint to{platform::kIpv4Broadcast, static_cast<uint16_t>(m_port)};
    if (socket.SendTo(datagram, to) < 0) {
        m_lastSendError = LogSendError();
        return false;
    }
    m_lastStatus = ChannelStatus::kOk;
    return true;
}

bool Broadcaster::QueryCommand(const std::string& device_id, const std::string& device_address,
                               const std::string& command, std::string& reply) {
    m_lastStatus = ChannelStatus::kRefused;
    m_lastSendError = 0;
    if (RefuseUnsafeId(device_id)) return false;
    m_lastStatus = ChannelStatus::kSendFailed;
    const auto local = DeviceSubnetAddress(device_address);
    if (!local) return false;
    std::optional<QuerySocket> pooled = QuerySockets().Take(*local);
    if (!pooled) {
        QuerySocket fresh = internal::OpenQuerySocket(*local);
        if (!fresh.socket.Valid()) return false;
        pooled = std::move(fresh);
    }
    platform::UdpSocket& socket = pooled->socket;

    const std::string datagram = BuildCommandDatagram(device_id, command);
    const auto port = static_cast<uint16_t>(m_port);
    if (socket.SendTo(datagram, {platform::kIpv4Broadcast, port}) < 0) {
        m_lastSendError = LogSendError();
        return false;
    }
    std::string text;
    if (WaitForReply(socket, text)) {
        reply = std::move(text);
        m_lastStatus = ChannelStatus::kOk;
        QuerySockets().Give(std::move(*pooled));
        return true;
    }

    // From here a late answer may still come: this socket is not used again.
    const auto group = platform::ParseIpv4(m_groupAddress).value_or(0);
    if (socket.SendTo(datagram, {group, port}) < 0) {
        m_lastSendError = LogSendError();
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
