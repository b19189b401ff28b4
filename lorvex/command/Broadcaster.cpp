#include "lorvex/command/Broadcaster.h"

#include <array>
#include <cstring>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <utility>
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

// Returns the error, taken before logging can change it.
int LogSendError() {
    const int error = platform::LastSocketError();
    LORVEX_LOG(kLogError, "Lorvex sent error!");
    LORVEX_LOG(kLogError, "Start Search Set Sockopt Failed. Error = %d", error);
    return error;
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
    ~PortLease() {
        if (m_port != 0) QueryPorts().Release(m_port);
    }
    PortLease(PortLease&& other) noexcept : m_port(std::exchange(other.m_port, 0)) {}
    PortLease& operator=(PortLease&& other) noexcept {
        if (this != &other) {
            if (m_port != 0) QueryPorts().Release(m_port);
            m_port = std::exchange(other.m_port, 0);
        }
        return *this;
    }
    PortLease(const PortLease&) = delete;
    PortLease& operator=(const PortLease&) = delete;
    uint16_t Port() const { return m_port; }

private:
    uint16_t m_port;
};

// A query socket bound to one local address and a port of its own.
struct QuerySocket {
    PortLease lease;  // released only after the socket below has closed
    platform::UdpSocket socket;
    uint32_t local = 0;  // 0: not bound to an interface
};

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
        if (taken) Drain(taken->socket);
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
    static void Drain(platform::UdpSocket& socket) {
        std::array<char, 64> scrap{};
        while (socket.ReceiveFrom(std::span<char>(scrap), /*wait=*/false)) {
        }
    }

    std::mutex m_mutex;
    std::vector<QuerySocket> m_idle;
};

QuerySocketPool& QuerySockets() {
    QueryPorts();  // made first, so it outlives the leases of the pooled sockets
    static QuerySocketPool pool;
    return pool;
}

// Waits for one datagram; true with the text when one of 1 … 2 048 bytes arrived.
bool WaitForReply(platform::UdpSocket& socket, std::string& text) {
    if (!platform::WaitReadable(socket.Fd(), kReplyWaitMs)) return false;
    std::array<char, kReplyBufferBytes> buffer{};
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

std::optional<uint32_t> Broadcaster::DeviceSubnetAddress(const std::string& device_address) const {
    for (const auto& local : m_interfaces) {
        if (!IsSameSubnet(local.address, device_address, local.mask)) continue;
        return platform::ParseIpv4(local.address);
    }
    return 0;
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
        QuerySocket fresh{PortLease(), OpenCommandSocket(), *local};
        if (!fresh.socket.Valid()) return false;
        if (!BindToDeviceSubnet(fresh.socket, device_address, fresh.lease.Port())) return false;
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
