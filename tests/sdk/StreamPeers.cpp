#include "StreamPeers.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace sdktest {

GstMediaServer::GstMediaServer(const std::string& user, const std::string& password,
                               const std::vector<std::string>& mounts) {
    int in_pipe[2];
    int out_pipe[2];
    if (pipe2(in_pipe, O_CLOEXEC) != 0 || pipe2(out_pipe, O_CLOEXEC) != 0) {
        m_error = std::strerror(errno);
        return;
    }
    std::vector<std::string> args{SDK_TEST_PYTHON, SDK_TEST_GST_MEDIA_SERVER,
                                  "--user",        user,
                                  "--password",    password,
                                  "--port",        "0"};
    for (const auto& mount : mounts) {
        args.push_back("--mount");
        args.push_back(mount);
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
            "the GStreamer RTSP server did not start (needs python3-gi, "
            "gir1.2-gst-rtsp-server-1.0 and the x264 / x265 plug-ins): '" +
            line + "'";
    }
}

void GstMediaServer::Kill() {
    if (m_pid > 0) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }
    if (m_stdin >= 0) close(m_stdin);
    m_stdin = -1;
}

GstMediaServer::~GstMediaServer() {
    Kill();
}

}  // namespace sdktest
