#pragma once
// camsim in the test's own process, on a thread, with its RTSP side on loopback: a device
// alone on its RTSP port answers there on any address. Control() speaks its control channel.

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "tests/support/Sandbox.h"

namespace camsim {
class Simulator;
class Server;
}  // namespace camsim

namespace testsupport {

class CamsimHost {
public:
    // Builds the fleet and serves it; Error() is empty when it runs.
    explicit CamsimHost(const nlohmann::json& fleet);
    ~CamsimHost();
    CamsimHost(const CamsimHost&) = delete;
    CamsimHost& operator=(const CamsimHost&) = delete;

    const std::string& Error() const { return m_error; }
    // The answer to one control command; null when there was none.
    nlohmann::json Control(const nlohmann::json& command);
    // The "recorder" answer for one recorder: its users, blocks, ptz, playbacks.
    nlohmann::json Recorder(const std::string& id, const nlohmann::json& set = nullptr);

private:
    Sandbox m_sandbox;
    std::unique_ptr<camsim::Simulator> m_simulator;
    std::unique_ptr<camsim::Server> m_server;
    std::thread m_loop;
    std::string m_error;
};

// A fleet of one recorder "NVR1" on `port`: channels Gate (recording), Yard and Hall
// (recording); users admin/adm with every right and guest/gst with none.
nlohmann::json RecorderFleet(uint16_t port);

// A loopback port free a moment ago.
uint16_t FreeTcpPort();

}  // namespace testsupport
