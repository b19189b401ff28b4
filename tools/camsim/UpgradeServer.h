#pragma once
// The devices' firmware upload service on the reactor: one TCP listener per device address
// on its upgrade port, closed while the device is down (so a client sees the reboot as
// refused connections) and opened again when it is up.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "common/platform/Reactor.h"
#include "tools/camsim/Simulator.h"
#include "tools/camsim/UpgradeDevice.h"

namespace camsim {

// The port device `device` takes packages on.
int UpgradePort(const Device& device);

class UpgradeServer {
public:
    UpgradeServer(platform::Reactor& reactor, Simulator& simulator);
    ~UpgradeServer();
    UpgradeServer(const UpgradeServer&) = delete;
    UpgradeServer& operator=(const UpgradeServer&) = delete;

    // Listeners follow the devices (addresses, ports, up or down); runs by itself every
    // 100 ms once started, and after every control command.
    void Start();
    void Sync();
    void Close();

private:
    using Endpoint = std::pair<uint32_t, uint16_t>;
    struct Connection {
        Endpoint local;
        UploadSession session;
    };

    void OnAccept(int listener, Endpoint local);
    void OnReadable(int fd);
    void Drop(int fd);
    // The device serving `local`, or -1.
    long DeviceAt(Endpoint local);

    platform::Reactor& m_reactor;
    Simulator& m_simulator;
    std::map<Endpoint, int> m_listeners;
    std::map<int, Connection> m_connections;
    std::set<Endpoint> m_failed;  // logged once
    bool m_started = false;
    bool m_closed = false;
};

}  // namespace camsim
