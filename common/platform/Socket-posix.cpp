#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "common/platform/Socket.h"

namespace platform {

namespace sockerr {
const int kInvalidArgument = EINVAL;
const int kWouldBlock = EWOULDBLOCK;
const int kMessageTooLong = EMSGSIZE;
const int kTimedOut = ETIMEDOUT;
const int kConnectionRefused = ECONNREFUSED;
const int kNotConnected = ENOTCONN;
}  // namespace sockerr

namespace {

sockaddr_in ToSockaddr(Ipv4Endpoint endpoint) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(endpoint.address);
    sa.sin_port = htons(endpoint.port);
    return sa;
}

Ipv4Endpoint FromSockaddr(const sockaddr_in& sa) {
    return Ipv4Endpoint{ntohl(sa.sin_addr.s_addr), ntohs(sa.sin_port)};
}

bool SetIntOption(int fd, int level, int name, int value) {
    return setsockopt(fd, level, name, &value, sizeof value) == 0;
}

// Splits milliseconds into seconds and microseconds: 1500 becomes 1 s and 500000 us. Zero means no
// time limit to the kernel.
bool SetTimeoutOption(int fd, int name, uint32_t ms) {
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(ms / 1000);
    tv.tv_usec = static_cast<suseconds_t>((ms % 1000) * 1000);
    return setsockopt(fd, SOL_SOCKET, name, &tv, sizeof tv) == 0;
}

bool WaitFor(int fd, short events, uint32_t timeout_ms) {
    pollfd pfd{fd, events, 0};
    for (;;) {
        const int n = poll(&pfd, 1, static_cast<int>(timeout_ms));
        if (n < 0 && errno == EINTR) continue;
        // An error or hang-up also counts as ready, so the caller's next read or write returns at
        // once and reports it. A time-out gives false.
        return n > 0 && (pfd.revents & (events | POLLERR | POLLHUP)) != 0;
    }
}

}  // namespace

int LastSocketError() {
    // Valid only right after the failed call, before another library call overwrites errno.
    return errno;
}

bool WaitReadable(int fd, uint32_t timeout_ms) {
    return WaitFor(fd, POLLIN, timeout_ms);
}
bool WaitWritable(int fd, uint32_t timeout_ms) {
    return WaitFor(fd, POLLOUT, timeout_ms);
}

SocketHandle& SocketHandle::operator=(SocketHandle&& other) noexcept {
    // Without this check a self-move would close the very descriptor it is meant to keep.
    if (this != &other) {
        Close();
        m_fd = other.Release();
    }
    return *this;
}

// Gives up ownership: the caller must now close the descriptor, and this handle's Close does
// nothing.
int SocketHandle::Release() {
    const int fd = m_fd;
    m_fd = -1;
    return fd;
}

void SocketHandle::Close() {
    if (m_fd >= 0) {
        ::close(m_fd);
        // The kernel may hand the same number to another file, so a second Close must not reach
        // it.
        m_fd = -1;
    }
}

// Ends traffic both ways but keeps the descriptor number reserved, so it cannot be reused while
// another thread still holds it. A receive blocked on a connected TCP socket returns.
void SocketHandle::Shutdown() {
    if (m_fd >= 0) ::shutdown(m_fd, SHUT_RDWR);
}

bool SocketHandle::SetReuseAddress(bool on) {
    return SetIntOption(m_fd, SOL_SOCKET, SO_REUSEADDR, on ? 1 : 0);
}

bool SocketHandle::SetReceiveBufferBytes(int bytes) {
    // SO_RCVBUFFORCE lifts the system limit where we may; otherwise take what is allowed.
    if (SetIntOption(m_fd, SOL_SOCKET, SO_RCVBUFFORCE, bytes)) return true;
    return SetIntOption(m_fd, SOL_SOCKET, SO_RCVBUF, bytes);
}

// Linux doubles the requested size for its own bookkeeping, so 65536 requested and granted reads
// back as 131072.
int SocketHandle::ReceiveBufferBytes() const {
    int value = 0;
    socklen_t len = sizeof value;
    if (getsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &value, &len) != 0) return -1;
    return value;
}

