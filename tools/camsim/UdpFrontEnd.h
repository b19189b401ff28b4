#pragma once
// The device port: one UDP socket for every simulated device, with the arrival interface
// of each datagram (so devices answer only on their own link) and batched, back-to-back
// sends, each from its device's own address where the host owns it.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/camsim/Fleet.h"
#include "tools/camsim/Simulator.h"

namespace camsim {

class UdpFrontEnd {
public:
    UdpFrontEnd();
    ~UdpFrontEnd();
    UdpFrontEnd(const UdpFrontEnd&) = delete;
    UdpFrontEnd& operator=(const UdpFrontEnd&) = delete;

    // Binds `bind_address`:`port` (0: any free port), asks for arrival information and joins
    // the search group on every link. The error text on failure.
    std::string Open(uint32_t bind_address, uint16_t port, const std::vector<Link>& links);
    int Fd() const { return m_fd; }
    uint16_t Port() const { return m_port; }

    using Sink = std::function<void(const Arrival& arrival, std::string_view payload)>;
    // Hands every datagram waiting now (up to a bound per call) to `sink`.
    size_t ReceiveWaiting(const Sink& sink);

    // Sends all of `datagrams` in order, as few system calls as possible. A datagram that
    // cannot go out is counted and skipped.
    void Send(const std::vector<const Outgoing*>& datagrams);
    uint64_t Sent() const { return m_sent; }
    uint64_t SendErrors() const { return m_sendErrors; }
    const std::string& LastSendError() const { return m_lastSendError; }

    // The host's IPv4 interfaces that are up (not the loopback).
    static std::vector<Link> HostLinks();
    // Whether an address is the host's, so a datagram may leave with it as source.
    static bool IsLocalAddress(uint32_t address);

private:
    int m_fd = -1;
    uint16_t m_port = 0;
    std::vector<char> m_buffers;
    uint64_t m_sent = 0;
    uint64_t m_sendErrors = 0;
    std::string m_lastSendError;
};

}  // namespace camsim
