/*
 * Moves UDP datagrams over one IPv4 socket in batches, with recvmmsg and sendmmsg. Open has to
 * succeed first, because joining, receiving and sending all use the descriptor it stores.
 * Addresses and ports are in host byte order for callers and are converted at the socket calls.
 * IP_PKTINFO control data brings in the arrival interface and local address, and on the way out
 * names the source address. The receive buffers and counters have no lock, so calls on one port
 * must not overlap.
 */
#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/platform/DatagramPort.h"

namespace platform {

namespace {

constexpr size_t kBatch = 64;           // datagrams per receive call
constexpr size_t kBufferBytes = 65536;  // the largest IPv4 datagram fits
constexpr size_t kReceiveBound = 1024;  // per readiness, so timers and control still run
constexpr size_t kSendChunk = 512;      // datagrams per send call (the system allows 1024)
constexpr int kSocketBufferBytes = 8 << 20;

sockaddr_in ToSockaddr(uint32_t address, uint16_t port) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(address);
    sa.sin_port = htons(port);
    return sa;
}

// The forcing option needs a network administration privilege and may exceed the system-wide
// limit. Without it the plain option asks for the same size and the kernel caps it. A smaller
// buffer still works, so the result is not reported.
void SetBuffer(int fd, int name, int force_name) {
    const int bytes = kSocketBufferBytes;
    if (setsockopt(fd, SOL_SOCKET, force_name, &bytes, sizeof bytes) != 0) {
        setsockopt(fd, SOL_SOCKET, name, &bytes, sizeof bytes);
    }
}

}  // namespace

// Allocated once and reused by each receive: 64 slots of 65536 bytes, 4 MiB in all, with slot i
// starting at i * 65536.
DatagramPort::DatagramPort() : m_buffers(kBatch * kBufferBytes) {}

DatagramPort::~DatagramPort() {
    if (m_fd >= 0) ::close(m_fd);
}

