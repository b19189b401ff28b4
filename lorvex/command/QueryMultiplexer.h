#pragma once
// Command queries side by side on one thread, on the wire exactly as QueryCommand sends
// them: a broadcast, a 200 ms wait, then the group address and a second wait. Each query in
// flight has a socket and port of its own, so its reply is the first datagram on it; the
// sockets stay open for the next queries (when no late reply can follow) and all waits run
// in one poll, so a poll of a thousand devices opens nothing and starts no thread.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/platform/Reactor.h"
#include "lorvex/command/internal/QuerySockets.h"
#include "lorvex/discovery/Liveness.h"
#include "lorvex/discovery/LocalInterfaces.h"

namespace command {

class CQueryMultiplexer final : public discovery::ILivenessQueries {
public:
    static constexpr size_t kDefaultCapacity = 32;

    explicit CQueryMultiplexer(discovery::LocalIpList interfaces,
                               size_t capacity = kDefaultCapacity);
    ~CQueryMultiplexer() override;
    CQueryMultiplexer(const CQueryMultiplexer&) = delete;
    CQueryMultiplexer& operator=(const CQueryMultiplexer&) = delete;

    size_t Capacity() const override { return m_capacity; }
    void Begin(uint64_t tag, const std::string& id, const std::string& address,
               const std::string& command) override;
    void Wait(std::vector<Finished>& finished) override;

    // Sockets open now, in flight or kept for the next queries.
    size_t OpenSockets() const { return m_slots.size(); }

private:
    enum class Phase { kIdle, kBroadcast, kGroup };
    struct Slot {
        std::optional<internal::QuerySocket> query;  // empty: closed, to be opened afresh
        Phase phase = Phase::kIdle;
        uint64_t tag = 0;
        uint64_t generation = 0;  // tells a stale time-out from the one of this wait
        std::string datagram;
    };

    size_t TakeSlot(uint32_t local);
    void Arm(size_t slot);
    void OnReadable(size_t slot);
    void OnTimeout(size_t slot, uint64_t generation);
    void SendToGroup(size_t slot);
    void Finish(size_t slot, bool answered, std::string reply, bool reusable);

    discovery::LocalIpList m_interfaces;
    size_t m_capacity;
    uint32_t m_group = 0;
    platform::Reactor m_reactor;
    std::vector<Slot> m_slots;
    size_t m_inFlight = 0;
    std::vector<Finished> m_finished;
};

}  // namespace command
