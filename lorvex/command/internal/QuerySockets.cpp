#include "lorvex/command/internal/QuerySockets.h"

#include <array>
#include <cstring>
#include <mutex>
#include <random>
#include <set>
#include <span>
#include <utility>

#include "common/debuglog/DebugLog.h"
#include "common/platform/Ipv4.h"
#include "lorvex/command/Broadcaster.h"
#include "lorvex/command/Catalogue.h"

namespace command::internal {

namespace {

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

}  // namespace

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

bool RefuseUnsafeId(const std::string& device_id) {
    const std::string error = CheckDeviceId(device_id);
    if (error.empty()) return false;
    LORVEX_LOG(kLogError, "command not sent: %s", error.c_str());
    return true;
}

int LogSendError() {
    const int error = platform::LastSocketError();
    LORVEX_LOG(kLogError, "Lorvex sent error!");
    LORVEX_LOG(kLogError, "Start Search Set Sockopt Failed. Error = %d", error);
    return error;
}

uint32_t SubnetBindAddress(const discovery::LocalIpList& interfaces,
                           const std::string& device_address) {
    for (const auto& local : interfaces) {
        if (!Broadcaster::IsSameSubnet(local.address, device_address, local.mask)) continue;
        return platform::ParseIpv4(local.address).value_or(0);
    }
    return 0;
}

void MakePortPool() {
    QueryPorts();
}

PortLease::PortLease() : m_port(QueryPorts().Acquire()) {}

PortLease::~PortLease() {
    if (m_port != 0) QueryPorts().Release(m_port);
}

PortLease::PortLease(PortLease&& other) noexcept : m_port(std::exchange(other.m_port, 0)) {}

PortLease& PortLease::operator=(PortLease&& other) noexcept {
    if (this != &other) {
        if (m_port != 0) QueryPorts().Release(m_port);
        m_port = std::exchange(other.m_port, 0);
    }
    return *this;
}

QuerySocket OpenQuerySocket(uint32_t local) {
    QuerySocket query{PortLease(), OpenCommandSocket(), local};
    if (!query.socket.Valid() || local == 0) return query;
    query.socket.SetReuseAddress(true);
    if (!query.socket.Bind({local, query.lease.Port()})) query.socket = {};
    return query;
}

void DrainQuerySocket(platform::UdpSocket& socket) {
    std::array<char, 64> scrap{};
    while (socket.ReceiveFrom(std::span<char>(scrap), /*wait=*/false)) {
    }
}

bool ReadReply(platform::UdpSocket& socket, std::string& text) {
    std::array<char, kReplyBufferBytes> buffer{};
    const auto datagram = socket.ReceiveFrom(std::span<char>(buffer));
    if (!datagram || datagram->size == 0 || datagram->Truncated()) return false;
    text.assign(buffer.data(), ::strnlen(buffer.data(), datagram->size));
    return true;
}

}  // namespace command::internal
