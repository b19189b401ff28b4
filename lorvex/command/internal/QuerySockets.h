#pragma once
// What the command channel's senders share (the socket options), and what every command
// query shares, whether it waits on its own (Broadcaster::QueryCommand) or beside many others
// (CQueryMultiplexer): the process-wide set of query ports in use and the reading of a reply.

#include <cstdint>
#include <string>

#include "common/platform/Socket.h"
#include "lorvex/discovery/LocalInterfaces.h"

namespace command::internal {

// A command socket with the options every sender sets; invalid on failure.
platform::UdpSocket OpenCommandSocket();

// A device ID that could add fields to the datagram or retarget it is never sent (logged).
bool RefuseUnsafeId(const std::string& device_id);

// Logs a failed send; returns the socket error, taken before logging can change it.
int LogSendError();

// The address of the first local interface in the device's subnet; 0 when none matches.
uint32_t SubnetBindAddress(const discovery::LocalIpList& interfaces,
                           const std::string& device_address);

// A query port of this process, 30000 + a random number below 32768, held until released.
// Two queries in flight on one port would take each other's replies (a reply is the first
// datagram on the port), so a port is drawn again until it is free here.
class PortLease {
public:
    PortLease();
    ~PortLease();
    PortLease(PortLease&& other) noexcept;
    PortLease& operator=(PortLease&& other) noexcept;
    PortLease(const PortLease&) = delete;
    PortLease& operator=(const PortLease&) = delete;
    uint16_t Port() const { return m_port; }

private:
    uint16_t m_port;
};

// Makes the port set now: an object made after it may hold leases until the process ends.
void MakePortPool();

// A query socket bound to one local address and a port of its own.
struct QuerySocket {
    PortLease lease;  // released only after the socket below has closed
    platform::UdpSocket socket;
    uint32_t local = 0;  // 0: not bound to an interface
};

// A fresh query socket for a device on `local` (0: left unbound); invalid on failure.
QuerySocket OpenQuerySocket(uint32_t local);

// Reads away whatever reached an idle query socket, so its next query sees only its reply.
void DrainQuerySocket(platform::UdpSocket& socket);

// Reads one datagram from a readable socket: true with its text (up to its first NUL) when
// it held 1 … 2 048 bytes; an empty or longer one is no reply.
bool ReadReply(platform::UdpSocket& socket, std::string& text);

}  // namespace command::internal
