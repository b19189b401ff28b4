/*
 * Plays an RTSP device on a loopback TCP port, answering requests and keeping the bodies of
 * SET_PARAMETER for a test to look at. The constructor opens the port and starts a thread, which
 * accepts a connection and stays in Serve until it closes or the device stops. The mutex guards
 * the bodies, which that thread writes and the test reads.
 */
#include "FakeRtspDevice.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace sdktest {

namespace {

// The value of header `name` (as the client spells it), or "".
std::string Header(const std::string& head, const std::string& name) {
    // The leading line break ties the match to the start of a header line. A missing
    // Content-Length yields "", which strtoul turns into 0, so the request has no body.
    const size_t at = head.find("\r\n" + name + ":");
    if (at == std::string::npos) return {};
    size_t begin = at + name.size() + 3;
    while (begin < head.size() && head[begin] == ' ') ++begin;
    return head.substr(begin, head.find("\r\n", begin) - begin);
}

}  // namespace

FakeRtspDevice::FakeRtspDevice() {
    m_listen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port is left at 0, so the system picks a free one, which getsockname then reports.
    // Listening begins before the thread starts, so a client can connect as soon as the
    // constructor returns.
    bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    listen(m_listen, 8);
    socklen_t length = sizeof(address);
    getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] {
        while (!m_stop) {
            pollfd ready{m_listen, POLLIN, 0};
            // The 50 ms limit lets the loop notice the stop flag while no client comes.
            if (poll(&ready, 1, 50) != 1) continue;
            const int fd = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) Serve(fd);
        }
    });
}

FakeRtspDevice::~FakeRtspDevice() {
    m_stop = true;
    // The thread polls the listening socket, so it must end before that is closed.
    m_thread.join();
    close(m_listen);
}

std::vector<std::string> FakeRtspDevice::Bodies() {
    std::lock_guard lock(m_mutex);
    return m_bodies;
}

// One connection at a time: the client keeps one.
void FakeRtspDevice::Serve(int fd) {
    std::string in;
    while (!m_stop) {
        pollfd ready{fd, POLLIN, 0};
        if (poll(&ready, 1, 50) != 1) continue;
        char buffer[4096];
        const ssize_t n = read(fd, buffer, sizeof(buffer));
        if (n <= 0) break;
        in.append(buffer, static_cast<size_t>(n));
        // One read can bring several requests or part of one; complete ones are answered in turn
        // and the rest waits in the buffer.
        for (;;) {
            const size_t end = in.find("\r\n\r\n");
            if (end == std::string::npos) break;
            // Keeps the last header's line break, which Header needs to find the end of its value.
            const std::string head = in.substr(0, end + 2);
            const size_t body_bytes =
                std::strtoul(Header(head, "Content-Length").c_str(), nullptr, 10);
            if (in.size() < end + 4 + body_bytes) break;
            const std::string body = in.substr(end + 4, body_bytes);
            in.erase(0, end + 4 + body_bytes);
            int status = 200;
            if (head.rfind("SET_PARAMETER", 0) == 0) {
                std::lock_guard lock(m_mutex);
                m_bodies.push_back(body);
                status = m_status;
            }
            const std::string reply = "RTSP/1.0 " + std::to_string(status) +
                                      " Status\r\nCSeq: " + Header(head, "CSeq") +
                                      "\r\nSession: 5d1a7c0e\r\nContent-Length: 0\r\n\r\n";
            if (write(fd, reply.data(), reply.size()) < 0) break;
        }
    }
    close(fd);
}

}  // namespace sdktest
