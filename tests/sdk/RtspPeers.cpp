/*
 * Sets up the far ends that RTSP client tests connect to, all on 127.0.0.1. Ports are picked by
 * the system and read back, so parallel runs do not collide. The GStreamer server gets its command
 * line here and leaves process control to ServerScript, while the silent server is just a
 * listening socket held open until destruction.
 */
#include "RtspPeers.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace sdktest {

namespace {

uint16_t BoundPort(int fd) {
    sockaddr_in address{};
    socklen_t length = sizeof(address);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

// The port field stays 0, so bind picks a free one; BoundPort then finds out which.
int LoopbackSocket() {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    return fd;
}

}  // namespace

GstRtspServer::GstRtspServer(const std::string& user, const std::string& password,
                             const std::string& auth, const std::vector<std::string>& paths)
    : m_script(
          [&] {
              std::vector<std::string> args{SDK_TEST_PYTHON, SDK_TEST_GST_SERVER,
                                            "--user",        user,
                                            "--password",    password,
                                            "--auth",        auth,
                                            "--address",     "127.0.0.1",
                                            "--port",        "0"};
              // Each path becomes its own "--path" pair, so {"/a", "/b"} adds four arguments.
              for (const auto& path : paths) {
                  args.push_back("--path");
                  args.push_back(path);
              }
              return args;
          }(),
          "python3-gi and gir1.2-gst-rtsp-server-1.0") {}

SilentServer::SilentServer() {
    m_fd = LoopbackSocket();
    // Nothing calls accept: the kernel completes the handshakes itself, so clients connect and
    // then wait for a reply.
    listen(m_fd, 16);
    m_port = BoundPort(m_fd);
}

SilentServer::~SilentServer() {
    close(m_fd);
}

uint16_t ClosedPort() {
    const int fd = LoopbackSocket();
    // The port must be read before the close, as the number is lost with the socket.
    const uint16_t port = BoundPort(fd);
    close(fd);
    return port;
}

}  // namespace sdktest
