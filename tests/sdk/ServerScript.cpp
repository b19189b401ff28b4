/*
 * Runs a server script as a child and ties its life to this object through two pipes. The
 * constructor blocks until the child prints its port or fails, leaving either a port or an error
 * text. The held end of the child's input keeps it running; closing that ends it, and Kill is the
 * fallback.
 */
#include "ServerScript.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace sdktest {

ServerScript::ServerScript(std::vector<std::string> args, const std::string& needs) {
    int in_pipe[2];
    int out_pipe[2];
    // Close-on-exec matters: if the child inherited the write end of its own input, it would never
    // see that input close. The dup2 copies do not carry the flag.
    if (pipe2(in_pipe, O_CLOEXEC) != 0 || pipe2(out_pipe, O_CLOEXEC) != 0) {
        m_error = std::strerror(errno);
        return;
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
    // With the parent's copy closed, a child that dies early ends the read below at once.
    close(out_pipe[1]);
    m_stdin = in_pipe[1];
    std::string line;
    pollfd ready{out_pipe[0], POLLIN, 0};
    // Ten seconds apply to each wait, not to the whole start.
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
        m_error = "the server script did not start (needs " + needs + "): '" + line + "'";
    }
}

ServerScript::~ServerScript() {
    if (m_stdin >= 0) close(m_stdin);  // the server ends when its input closes
    m_stdin = -1;
    if (m_pid > 0) {
        // 50 waits of 20 ms make up the one second allowed.
        for (int i = 0; i < 50; ++i) {
            if (waitpid(m_pid, nullptr, WNOHANG) == m_pid) return;
            usleep(20'000);
        }
    }
    Kill();
}

void ServerScript::Kill() {
    if (m_pid > 0) {
        kill(m_pid, SIGKILL);
        // Collects the exit status, so no zombie stays behind.
        waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }
    if (m_stdin >= 0) close(m_stdin);
    m_stdin = -1;
}

}  // namespace sdktest