std::string DatagramPort::Open(uint32_t bind_address, uint16_t port) {
    if (m_fd >= 0) return "the port is already open";
    m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    if (m_fd < 0) return std::string("cannot open a UDP socket: ") + std::strerror(errno);
    const int on = 1;
    setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    setsockopt(m_fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    // Unlike the options above, this one must succeed: without it arrivals would carry no
    // interface or local address.
    if (setsockopt(m_fd, IPPROTO_IP, IP_PKTINFO, &on, sizeof on) != 0) {
        return std::string("cannot ask for arrival interfaces (IP_PKTINFO): ") +
               std::strerror(errno);
    }
    SetBuffer(m_fd, SO_RCVBUF, SO_RCVBUFFORCE);
    SetBuffer(m_fd, SO_SNDBUF, SO_SNDBUFFORCE);
    const sockaddr_in sa = ToSockaddr(bind_address, port);
    if (::bind(m_fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) {
        return "cannot bind UDP " + FormatIpv4(bind_address) + ":" + std::to_string(port) + ": " +
               std::strerror(errno);
    }
    sockaddr_in bound{};
    socklen_t len = sizeof bound;
    // With port 0 the system chooses during bind, so the real number is read back.
    getsockname(m_fd, reinterpret_cast<sockaddr*>(&bound), &len);
    m_port = ntohs(bound.sin_port);
    return {};
}

std::string DatagramPort::JoinGroup(uint32_t group, int ifindex) {
    ip_mreqn mreq{};
    mreq.imr_multiaddr.s_addr = htonl(group);
    mreq.imr_ifindex = ifindex;
    if (setsockopt(m_fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &mreq, sizeof mreq) != 0) {
        char name[IF_NAMESIZE] = {};
        const char* shown = if_indextoname(static_cast<unsigned>(ifindex), name);
        return "cannot join " + FormatIpv4(group) + " on " +
               (shown != nullptr ? std::string(shown) : std::to_string(ifindex)) + ": " +
               std::strerror(errno);
    }
    return {};
}

size_t DatagramPort::ReceiveWaiting(const Sink& sink) {
    size_t total = 0;
    mmsghdr messages[kBatch];
    iovec iovecs[kBatch];
    sockaddr_in senders[kBatch];
    alignas(cmsghdr) char controls[kBatch][CMSG_SPACE(sizeof(in_pktinfo))];
    while (total < kReceiveBound) {
        // The headers are rebuilt for each round because the receive call overwrites the name and
        // control lengths with what it actually stored.
        for (size_t i = 0; i < kBatch; ++i) {
            iovecs[i] = {m_buffers.data() + i * kBufferBytes, kBufferBytes};
            messages[i] = {};
            messages[i].msg_hdr.msg_name = &senders[i];
            messages[i].msg_hdr.msg_namelen = sizeof senders[i];
            messages[i].msg_hdr.msg_iov = &iovecs[i];
            messages[i].msg_hdr.msg_iovlen = 1;
            messages[i].msg_hdr.msg_control = controls[i];
            messages[i].msg_hdr.msg_controllen = sizeof controls[i];
        }
        const int n = ::recvmmsg(m_fd, messages, kBatch, MSG_DONTWAIT, nullptr);
        // With nothing waiting the call fails at once because of MSG_DONTWAIT. Any other error
        // also ends the loop, and the datagrams already handed over are still counted.
        if (n <= 0) break;
        for (int i = 0; i < n; ++i) {
            const auto index = static_cast<size_t>(i);
            DatagramArrival arrival;
            arrival.from = {ntohl(senders[index].sin_addr.s_addr), ntohs(senders[index].sin_port)};
            msghdr& header = messages[index].msg_hdr;
            for (cmsghdr* c = CMSG_FIRSTHDR(&header); c != nullptr; c = CMSG_NXTHDR(&header, c)) {
                if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
                    in_pktinfo info{};
                    std::memcpy(&info, CMSG_DATA(c), sizeof info);
                    arrival.ifindex = info.ipi_ifindex;
                    arrival.local = ntohl(info.ipi_spec_dst.s_addr);
                    arrival.destination = ntohl(info.ipi_addr.s_addr);
                }
            }
            // The view points into the shared buffer, which the next batch overwrites, so the sink
            // must copy whatever it keeps.
            sink(arrival, std::string_view(m_buffers.data() + index * kBufferBytes,
                                           messages[index].msg_len));
        }
        total += static_cast<size_t>(n);
        // A short batch means the queue was empty at that moment, which saves one more system
        // call. Full batches go on until 16 of them reach the bound of 1024.
        if (static_cast<size_t>(n) < kBatch) break;
    }
    return total;
}

size_t DatagramPort::Send(std::span<const DatagramOut> datagrams) {
    const uint64_t errors_before = m_sendErrors;
    // Sized for the largest chunk and reused: 1300 datagrams go out as 512, 512 and 276. The
    // headers hold pointers into the other three vectors, so none of these may be resized after
    // this.
    std::vector<mmsghdr> messages(std::min(datagrams.size(), kSendChunk));
    std::vector<iovec> iovecs(messages.size());
    std::vector<sockaddr_in> targets(messages.size());
    struct Control {
        alignas(cmsghdr) char bytes[CMSG_SPACE(sizeof(in_pktinfo))];
    };
    std::vector<Control> controls(messages.size());

    auto prepare = [&](size_t slot, const DatagramOut& out, bool with_source) {
        targets[slot] = ToSockaddr(out.to.address, out.to.port);
        iovecs[slot] = {const_cast<char*>(out.payload.data()), out.payload.size()};
        messages[slot] = {};
        msghdr& header = messages[slot].msg_hdr;
        header.msg_name = &targets[slot];
        header.msg_namelen = sizeof targets[slot];
        header.msg_iov = &iovecs[slot];
        header.msg_iovlen = 1;
        // The interface index stays zero in the control data, so only the source address is fixed
        // and routing still picks the interface.
        if (with_source && out.source != 0) {
            header.msg_control = controls[slot].bytes;
            header.msg_controllen = sizeof controls[slot].bytes;
            cmsghdr* c = CMSG_FIRSTHDR(&header);
            c->cmsg_level = IPPROTO_IP;
            c->cmsg_type = IP_PKTINFO;
            c->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
            in_pktinfo info{};
            info.ipi_spec_dst.s_addr = htonl(out.source);
            std::memcpy(CMSG_DATA(c), &info, sizeof info);
        }
    };

    size_t next = 0;
    while (next < datagrams.size()) {
        const size_t count = std::min(kSendChunk, datagrams.size() - next);
        for (size_t i = 0; i < count; ++i) prepare(i, datagrams[next + i], true);
        size_t done = 0;
        int full_waits = 0;
        while (done < count) {
            const int n =
                ::sendmmsg(m_fd, messages.data() + done, static_cast<unsigned>(count - done), 0);
            // The call may take only the first part of the chunk. It reports an error only when
            // the first message offered fails, so on failure the datagram at `done` is the one to
            // blame.
            if (n > 0) {
                done += static_cast<size_t>(n);
                m_sent += static_cast<uint64_t>(n);
                full_waits = 0;
                continue;
            }
            const int error = errno;
            if (error == EINTR) continue;
            // A full queue is waited out for at most 50 polls of up to 10 ms, about half a second
            // without progress. Each successful send resets the count.
            if ((error == ENOBUFS || error == EAGAIN) && full_waits < 50) {
                ++full_waits;
                pollfd pfd{m_fd, POLLOUT, 0};
                ::poll(&pfd, 1, 10);
                continue;
            }
            const DatagramOut& out = datagrams[next + done];
            // The rebuilt slot has no control data, so a second failure of the same datagram falls
            // through to the error count instead of looping. The ones behind it wait, which keeps
            // the order.
            if (out.source != 0 && messages[done].msg_hdr.msg_control != nullptr) {
                // The host does not own the device's address after all: send from its own.
                prepare(done, out, false);
                continue;
            }
            ++m_sendErrors;
            m_lastSendError = "to " + FormatEndpoint(out.to) + ": " + std::strerror(error);
            ++done;
        }
        next += count;
    }
    return static_cast<size_t>(m_sendErrors - errors_before);
}

}  // namespace platform
