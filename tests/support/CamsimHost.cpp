/*
 * Serves a simulated device fleet from a thread inside the test process. The constructor builds
 * the simulator from JSON, starts a server on it and, if that succeeds, runs the server's loop on
 * the thread; a failure at either step is kept as error text. Commands travel as one JSON line
 * over a socket in the sandbox, on a new connection each time, and the recorder helper is built on
 * that. The destructor stops the loop before the members go away.
 */
#include "tests/support/CamsimHost.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "common/platform/Clock.h"
#include "common/platform/LocalSocket.h"
#include "tools/camsim/Fleet.h"
#include "tools/camsim/Server.h"

namespace testsupport {

using json = nlohmann::json;

CamsimHost::CamsimHost(const json& fleet) {
    try {
        m_simulator = std::make_unique<camsim::Simulator>(
            camsim::BuildFleet(fleet).devices, std::vector<camsim::Link>{},
            camsim::SimulatorOptions{}, platform::SystemClock());
    } catch (const std::exception& error) {
        m_error = error.what();
        return;
    }
    camsim::ServerOptions options;
    options.port = 0;
    options.handle_signals = false;
    options.rtsp = true;
    options.bind_address = 0;
    options.control_path = (m_sandbox / "control").string();
    m_server = std::make_unique<camsim::Server>(*m_simulator, options);
    m_error = m_server->Start();
    // The loop thread exists only after a clean start, which is why the destructor can go by
    // joinable() alone.
    if (m_error.empty()) m_loop = std::thread([this] { m_server->Run(); });
}

CamsimHost::~CamsimHost() {
    if (m_loop.joinable()) {
        m_server->Stop();
        m_loop.join();
    }
}

json CamsimHost::Control(const json& command) {
    auto socket = platform::LocalStreamSocket::Connect((m_sandbox / "control").string());
    if (!socket.Valid() || !socket.SendAll(command.dump() + "\n", 5000)) return nullptr;
    const auto line = socket.ReadLine(5000);
    // Text that is not JSON yields a discarded value instead of an exception.
    return line ? json::parse(*line, nullptr, false) : json();
}

json CamsimHost::Recorder(const std::string& id, const json& set) {
    json command = {{"cmd", "recorder"}, {"device", id}};
    if (!set.is_null()) command["set"] = set;
    const json answer = Control(command);
    // A refusal or a missing answer is passed on whole, so the test can see the reason.
    if (!answer.is_object() || !answer.value("ok", false)) return answer;
    return answer.at("devices").at(0);
}

json RecorderFleet(uint16_t port) {
    const json users =
        json::array({{{"name", "admin"}, {"password", "adm"}, {"rights", 0xFFFFFFFFu}},
                     {{"name", "guest"}, {"password", "gst"}, {"rights", 0u}}});
    const json channels = json::array({{{"name", "Gate"}, {"recording", 1}},
                                       {{"name", "Yard"}},
                                       {{"name", "Hall"}, {"recording", 1}}});
    return {{"devices",
             {{{"id", "NVR1"},
               {"ip", "192.168.77.20"},
               {"rtsp_port", port},
               {"recorder", {{"channels", channels}, {"users", users}}}}}}};
}

uint16_t FreeTcpPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port stays 0, so bind lets the kernel choose one and getsockname reads it back.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

}  // namespace testsupport
