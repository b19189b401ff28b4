#pragma once
// The one way the core reaches devices: commands, queries and the IP-setting datagram. The
// operations and the window talk to this interface only; CDeviceChannel is the real one over
// the sockets (Broadcaster, CIpSetChannel), tests use a fake.

#include <array>
#include <cstdint>
#include <string>

#include "lorvex/discovery/LocalInterfaces.h"

namespace command {

enum class ChannelStatus {
    kOk,
    kNoReply,     // a query that nobody answered
    kSendFailed,  // the socket could not be opened, bound or written
    kRefused,     // a text that may not travel (an unsafe ID, a null address)
};

const char* ChannelStatusName(ChannelStatus status);

class IDeviceChannel {
public:
    virtual ~IDeviceChannel() = default;
    // Sends once; no reply is read. `address` picks the interface it leaves from.
    virtual ChannelStatus SendCommand(const std::string& id, const std::string& address,
                                      const std::string& command) = 0;
    // Sends and waits for the reply; `reply` is written only on kOk.
    virtual ChannelStatus QueryCommand(const std::string& id, const std::string& address,
                                       const std::string& command, std::string& reply) = 0;
    // Gives the device `new_address` with the mask and gateway; no reply is read.
    // `address` is the device's present address.
    virtual ChannelStatus SendIpSet(const std::string& id, const std::string& address,
                                    const std::string& new_address,
                                    const std::array<uint8_t, 4>& mask,
                                    const std::array<uint8_t, 4>& gateway) = 0;
    // After addresses changed: the PC's neighbour cache still maps the old ones.
    virtual void FlushNeighbourCache() = 0;
};

// The real channel. Keeps its own copy of the interface list, so it may outlive the window
// that made it (a job still running at close).
class CDeviceChannel final : public IDeviceChannel {
public:
    explicit CDeviceChannel(discovery::LocalIpList interfaces);

    ChannelStatus SendCommand(const std::string& id, const std::string& address,
                              const std::string& command) override;
    ChannelStatus QueryCommand(const std::string& id, const std::string& address,
                               const std::string& command, std::string& reply) override;
    ChannelStatus SendIpSet(const std::string& id, const std::string& address,
                            const std::string& new_address, const std::array<uint8_t, 4>& mask,
                            const std::array<uint8_t, 4>& gateway) override;
    void FlushNeighbourCache() override;

    const discovery::LocalIpList& Interfaces() const { return m_interfaces; }
    // Before any thread uses the channel: the list is read without a lock.
    void SetInterfaces(discovery::LocalIpList interfaces) { m_interfaces = std::move(interfaces); }

private:
    discovery::LocalIpList m_interfaces;
};

}  // namespace command