bool SocketHandle::SetReceiveTimeoutMs(uint32_t ms) {
    return SetTimeoutOption(m_fd, SO_RCVTIMEO, ms);
}
bool SocketHandle::SetSendTimeoutMs(uint32_t ms) {
    return SetTimeoutOption(m_fd, SO_SNDTIMEO, ms);
}

bool SocketHandle::Bind(Ipv4Endpoint local) {
    const sockaddr_in sa = ToSockaddr(local);
    return ::bind(m_fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0;
}

// After binding to port 0, this tells which port the kernel picked.
std::optional<Ipv4Endpoint> SocketHandle::LocalEndpoint() const {
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    if (getsockname(m_fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0) return std::nullopt;
    return FromSockaddr(sa);
}

UdpSocket UdpSocket::Open() {
    return UdpSocket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP));
}

bool UdpSocket::SetBroadcast(bool on) {
    return SetIntOption(m_fd, SOL_SOCKET, SO_BROADCAST, on ? 1 : 0);
}

bool UdpSocket::SetMulticastInterface(uint32_t interface_address) {
    in_addr addr{};
    addr.s_addr = htonl(interface_address);
    return setsockopt(m_fd, IPPROTO_IP, IP_MULTICAST_IF, &addr, sizeof addr) == 0;
}

// The interface is named by its own address; 0 lets the kernel choose one.
bool UdpSocket::JoinMulticastGroup(uint32_t group, uint32_t interface_address) {
    ip_mreq mreq{};
    mreq.imr_multiaddr.s_addr = htonl(group);
    mreq.imr_interface.s_addr = htonl(interface_address);
    return setsockopt(m_fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &mreq, sizeof mreq) == 0;
}

bool UdpSocket::SetMulticastLoop(bool on) {
    const unsigned char value = on ? 1 : 0;
    return setsockopt(m_fd, IPPROTO_IP, IP_MULTICAST_LOOP, &value, sizeof value) == 0;
}

// ReceiveFromTo needs this switched on to learn the local address and interface of a datagram.
bool UdpSocket::SetPacketInfo(bool on) {
    return SetIntOption(m_fd, IPPROTO_IP, IP_PKTINFO, on ? 1 : 0);
}

