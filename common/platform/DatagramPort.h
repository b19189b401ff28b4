#pragma once
// A UDP port for a server that answers many peers at once: datagrams are taken and sent in
// batches (few system calls under load), each arrival carries the interface and local
// address it came in on, and each send may name its own source address.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/platform/Ipv4.h"

namespace platform {

struct DatagramArrival {
    Ipv4Endpoint from;
    uint32_t destination = 0;  // the datagram's destination: broadcast, a group or unicast
    uint32_t local = 0;        // the host's address on the arrival interface
    int ifindex = 0;
};

struct DatagramOut {
    Ipv4Endpoint to;
    uint32_t source = 0;  // a host address to send from; 0: the system picks
    std::string_view payload;
};

class DatagramPort {
public:
    DatagramPort();
    ~DatagramPort();
    DatagramPort(const DatagramPort&) = delete;
    DatagramPort& operator=(const DatagramPort&) = delete;

    // Binds `bind_address`:`port` (0: any free port) with broadcast allowed and arrival
    // information on. The error text on failure.
    std::string Open(uint32_t bind_address, uint16_t port);
    // Joins a multicast group on one interface; the error text on failure.
    std::string JoinGroup(uint32_t group, int ifindex);
    int Fd() const { return m_fd; }
    uint16_t Port() const { return m_port; }

    using Sink = std::function<void(const DatagramArrival& arrival, std::string_view payload)>;
    // Hands every datagram waiting now (up to a bound per call, so a flood cannot starve
    // the caller's other work) to `sink`; never blocks. Returns how many.
    size_t ReceiveWaiting(const Sink& sink);

    // Sends all of `datagrams` in order. When the host does not own a datagram's source it
    // leaves from the system's choice instead; one that cannot go out at all is counted
    // and skipped. Returns how many were skipped.
    size_t Send(std::span<const DatagramOut> datagrams);
    uint64_t Sent() const { return m_sent; }
    uint64_t SendErrors() const { return m_sendErrors; }
    const std::string& LastSendError() const { return m_lastSendError; }

private:
    int m_fd = -1;
    uint16_t m_port = 0;
    std::vector<char> m_buffers;
    uint64_t m_sent = 0;
    uint64_t m_sendErrors = 0;
    std::string m_lastSendError;
};

}  // namespace platform
