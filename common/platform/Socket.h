#pragma once
// RAII IPv4 sockets with the options the protocols use. Errors are reported as the
// platform's socket error code (errno here); the named codes below are what the protocol
// logic tests for, whatever the platform calls them.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "common/platform/Ipv4.h"

namespace platform {

// Socket error codes with a meaning of their own in the protocols (Winsock spells them
// 10022, 10035, 10040, 10060, 10061, 10057).
namespace sockerr {
extern const int kInvalidArgument;
extern const int kWouldBlock;
extern const int kMessageTooLong;
extern const int kTimedOut;
extern const int kConnectionRefused;
extern const int kNotConnected;
}  // namespace sockerr

// The error code of the last failed socket call on this thread.
int LastSocketError();

// Waits until the descriptor is readable (or writable); false on time-out or error.
bool WaitReadable(int fd, uint32_t timeout_ms);
bool WaitWritable(int fd, uint32_t timeout_ms);
// Data bytes sent on a TCP socket but not yet acknowledged by the peer (our FIN is not
// one); -1 when unknown.
long UnacknowledgedBytes(int fd);

// For code that keeps a connected descriptor itself (so that a stop on another thread can
// shut it down): one send or receive, retried when a signal cut it short. A send never
// raises SIGPIPE; `bytes` is what moved (0 on a receive: the peer closed; -1: failed).
struct SocketIo {
    long bytes = 0;
    bool would_block = false;  // the descriptor's own time-out came first
    int error = 0;             // LastSocketError() of a failed call
};
SocketIo SendOn(int fd, std::span<const std::byte> data);
SocketIo ReceiveOn(int fd, std::span<std::byte> buffer);
// Both directions: a thread blocked on the descriptor wakes up.
void ShutdownSocket(int fd);
// The sending side only: the peer reads the end of the stream.
void ShutdownSending(int fd);
void CloseSocket(int fd);

class SocketHandle {
public:
    SocketHandle() = default;
    explicit SocketHandle(int fd) : m_fd(fd) {}
    SocketHandle(SocketHandle&& other) noexcept : m_fd(other.Release()) {}
    SocketHandle& operator=(SocketHandle&& other) noexcept;
    SocketHandle(const SocketHandle&) = delete;
    SocketHandle& operator=(const SocketHandle&) = delete;
    ~SocketHandle() { Close(); }

    bool Valid() const { return m_fd >= 0; }
    int Fd() const { return m_fd; }
    int Release();
    void Close();
    // Shuts both directions down: a thread blocked in a receive returns.
    void Shutdown();

    bool SetReuseAddress(bool on);
    bool SetReceiveBufferBytes(int bytes);
    int ReceiveBufferBytes() const;
    bool SetReceiveTimeoutMs(uint32_t ms);
    bool SetSendTimeoutMs(uint32_t ms);
    bool Bind(Ipv4Endpoint local);
    std::optional<Ipv4Endpoint> LocalEndpoint() const;

protected:
    int m_fd = -1;
};

struct Datagram {
    size_t size = 0;       // bytes stored in the buffer
    size_t wire_size = 0;  // bytes the datagram had on the wire
    Ipv4Endpoint from;
    bool Truncated() const { return wire_size > size; }
};

class UdpSocket : public SocketHandle {
public:
    UdpSocket() = default;
    // A new IPv4 UDP socket; Valid() is false when the system refused one.
    static UdpSocket Open();

    bool SetBroadcast(bool on);
    bool SetMulticastInterface(uint32_t interface_address);
    bool JoinMulticastGroup(uint32_t group, uint32_t interface_address);
    bool SetMulticastLoop(bool on);
    // Delivers the arrival interface's address with each datagram (ReceiveFromTo).
    bool SetPacketInfo(bool on);

    // Bytes sent, or -1 (see LastSocketError).
    long SendTo(std::span<const std::byte> data, Ipv4Endpoint to);
    long SendTo(std::string_view text, Ipv4Endpoint to);
    // Blocks until a datagram arrives (or the socket is shut down). A datagram larger than
    // the buffer is cut; `wire_size` tells. nullopt on error. With `wait` false it returns
    // nullopt at once when nothing is queued (LastSocketError() is then kWouldBlock).
    std::optional<Datagram> ReceiveFrom(std::span<std::byte> buffer, bool wait = true);
    std::optional<Datagram> ReceiveFrom(std::span<char> buffer, bool wait = true);
    // Receives up to out.size() datagrams in one call, datagram i into the i-th
    // `slot_bytes` of `buffer`: blocks for the first (unless `wait` is false), then takes what
    // is already queued. The count, or -1 on error; after Shutdown() it returns at once
    // (the system may show the shut-down as one empty datagram).
    int ReceiveMany(std::span<char> buffer, size_t slot_bytes, std::span<Datagram> out,
                    bool wait = true);
    // As ReceiveFrom, also giving the local address the datagram arrived for (needs
    // SetPacketInfo) and the index of the interface it came in on.
    std::optional<Datagram> ReceiveFromTo(std::span<char> buffer, uint32_t* local_address,
                                          int* interface_index);

private:
    explicit UdpSocket(int fd) { m_fd = fd; }
};

class TcpSocket : public SocketHandle {
public:
    TcpSocket() = default;
    static TcpSocket Open();
    // Connects with a time-out; false on failure (LastSocketError tells why).
    bool Connect(Ipv4Endpoint to, uint32_t timeout_ms);
    bool Listen(int backlog);
    TcpSocket Accept(Ipv4Endpoint* from = nullptr);
    bool SetNoDelay(bool on);
    long Send(std::span<const std::byte> data);
    long Send(std::string_view text);
    // Sends everything or fails.
    bool SendAll(std::span<const std::byte> data);
    long Receive(std::span<std::byte> buffer);
    long Receive(std::span<char> buffer);

private:
    explicit TcpSocket(int fd) { m_fd = fd; }
};

// Socket-library start: nothing to start on POSIX, so it answers 1 (success) every time.
class CSockTool {
public:
    static int InitWSASocket();
};

}  // namespace platform
