/*
 * Opens, binds and connects Unix-domain sockets, and bounds the waits for incoming data and for a
 * slow stream peer with poll. ToAddress() checks the path for both directions, BindLocalPath()
 * clears a left-over socket file first, and ConnectPath() serves datagrams and streams alike. A
 * datagram socket remembers the path it bound and owns that file, so the path moves with the
 * descriptor. A stream socket keeps bytes received beyond a line in m_pending for the next
 * ReadLine().
 */
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/platform/LocalSocket.h"

namespace platform {

namespace {

bool ToAddress(const std::string& path, sockaddr_un* sa) {
    *sa = {};
    sa->sun_family = AF_UNIX;
    // The path needs room for its terminating zero, so its length must stay below the size of
    // sun_path: with 108 bytes there, 107 is the longest path.
    if (path.empty() || path.size() >= sizeof sa->sun_path) return false;
    std::memcpy(sa->sun_path, path.c_str(), path.size() + 1);
    return true;
}

bool ConnectPath(int fd, const std::string& path) {
    sockaddr_un sa{};
    if (!ToAddress(path, &sa)) {
        // An empty path reports this code too, so that callers find errno set on each failure.
        errno = ENAMETOOLONG;
        return false;
    }
    int rc;
    do {
        rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
    } while (rc != 0 && errno == EINTR);
    return rc == 0;
}

// Waits for `events`; false with errno ETIMEDOUT when the time runs out.
bool Wait(int fd, short events, uint32_t timeout_ms) {
    // Success means that poll reported something, which may be an error or a hang-up; the send or
    // recv that follows finds out which. An interrupting signal restarts the wait with the full
    // time.
    pollfd pfd{fd, events, 0};
    for (;;) {
        const int n = ::poll(&pfd, 1, static_cast<int>(timeout_ms));
        if (n > 0) return true;
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) errno = ETIMEDOUT;
        return false;
    }
}

}  // namespace

std::string BindLocalPath(int fd, const std::string& path) {
    sockaddr_un sa{};
    if (!ToAddress(path, &sa)) return "local socket path empty or too long: " + path;
    struct stat info {};
    // lstat does not follow links, so a symbolic link at the path is refused even when it leads to
    // a socket.
    if (::lstat(path.c_str(), &info) == 0) {
        if (!S_ISSOCK(info.st_mode)) return path + " exists and is not a socket";
        ::unlink(path.c_str());
    }
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0)
        return "cannot bind " + path + ": " + std::strerror(errno);
    return {};
}

LocalDatagramSocket LocalDatagramSocket::Open() {
    return LocalDatagramSocket(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
}

LocalDatagramSocket::LocalDatagramSocket(LocalDatagramSocket&& other) noexcept
    : m_boundPath(std::move(other.m_boundPath)) {
    m_fd = other.Release();
    // A moved-from string may keep its text, and a path left there would make the old object
    // delete the file that now belongs to this one.
    other.m_boundPath.clear();
}

LocalDatagramSocket& LocalDatagramSocket::operator=(LocalDatagramSocket&& other) noexcept {
    // Without this test a self-assignment would remove the socket's own file and close its
    // descriptor.
    if (this != &other) {
        Unlink();
        Close();
        m_fd = other.Release();
        m_boundPath = std::move(other.m_boundPath);
        other.m_boundPath.clear();
    }
    return *this;
}

LocalDatagramSocket::~LocalDatagramSocket() {
    Unlink();
}

void LocalDatagramSocket::Unlink() {
    if (!m_boundPath.empty()) ::unlink(m_boundPath.c_str());
    m_boundPath.clear();
}

std::string LocalDatagramSocket::Bind(const std::string& path) {
    if (!Valid()) return "no local socket";
    if (auto error = BindLocalPath(m_fd, path); !error.empty()) return error;
    // Recorded after a successful bind only, so a failed one cannot lead Unlink() to delete a file
    // that this socket did not create.
    m_boundPath = path;
    return {};
}

bool LocalDatagramSocket::Connect(const std::string& path) {
    return Valid() && ConnectPath(m_fd, path);
}

bool LocalDatagramSocket::SetSendBufferBytes(int bytes) {
    return setsockopt(m_fd, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes) == 0;
}

bool LocalDatagramSocket::SetReceiveBufferBytes(int bytes) {
    return setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes) == 0;
}

long LocalDatagramSocket::Send(std::string_view data) {
    ssize_t n;
    do {
        n = ::send(m_fd, data.data(), data.size(), MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    return n;
}

std::optional<size_t> LocalDatagramSocket::Receive(std::span<char> buffer, uint32_t timeout_ms) {
    if (!Wait(m_fd, POLLIN, timeout_ms)) return std::nullopt;
    ssize_t n;
    do {
        // Another reader may take the datagram after poll has reported it; MSG_DONTWAIT then
        // returns an error instead of blocking past the time-out. An empty datagram gives 0, not
        // nullopt.
        n = ::recv(m_fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return std::nullopt;
    return static_cast<size_t>(n);
}

LocalStreamSocket LocalStreamSocket::Connect(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return {};
    if (!ConnectPath(fd, path)) {
        // close may change errno, and the caller needs the reason why the connection failed.
        const int saved = errno;
        ::close(fd);
        errno = saved;
        return {};
    }
    return LocalStreamSocket(fd);
}

// The time limit applies to each wait, not to the whole transfer. On false, part of the data may
// already have gone out.
bool LocalStreamSocket::SendAll(std::string_view data, uint32_t timeout_ms) {
    while (!data.empty()) {
        const ssize_t n = ::send(m_fd, data.data(), data.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            data.remove_prefix(static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && Wait(m_fd, POLLOUT, timeout_ms))
            continue;
        return false;
    }
    return true;
}

void LocalStreamSocket::ShutdownSend() {
    if (m_fd >= 0) ::shutdown(m_fd, SHUT_WR);
}

long LocalStreamSocket::Receive(std::span<char> buffer, uint32_t timeout_ms) {
    if (!Wait(m_fd, POLLIN, timeout_ms)) return -1;
    ssize_t n;
    do {
        n = ::recv(m_fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
    return n;
}

// Lines already in m_pending are returned without touching the socket: after "a\nb\nc" arrives,
// two calls give "a" and "b", and "c" waits for its newline. A time-out keeps the partial line for
// the next call. Receive() does not look at m_pending, so mixing the two calls can take bytes out
// of order.
std::optional<std::string> LocalStreamSocket::ReadLine(uint32_t timeout_ms) {
    char buffer[4096];
    for (;;) {
        if (const size_t end = m_pending.find('\n'); end != std::string::npos) {
            std::string line = m_pending.substr(0, end);
            m_pending.erase(0, end + 1);
            return line;
        }
        const long n = Receive(buffer, timeout_ms);
        if (n <= 0) return std::nullopt;
        m_pending.append(buffer, static_cast<size_t>(n));
    }
}

}  // namespace platform
