#include "RtspPeers.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace sdktest {

namespace {

uint16_t BoundPort(int fd) {
    sockaddr_in address{};
    socklen_t length = sizeof(address);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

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
                             const std::string& auth, const std::vector<std::string>& paths) {
    int in_pipe[2];
    int out_pipe[2];
    if (pipe2(in_pipe, O_CLOEXEC) != 0 || pipe2(out_pipe, O_CLOEXEC) != 0) {
        m_error = std::strerror(errno);
        return;
    }
    std::vector<std::string> args{SDK_TEST_PYTHON, SDK_TEST_GST_SERVER,
                                  "--user",        user,
                                  "--password",    password,
                                  "--auth",        auth,
                                  "--address",     "127.0.0.1",
                                  "--port",        "0"};
    for (const auto& path : paths) {
        args.push_back("--path");
        args.push_back(path);
    }
    m_pid = fork();
    if (m_pid == 0) {
        dup2(in_pipe[0], 0);
        dup2(out_pipe[1], 1);
        std::vector<char*> argv;
        for (auto& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(in_pipe[0]);
    close(out_pipe[1]);
    m_stdin = in_pipe[1];
    std::string line;
    pollfd ready{out_pipe[0], POLLIN, 0};
    while (line.find('\n') == std::string::npos && poll(&ready, 1, 10'000) == 1) {
        char buffer[256];
        const ssize_t n = read(out_pipe[0], buffer, sizeof(buffer));
        if (n <= 0) break;
        line.append(buffer, static_cast<size_t>(n));
    }
    close(out_pipe[0]);
    unsigned port = 0;
    if (std::sscanf(line.c_str(), "ready %u", &port) == 1 && port > 0 && port < 65536) {
        m_port = static_cast<uint16_t>(port);
    } else {
        m_error =
            "the GStreamer RTSP server did not start (needs python3-gi and "
            "gir1.2-gst-rtsp-server-1.0): '" +
            line + "'";
    }
}

GstRtspServer::~GstRtspServer() {
    if (m_stdin >= 0) close(m_stdin);  // the server ends when its input closes
    if (m_pid > 0) {
        for (int i = 0; i < 50; ++i) {
            if (waitpid(m_pid, nullptr, WNOHANG) == m_pid) return;
            usleep(20'000);
        }
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
}

SilentServer::SilentServer() {
    m_fd = LoopbackSocket();
    listen(m_fd, 16);
    m_port = BoundPort(m_fd);
}

SilentServer::~SilentServer() {
    close(m_fd);
}

uint16_t ClosedPort() {
    const int fd = LoopbackSocket();
    const uint16_t port = BoundPort(fd);
    close(fd);
    return port;
}

}  // namespace sdktest