long UdpSocket::SendTo(std::span<const std::byte> data, Ipv4Endpoint to) {
    const sockaddr_in sa = ToSockaddr(to);
    return ::sendto(m_fd, data.data(), data.size(), MSG_NOSIGNAL,
                    reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
}

long UdpSocket::SendTo(std::string_view text, Ipv4Endpoint to) {
    return SendTo(std::as_bytes(std::span(text.data(), text.size())), to);
}

// Returns empty on any error, including when nothing is waiting and wait is false. A datagram of
// zero length is still a result. For 1500 bytes arriving in a 1000-byte buffer, wire_size is 1500
// and size is 1000.
std::optional<Datagram> UdpSocket::ReceiveFrom(std::span<std::byte> buffer, bool wait) {
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    for (;;) {
        // MSG_TRUNC makes the call report the datagram's real length, so truncation is seen.
        const ssize_t n =
            ::recvfrom(m_fd, buffer.data(), buffer.size(), MSG_TRUNC | (wait ? 0 : MSG_DONTWAIT),
                       reinterpret_cast<sockaddr*>(&sa), &len);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        Datagram d;
        d.wire_size = static_cast<size_t>(n);
        d.size = std::min(d.wire_size, buffer.size());
        d.from = FromSockaddr(sa);
        return d;
    }
}

std::optional<Datagram> UdpSocket::ReceiveFrom(std::span<char> buffer, bool wait) {
    return ReceiveFrom(std::as_writable_bytes(buffer), wait);
}

// Receives several datagrams with one system call, the i-th stored at i * slot_bytes and described
// by out[i]. Returns how many arrived, 0 when there is no room for even one, or -1 on error.
int UdpSocket::ReceiveMany(std::span<char> buffer, size_t slot_bytes, std::span<Datagram> out,
                           bool wait) {
    // Both the buffer and the result list limit the batch: 6000 bytes in slots of 1500 with 8
    // results gives 4. A slot size of 0 must not reach the division.
    const size_t count = slot_bytes == 0 ? 0 : std::min(out.size(), buffer.size() / slot_bytes);
    if (count == 0) return 0;
    constexpr size_t kMaxBatch = 256;
    // The arrays below have a fixed size on the stack, so a larger request gets at most 256 per
    // call.
    const size_t n = std::min(count, kMaxBatch);
    std::array<mmsghdr, kMaxBatch> messages{};
    std::array<iovec, kMaxBatch> iov{};
    std::array<sockaddr_in, kMaxBatch> from{};
    for (size_t i = 0; i < n; ++i) {
        iov[i] = {buffer.data() + i * slot_bytes, slot_bytes};
        messages[i].msg_hdr.msg_iov = &iov[i];
        messages[i].msg_hdr.msg_iovlen = 1;
        messages[i].msg_hdr.msg_name = &from[i];
        messages[i].msg_hdr.msg_namelen = sizeof from[i];
    }
    int got;
    // When waiting, MSG_WAITFORONE blocks only for the first datagram and then takes whatever else
    // is already queued.
    do {
        // MSG_TRUNC: each length is the datagram's own, so a cut one is seen.
        got = ::recvmmsg(m_fd, messages.data(), static_cast<unsigned>(n),
                         MSG_TRUNC | (wait ? MSG_WAITFORONE : MSG_DONTWAIT), nullptr);
    } while (got < 0 && errno == EINTR);
    if (got < 0) return -1;
    for (size_t i = 0; i < static_cast<size_t>(got); ++i) {
        Datagram& d = out[i];
        d.wire_size = messages[i].msg_len;
        // A cut datagram must show wire_size above size even if the reported length does not: a
        // slot of 1500 then gives 1501.
        if ((messages[i].msg_hdr.msg_flags & MSG_TRUNC) != 0 && d.wire_size <= slot_bytes)
            d.wire_size = slot_bytes + 1;
        d.size = std::min(d.wire_size, slot_bytes);
        d.from = FromSockaddr(from[i]);
    }
    return got;
}

std::optional<Datagram> UdpSocket::ReceiveFromTo(std::span<char> buffer, uint32_t* local_address,
                                                 int* interface_index) {
    sockaddr_in sa{};
    iovec iov{buffer.data(), buffer.size()};
    // The kernel writes cmsghdr records here, so the bytes need that type's alignment.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))];
    msghdr msg{};
    msg.msg_name = &sa;
    msg.msg_namelen = sizeof sa;
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    ssize_t n;
    do {
        n = ::recvmsg(m_fd, &msg, MSG_TRUNC);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return std::nullopt;
    // Both stay 0 when the datagram comes without packet information.
    if (local_address) *local_address = 0;
    if (interface_index) *interface_index = 0;
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c != nullptr; c = CMSG_NXTHDR(&msg, c)) {
        if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
            in_pktinfo info{};
            // Copied out because the control data need not be aligned for in_pktinfo.
            std::memcpy(&info, CMSG_DATA(c), sizeof info);
            if (local_address) *local_address = ntohl(info.ipi_spec_dst.s_addr);
            if (interface_index) *interface_index = info.ipi_ifindex;
        }
    }
    Datagram d;
    d.wire_size = static_cast<size_t>(n);
    d.size = std::min(d.wire_size, buffer.size());
    d.from = FromSockaddr(sa);
    return d;
}

TcpSocket TcpSocket::Open() {
    return TcpSocket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP));
}

// Connects in non-blocking mode so that the wait can be limited, and restores the descriptor's
// former flags on each way out.
bool TcpSocket::Connect(Ipv4Endpoint to, uint32_t timeout_ms) {
    const int flags = fcntl(m_fd, F_GETFL, 0);
    fcntl(m_fd, F_SETFL, flags | O_NONBLOCK);
    const sockaddr_in sa = ToSockaddr(to);
    int rc = ::connect(m_fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
    if (rc != 0 && errno == EINPROGRESS) {
        if (!WaitWritable(m_fd, timeout_ms)) {
            fcntl(m_fd, F_SETFL, flags);
            errno = ETIMEDOUT;
            return false;
        }
        // Writable only means that the attempt has ended; SO_ERROR tells whether it succeeded, and
        // a refused connection shows up here.
        int err = 0;
        socklen_t len = sizeof err;
        getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &err, &len);
        rc = err == 0 ? 0 : -1;
        errno = err;
    }
    // Restoring the flags may change errno, which the caller still needs.
    const int saved = errno;
    fcntl(m_fd, F_SETFL, flags);
    errno = saved;
    return rc == 0;
}

