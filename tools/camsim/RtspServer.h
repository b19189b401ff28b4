#pragma once
// The RTSP control service's sockets: a TCP listener for every RTSP port the fleet uses,
// and the connections on them, all on the server's reactor. A connection belongs to the
// device whose address (and port) the client connected to.

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "common/platform/Reactor.h"
#include "common/platform/Socket.h"
#include "tools/camsim/RtspDevice.h"

namespace camsim {

class RtspServer {
public:
    RtspServer(platform::Reactor& reactor, Simulator& simulator, uint64_t seed);
    ~RtspServer();
    RtspServer(const RtspServer&) = delete;
    RtspServer& operator=(const RtspServer&) = delete;

    // Listens on every RTSP port of the fleet not listened on yet (after devices came or
    // changed their port too). The error names the first port that could not be opened.
    std::string Listen(uint32_t bind_address);
    void Close();

    size_t Connections() const { return m_connections.size(); }

private:
    struct Connection {
        platform::TcpSocket socket;
        std::optional<size_t> device;
        uint32_t local = 0;
        uint16_t port = 0;
        std::string in;
        std::string out;
        bool close_after_send = false;
    };
    static constexpr size_t kMaxConnections = 512;

    void OnAccept(uint16_t port);
    void OnReadable(int fd);
    void OnWritable(int fd);
    void Drop(int fd);
    void Flush(Connection& connection);

    platform::Reactor& m_reactor;
    Simulator& m_simulator;
    RtspDevices m_devices;
    std::map<uint16_t, platform::TcpSocket> m_listeners;
    std::map<int, std::unique_ptr<Connection>> m_connections;
};

}  // namespace camsim
