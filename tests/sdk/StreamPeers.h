#pragma once
// GStreamer's RTSP server with live H.264 / H.265 test video (tests/sdk/rtsp_media_server.py)
// as a child process on loopback, for the stream tests.

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace sdktest {

class GstMediaServer {
public:
    // `mounts` are "PATH=KIND" (see the script); Digest login with `user` / `password`.
    GstMediaServer(const std::string& user, const std::string& password,
                   const std::vector<std::string>& mounts);
    ~GstMediaServer();
    GstMediaServer(const GstMediaServer&) = delete;
    GstMediaServer& operator=(const GstMediaServer&) = delete;

    bool Ready() const { return m_port != 0; }
    uint16_t Port() const { return m_port; }
    const std::string& Error() const { return m_error; }
    // Ends the server at once, as a crash or a pulled cable would.
    void Kill();

private:
    pid_t m_pid = -1;
    int m_stdin = -1;
    uint16_t m_port = 0;
    std::string m_error;
};

}  // namespace sdktest
