#pragma once
// Peers for the SDK's tests, all on loopback: GStreamer's RTSP server as a child process,
// and a TCP listener that takes connections and never answers.

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ServerScript.h"

namespace sdktest {

class GstRtspServer {
public:
    // Starts the server with one user; `auth` is "digest" or "basic". Ready() is false
    // when it could not start (Error() says why).
    GstRtspServer(const std::string& user, const std::string& password, const std::string& auth,
                  const std::vector<std::string>& paths = {"/"});

    bool Ready() const { return m_script.Port() != 0; }
    uint16_t Port() const { return m_script.Port(); }
    const std::string& Error() const { return m_script.Error(); }

private:
    ServerScript m_script;
};

// Accepts connections and reads what comes, answering nothing.
class SilentServer {
public:
    SilentServer();
    ~SilentServer();
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;
    uint16_t Port() const { return m_port; }

private:
    int m_fd = -1;
    uint16_t m_port = 0;
};

// A loopback port with nothing listening on it.
uint16_t ClosedPort();

}  // namespace sdktest