bool TcpSocket::Listen(int backlog) {
    return ::listen(m_fd, backlog) == 0;
}

// On failure the returned socket holds -1 and from is left untouched. Close-on-exec is set per
// accepted socket, since it is not inherited from the listener.
TcpSocket TcpSocket::Accept(Ipv4Endpoint* from) {
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    const int fd = ::accept4(m_fd, reinterpret_cast<sockaddr*>(&sa), &len, SOCK_CLOEXEC);
    if (fd >= 0 && from) *from = FromSockaddr(sa);
    return TcpSocket(fd);
}

bool TcpSocket::SetNoDelay(bool on) {
    return SetIntOption(m_fd, IPPROTO_TCP, TCP_NODELAY, on ? 1 : 0);
}

// May send fewer bytes than given; SendAll loops over the rest. MSG_NOSIGNAL turns a closed
// connection into an error instead of a SIGPIPE that would end the process.
long TcpSocket::Send(std::span<const std::byte> data) {
    ssize_t n;
    do {
        n = ::send(m_fd, data.data(), data.size(), MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    return n;
}

long TcpSocket::Send(std::string_view text) {
    return Send(std::as_bytes(std::span(text.data(), text.size())));
}

long UnacknowledgedBytes(int fd) {
    // The kernel counts a FIN we sent like a byte until it is acknowledged; it is no data.
    // The state is read first: a FIN acknowledged in between then leaves 0, not 1.
    tcp_info info{};
    socklen_t size = sizeof info;
    if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &size) != 0) return -1;
    const bool fin_pending = info.tcpi_state == TCP_FIN_WAIT1 || info.tcpi_state == TCP_CLOSING ||
                             info.tcpi_state == TCP_LAST_ACK;
    int queued = 0;
    if (::ioctl(fd, SIOCOUTQ, &queued) != 0) return -1;
    return fin_pending ? std::max(queued - 1, 0) : queued;
}

namespace {

SocketIo IoOutcome(ssize_t n) {
    SocketIo io;
    io.bytes = static_cast<long>(n);
    if (n < 0) {
        io.error = errno;
        io.would_block = io.error == EAGAIN || io.error == EWOULDBLOCK;
    }
    return io;
}

}  // namespace

SocketIo SendOn(int fd, std::span<const std::byte> data) {
    ssize_t n;
    do {
        n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    return IoOutcome(n);
}

SocketIo ReceiveOn(int fd, std::span<std::byte> buffer) {
    ssize_t n;
    do {
        n = ::recv(fd, buffer.data(), buffer.size(), 0);
    } while (n < 0 && errno == EINTR);
    return IoOutcome(n);
}

void ShutdownSocket(int fd) {
    if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
}

void ShutdownSending(int fd) {
    if (fd >= 0) ::shutdown(fd, SHUT_WR);
}

void CloseSocket(int fd) {
    if (fd >= 0) ::close(fd);
}

// On false, part of the data may already have gone out, so repeating the whole call would send
// that part twice. Empty data succeeds without a send.
bool TcpSocket::SendAll(std::span<const std::byte> data) {
    while (!data.empty()) {
        const long n = Send(data);
        if (n <= 0) return false;
        data = data.subspan(static_cast<size_t>(n));
    }
    return true;
}

// For a non-empty buffer, 0 means the peer has finished sending; -1 is an error or an expired
// receive time-out.
long TcpSocket::Receive(std::span<std::byte> buffer) {
    ssize_t n;
    do {
        n = ::recv(m_fd, buffer.data(), buffer.size(), 0);
    } while (n < 0 && errno == EINTR);
    return n;
}

long TcpSocket::Receive(std::span<char> buffer) {
    return Receive(std::as_writable_bytes(buffer));
}

// Sockets need no start-up call here, so this just returns 1.
int CSockTool::InitWSASocket() {
    return 1;
}

}  // namespace platform
