/*
 * Accepts clients on a Unix-domain socket, cuts their bytes into lines and queues the handler's
 * answers. The reactor calls Accept() for the listening socket and OnClient() for each client;
 * bytes collect in the client's input, answers in its output, and Flush() sends what the socket
 * will take. All sockets are non-blocking, so a slow client leaves output queued until its socket
 * is writable. The handler may call Close() from inside OnClient(), which is why the client is
 * looked up again after each handler call.
 */
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/platform/LocalLineServer.h"
#include "common/platform/LocalSocket.h"

namespace platform {

LocalLineServer::~LocalLineServer() {
    Close();
}

std::string LocalLineServer::Open(const std::string& path, LineHandler handler) {
    m_handler = std::move(handler);
    if (m_listenFd >= 0) return "already listening on " + m_path;
    m_listenFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (m_listenFd < 0) return std::string("cannot open a local socket: ") + std::strerror(errno);
    std::string error = BindLocalPath(m_listenFd, path);
    if (error.empty() && ::listen(m_listenFd, 16) != 0)
        error = "cannot listen on " + path + ": " + std::strerror(errno);
    if (!error.empty()) {
        ::close(m_listenFd);
        m_listenFd = -1;
        return error;
    }
    m_path = path;
    // The callback captures this, so the watch must be removed before the server goes; the
    // destructor's Close() does that.
    m_reactor.Watch(m_listenFd, POLLIN, [this](short) { Accept(); });
    return {};
}

void LocalLineServer::Close() {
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

void LocalLineServer::Accept() {
    // Takes the whole queue of waiting connections; the non-blocking listener ends the loop with
    // an error once it is empty.
    for (;;) {
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) return;
        m_clients[fd] = Client{};
        m_reactor.Watch(fd, POLLIN, [this, fd](short revents) { OnClient(fd, revents); });
    }
}

void LocalLineServer::Drop(int fd) {
    m_reactor.Unwatch(fd);
    ::close(fd);
    m_clients.erase(fd);
}

void LocalLineServer::Flush(int fd, Client& client) {
    while (!client.output.empty()) {
        // MSG_NOSIGNAL turns a vanished reader into an error return; otherwise SIGPIPE would by
        // default end the process. Unsent bytes stay queued.
        const ssize_t n = ::send(fd, client.output.data(), client.output.size(), MSG_NOSIGNAL);
        if (n <= 0) break;
        client.output.erase(0, static_cast<size_t>(n));
    }
}

void LocalLineServer::OnClient(int fd, short revents) {
    auto it = m_clients.find(fd);
    if (it == m_clients.end()) return;
    Client& client = it->second;
    // POLLHUP does not count as closed yet, since bytes sent before the hang-up may still wait to
    // be read.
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
            // The view points into client.input, so consumed lines are erased in one go after the
            // loop and not while the handler runs. For "a\r\nb" the handler gets "a", and "b"
            // stays for the next read.
            std::string_view line(client.input.data() + start, end - start);
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            if (line.find_first_not_of(" \t") == std::string_view::npos) continue;
            std::string answer = m_handler(line);
            // The handler may have closed the server, and this client with it.
            if (m_clients.find(fd) == m_clients.end()) return;
            client.output += answer;
            client.output += '\n';
        }
        client.input.erase(0, start);
        // What remains here is one unfinished line. Clearing it also keeps it from reaching the
        // handler as a last line below.
        if (client.input.size() > kMaxLineBytes) {
            client.output += m_tooLongAnswer;
            client.output += '\n';
            client.input.clear();
            closed = true;
        }
        // A last line without its newline still counts when the client closes.
        if (closed && !client.input.empty()) {
            std::string answer = m_handler(client.input);
            if (m_clients.find(fd) == m_clients.end()) return;
            client.output += answer;
            client.output += '\n';
            client.input.clear();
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
    // POLLOUT is asked for just while output waits; an idle socket is nearly always writable and
    // would wake the loop without end.
    m_reactor.SetEvents(fd, static_cast<short>(POLLIN | (client.output.empty() ? 0 : POLLOUT)));
}

}  // namespace platform
