#pragma once
// GStreamer's RTSP server with live H.264 / H.265 test video (tests/sdk/rtsp_media_server.py)
// as a child process on loopback, for the stream tests.

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ServerScript.h"

namespace sdktest {

class GstMediaServer {
public:
    // `mounts` are "PATH=KIND" (see the script); Digest login with `user` / `password`.
    GstMediaServer(const std::string& user, const std::string& password,
                   const std::vector<std::string>& mounts);

    bool Ready() const { return m_script.Port() != 0; }
    uint16_t Port() const { return m_script.Port(); }
    const std::string& Error() const { return m_script.Error(); }
    // Ends the server at once, as a crash or a pulled cable would.
    void Kill() { m_script.Kill(); }

private:
    ServerScript m_script;
};

}  // namespace sdktest
