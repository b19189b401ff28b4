/*
 * Carries upload bytes between TCP sockets and the UploadSession of each connection, on reactor
 * callbacks. Sync works out which address and port pairs should be served and opens or closes
 * listeners to match; OnAccept gives a new socket its session, and OnReadable feeds that session
 * and carries out its result. Connections remember their local endpoint, not a device index, and
 * look the device up again on each read. A completed package reboots the device, and Sync then
 * brings the listeners in line.
 */
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "common/debuglog/DebugLog.h"
#include "common/platform/Ipv4.h"
#include "tools/camsim/UpgradeServer.h"

namespace camsim {

namespace {

constexpr uint32_t kSyncIntervalMs = 100;
constexpr size_t kReadBytes = 256 * 1024;

int OpenListener(uint32_t address, uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    // Lets bind succeed while old connections on this port are still in TIME_WAIT, which matters
    // because the listener is reopened after a reboot.
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(address);
    local.sin_port = htons(port);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        ::listen(fd, 64) != 0) {
        // close may overwrite errno, and Sync still logs the reason for the failure.
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

}  // namespace

// VersionAfter removes the rescue tag, so a device that takes over the version derived there moves
// from the rescue port to its ordinary one.
int UpgradePort(const Device& device) {
    if (device.state.ver_server.find("-RESCUE") != std::string::npos) return kRescueUpgradePort;
    return device.state.rtsp.upgrade_port;
}

UpgradeServer::UpgradeServer(platform::Reactor& reactor, Simulator& simulator)
    : m_reactor(reactor), m_simulator(simulator) {}

UpgradeServer::~UpgradeServer() {
    Close();
}

// A second call does nothing; it would otherwise start a second chain of ticks.
void UpgradeServer::Start() {
    if (m_started) return;
    m_started = true;
    Sync();
    // A named type rather than a lambda, so that it can schedule a fresh copy of itself. Once
    // m_closed is set, the next tick returns without doing so and the chain ends.
    struct Tick {
        UpgradeServer* server;
        void operator()() const {
            if (server->m_closed) return;
            server->Sync();
            server->m_reactor.After(kSyncIntervalMs, Tick{server});
        }
    };
    m_reactor.After(kSyncIntervalMs, Tick{this});
}

void UpgradeServer::Sync() {
    if (m_closed) return;
    // A set, so two devices that share an address and port get one listener. A device with both
    // addresses set adds two endpoints on the same port.
    std::set<Endpoint> wanted;
    for (size_t i = 0; i < m_simulator.Devices().size(); ++i) {
        if (m_simulator.IsDown(i)) continue;
        const Device& device = m_simulator.Devices()[i];
        const auto port = static_cast<uint16_t>(UpgradePort(device));
        for (const auto* text : {&device.state.ip, &device.state.wifi_ip}) {
            if (const auto address = platform::ParseIpv4(*text); address && *address != 0)
                wanted.insert({*address, port});
        }
    }
    for (auto it = m_listeners.begin(); it != m_listeners.end();) {
        if (wanted.count(it->first) != 0) {
            ++it;
            continue;
        }
        m_reactor.Unwatch(it->second);
        ::close(it->second);
        it = m_listeners.erase(it);
    }
    for (const auto& endpoint : wanted) {
        if (m_listeners.count(endpoint) != 0) continue;
        const int fd = OpenListener(endpoint.first, endpoint.second);
        if (fd < 0) {
            // A failed endpoint is tried again on each Sync but logged only the first time.
            // Success clears the entry, so a later failure is logged anew.
            if (m_failed.insert(endpoint).second) {
                LORVEX_LOG(kLogError, "camsim: upgrade service on %s:%u: %s",
                           platform::FormatIpv4(endpoint.first).c_str(), endpoint.second,
                           std::strerror(errno));
            }
            continue;
        }
        m_failed.erase(endpoint);
        m_listeners[endpoint] = fd;
        m_reactor.Watch(fd, POLLIN, [this, fd, endpoint](short) { OnAccept(fd, endpoint); });
    }
    // A device that went down drops its connections, as a rebooting camera does.
    std::vector<int> gone;
    // The descriptors are collected first because Drop erases from m_connections, which would
    // invalidate the loop's iterator.
    for (const auto& [fd, connection] : m_connections) {
        if (wanted.count(connection.local) == 0) gone.push_back(fd);
    }
    for (const int fd : gone) Drop(fd);
}

void UpgradeServer::Close() {
    if (m_closed) return;
    m_closed = true;
    for (const auto& [endpoint, fd] : m_listeners) {
        m_reactor.Unwatch(fd);
        ::close(fd);
    }
    m_listeners.clear();
    std::vector<int> open;
    for (const auto& entry : m_connections) open.push_back(entry.first);
    for (const int fd : open) Drop(fd);
}

long UpgradeServer::DeviceAt(Endpoint local) {
    auto& devices = m_simulator.Devices();
    for (size_t i = 0; i < devices.size(); ++i) {
        if (UpgradePort(devices[i]) != local.second) continue;
        for (const auto* text : {&devices[i].state.ip, &devices[i].state.wifi_ip}) {
            if (platform::ParseIpv4(*text) == local.first) return static_cast<long>(i);
        }
    }
    return -1;
}

// Accepts until accept4 fails, which on this non-blocking listener includes the queue being empty.
void UpgradeServer::OnAccept(int listener, Endpoint local) {
    for (;;) {
        const int fd = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) return;
        const long index = DeviceAt(local);
        // The device may have gone down or changed its address since the last Sync, while its
        // listener was still open.
        if (index < 0 || m_simulator.IsDown(static_cast<size_t>(index))) {
            ::close(fd);
            continue;
        }
        ++m_simulator.Devices()[static_cast<size_t>(index)].upload.connections;
        m_connections.emplace(fd, Connection{local, UploadSession{}});
        m_reactor.Watch(fd, POLLIN, [this, fd](short) { OnReadable(fd); });
    }
}

void UpgradeServer::OnReadable(int fd) {
    auto found = m_connections.find(fd);
    if (found == m_connections.end()) return;
    const long index = DeviceAt(found->second.local);
    if (index < 0) {
        Drop(fd);
        return;
    }
    // One buffer can serve all connections because Feed copies the head bytes it needs and keeps
    // no view of the data.
    static std::vector<uint8_t> buffer(kReadBytes);
    const ssize_t got = ::recv(fd, buffer.data(), buffer.size(), 0);
    if (got < 0 && (errno == EAGAIN || errno == EINTR)) return;
    Device& device = m_simulator.Devices()[static_cast<size_t>(index)];
    UploadSession::Result result =
        got > 0 ? found->second.session.Feed(device.upgrade, device.upload,
                                             std::span(buffer.data(), static_cast<size_t>(got)))
                : found->second.session.End(device.upgrade, device.upload);
    if (!result.answer.empty()) {
        // Eight bytes into an empty send buffer: a short write does not happen here.
        (void)::send(fd, result.answer.data(), result.answer.size(), MSG_NOSIGNAL);
    }
    // A linger time of zero makes close send a reset, so it has to be set before Drop closes the
    // socket.
    if (result.reset) {
        // A reset, not an orderly close: the client must not take the cut for the end.
        const linger abort{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    }
    if (result.close) Drop(fd);
    // The session is gone after Drop, but the result is a local copy and the record belongs to the
    // device. Calling Sync at once closes the listeners of a device that is now down, instead of
    // up to 100 ms later.
    if (result.completed) {
        LORVEX_LOG(kLogInfo, "camsim: %s holds a package of %u bytes, sha256 %s; rebooting",
                   device.state.id.c_str(), device.upload.length, device.upload.sha256.c_str());
        m_simulator.Reboot(static_cast<size_t>(index), device.upgrade.reboot_ms,
                           VersionAfter(device.upgrade, device.state.ver_server));
        Sync();
    }
}

// Unwatch comes before close because the system may give the same descriptor number to the next
// socket.
void UpgradeServer::Drop(int fd) {
    m_reactor.Unwatch(fd);
    ::close(fd);
    m_connections.erase(fd);
}

}  // namespace camsim
