/*
 * Runs a request and answer service on non-blocking Unix sockets, driven by reactor callbacks.
 * Open binds the path and watches the listener, Accept gives each connection its own input and
 * output buffer, and OnClient collects bytes, passes complete lines to the handler and queues the
 * answers. Flush sends what the socket takes, and the rest waits for POLLOUT. The handler may call
 * Close from inside OnClient, so the client has to be looked up again after each handler call.
 */
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tools/camsim/ControlServer.h"

namespace camsim {

namespace {

constexpr size_t kMaxLineBytes = 16 << 20;

}  // namespace

ControlServer::~ControlServer() {
    Close();
}

std::string ControlServer::Open(const std::string& path, LineHandler handler) {
    m_handler = std::move(handler);
    sockaddr_un sa{};
    sa.sun_family = AF_UNIX;
    // The length must stay below the array size because the terminating zero is copied too; with
    // Linux's 108 bytes, 107 characters fit.
    if (path.size() >= sizeof sa.sun_path) return "control socket path too long: " + path;
    std::memcpy(sa.sun_path, path.c_str(), path.size() + 1);
    struct stat info {};
    // lstat judges a symbolic link as itself, so a link that points to a socket is refused instead
    // of unlinked.
    if (::lstat(path.c_str(), &info) == 0) {
        if (!S_ISSOCK(info.st_mode))
            return "control socket path " + path + " exists and is not a socket";
        ::unlink(path.c_str());
    }
    m_listenFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (m_listenFd < 0)
        return std::string("cannot open the control socket: ") + std::strerror(errno);
    if (::bind(m_listenFd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0 ||
        ::listen(m_listenFd, 16) != 0) {
        // Taken before close, which may overwrite errno.
        const std::string error = std::strerror(errno);
        ::close(m_listenFd);
        m_listenFd = -1;
        return "cannot listen on " + path + ": " + error;
    }
    m_path = path;
    m_reactor.Watch(m_listenFd, POLLIN, [this](short) { Accept(); });
    return {};
}

void ControlServer::Close() {
    // Each client gets at most 100 polls of 10 ms, so a reader that takes nothing delays the
    // shutdown by about one second.
    for (auto& [fd, client] : m_clients) {
        // The answer to "quit" is among these; give the reader a moment to take it.
        for (int tries = 0; !client.output.empty() && tries < 100; ++tries) {
            Flush(fd, client);
            if (client.output.empty()) break;
            pollfd pfd{fd, POLLOUT, 0};
            ::poll(&pfd, 1, 10);
        }
        m_reactor.Unwatch(fd);
        ::close(fd);
    }
    m_clients.clear();
    if (m_listenFd >= 0) {
        m_reactor.Unwatch(m_listenFd);
        ::close(m_listenFd);
        m_listenFd = -1;
        ::unlink(m_path.c_str());
    }
}

void ControlServer::Accept() {
    for (;;) {
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) return;
        // The entry must exist before events arrive, because OnClient ignores a descriptor it
        // cannot find in the map.
        m_clients[fd] = Client{};
        m_reactor.Watch(fd, POLLIN, [this, fd](short revents) { OnClient(fd, revents); });
    }
}

void ControlServer::Drop(int fd) {
    m_reactor.Unwatch(fd);
    ::close(fd);
    m_clients.erase(fd);
}

// Sends until the output is empty or send makes no progress, which covers a full socket buffer as
// well as a broken connection. Unsent bytes stay queued, and MSG_NOSIGNAL turns a vanished peer
// into an error instead of SIGPIPE.
void ControlServer::Flush(int fd, Client& client) {
    while (!client.output.empty()) {
        const ssize_t n = ::send(fd, client.output.data(), client.output.size(), MSG_NOSIGNAL);
        if (n <= 0) break;
        client.output.erase(0, static_cast<size_t>(n));
    }
}

void ControlServer::OnClient(int fd, short revents) {
    auto it = m_clients.find(fd);
    if (it == m_clients.end()) return;
    Client& client = it->second;
    bool closed = (revents & (POLLERR | POLLNVAL)) != 0;
    if ((revents & (POLLIN | POLLHUP)) != 0 && !closed) {
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n > 0) {
                client.input.append(buffer, static_cast<size_t>(n));
                continue;
            }
            if (n == 0) closed = true;
            break;
        }
        size_t start = 0;
        for (size_t end; (end = client.input.find('\n', start)) != std::string::npos;
             start = end + 1) {
            std::string_view line(client.input.data() + start, end - start);
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            if (line.find_first_not_of(" \t") == std::string_view::npos) continue;
            client.output += m_handler(line);
            client.output += '\n';
            // The handler may have closed the server (quit).
            if (m_clients.find(fd) == m_clients.end()) return;
        }
        // Removes the finished lines in one go and keeps the partial one: after "a\nbc" start is 2
        // and "bc" waits for more bytes.
        client.input.erase(0, start);
        if (client.input.size() > kMaxLineBytes) {
            client.output += "{\"ok\":false,\"error\":\"line longer than 16 MiB\"}\n";
            closed = true;
        }
        // A last line without its newline still counts when the client closes.
        if (closed && !client.input.empty()) {
            client.output += m_handler(client.input);
            client.output += '\n';
            client.input.clear();
            if (m_clients.find(fd) == m_clients.end()) return;
        }
    }
    Flush(fd, client);
    if (closed) {
        // Deliver what is left before letting go of the client.
        for (int tries = 0; !client.output.empty() && tries < 100; ++tries) {
            pollfd pfd{fd, POLLOUT, 0};
            ::poll(&pfd, 1, 10);
            Flush(fd, client);
        }
        Drop(fd);
        return;
    }
    // POLLOUT is asked for only while output remains, since a writable socket would otherwise wake
    // the loop constantly.
    m_reactor.SetEvents(fd, static_cast<short>(POLLIN | (client.output.empty() ? 0 : POLLOUT)));
}

}  // namespace camsim
