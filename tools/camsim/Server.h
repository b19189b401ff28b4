#pragma once
// camsim's running form: the simulator behind the UDP front end and the control channel,
// all on one reactor thread, with the datagram log, the state file and the ready file.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/platform/DatagramPort.h"
#include "common/platform/LocalLineServer.h"
#include "common/platform/Reactor.h"
#include "tools/camsim/ControlCommands.h"
#include "tools/camsim/DatagramLog.h"
#include "tools/camsim/RtspServer.h"
#include "tools/camsim/Simulator.h"
#include "tools/camsim/UpgradeServer.h"

namespace camsim {

// The host's IPv4 interfaces that are up (not the loopback).
std::vector<Link> HostLinks();

struct ServerOptions {
    uint32_t bind_address = 0;
    uint16_t port = kDevicePort;
    std::string log_path;
    bool log_sent = false;
    std::string state_path;
    std::string control_path;
    std::string ready_path;
    bool handle_signals = true;  // SIGINT and SIGTERM end the run cleanly
    bool rtsp = false;           // the RTSP control service on the devices' RTSP ports
    bool upgrade = true;         // the firmware upload service on the devices' upgrade ports
};

class Server {
public:
    Server(Simulator& simulator, ServerOptions options);
    ~Server();

    // Opens the log, the sockets and the control channel, then writes the ready file.
    std::string Start();
    // Serves until "quit" or a signal; writes the state file at the end. False when the
    // event loop failed.
    bool Run();
    // Callable from any thread: Run() returns after the current round.
    void Stop() { m_reactor.RequestStop(); }

    uint16_t Port() const { return m_udp.Port(); }
    platform::Reactor& EventLoop() { return m_reactor; }

private:
    void OnDatagram(const Arrival& arrival, std::string_view payload);
    void Queue(Outgoing out);
    void FlushRound();
    std::string OnControlLine(std::string_view line);
    std::string LinkName(int ifindex) const;

    Simulator& m_simulator;
    ServerOptions m_options;
    platform::Reactor m_reactor;
    platform::DatagramPort m_udp;
    platform::LocalLineServer m_control;
    ControlCommands m_commands;
    DatagramLog m_log;
    std::vector<Outgoing> m_pending;
    std::vector<Outgoing> m_scratch;
    int m_signalFd = -1;
    std::unique_ptr<RtspServer> m_rtsp;
    std::unique_ptr<UpgradeServer> m_upgrade;
};

}  // namespace camsim
