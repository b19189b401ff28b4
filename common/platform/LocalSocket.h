#pragma once
// Local (Unix-domain) sockets named by a file path: datagrams for the debug log's viewers,
// streams for control channels. Errors are the platform's socket error codes.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/platform/Socket.h"

namespace platform {

// Binds `fd` to `path`. A stale socket file there is replaced; any other kind of file is
// left alone and refused. The error text on failure.
std::string BindLocalPath(int fd, const std::string& path);

class LocalDatagramSocket : public SocketHandle {
public:
    LocalDatagramSocket() = default;
    static LocalDatagramSocket Open();
    LocalDatagramSocket(LocalDatagramSocket&& other) noexcept;
    LocalDatagramSocket& operator=(LocalDatagramSocket&& other) noexcept;
    // A bound socket removes its file when it closes.
    ~LocalDatagramSocket();

    // Receives at `path` (see BindLocalPath); the error text on failure.
    std::string Bind(const std::string& path);
    // Sends to `path` from now on; false when nobody receives there.
    bool Connect(const std::string& path);
    bool SetSendBufferBytes(int bytes);
    bool SetReceiveBufferBytes(int bytes);
    // Bytes sent, or -1 (see LastSocketError); to the connected peer.
    long Send(std::string_view data);
    // One datagram into `buffer` (cut to fit), waiting at most `timeout_ms`; nullopt on
    // time-out (LastSocketError() is then kTimedOut) or error.
    std::optional<size_t> Receive(std::span<char> buffer, uint32_t timeout_ms);

private:
    explicit LocalDatagramSocket(int fd) { m_fd = fd; }
    void Unlink();
    std::string m_boundPath;
};

class LocalStreamSocket : public SocketHandle {
public:
    LocalStreamSocket() = default;
    // A connected stream to the listener at `path`; Valid() is false when none listens.
    static LocalStreamSocket Connect(const std::string& path);
    // Sends everything, waiting at most `timeout_ms` each time the peer is slow to take it.
    bool SendAll(std::string_view data, uint32_t timeout_ms);
    // Tells the peer nothing more comes; its reads then end.
    void ShutdownSend();
    // Bytes received (0: the peer closed), or -1 on error or when nothing came in
    // `timeout_ms` (LastSocketError() is then kTimedOut).
    long Receive(std::span<char> buffer, uint32_t timeout_ms);
    // Reads up to and without the next '\n'; nullopt when the peer closed first, on error
    // or after `timeout_ms` of silence.
    std::optional<std::string> ReadLine(uint32_t timeout_ms);

private:
    explicit LocalStreamSocket(int fd) { m_fd = fd; }
    std::string m_pending;
};

}  // namespace platform
