#include "lorvex/command/QueryMultiplexer.h"

#include <utility>

#include "common/platform/Ipv4.h"
#include "lorvex/command/Broadcaster.h"

namespace command {

CQueryMultiplexer::CQueryMultiplexer(discovery::LocalIpList interfaces, size_t capacity)
    : m_interfaces(std::move(interfaces)),
      m_capacity(capacity == 0 ? 1 : capacity),
      m_group(platform::ParseIpv4(kGroupAddress).value_or(0)) {
    internal::MakePortPool();  // outlives the leases held here
    // A round of the loop reads every socket that is ready; the wait ends after the round in
    // which a query ended, so replies arriving together are taken together.
    m_reactor.SetRoundEnd([this] {
        if (!m_finished.empty() || m_inFlight == 0) m_reactor.Stop();
    });
}

CQueryMultiplexer::~CQueryMultiplexer() = default;

size_t CQueryMultiplexer::TakeSlot(uint32_t local) {
    size_t closed = m_slots.size();
    for (size_t i = 0; i < m_slots.size(); ++i) {
        Slot& slot = m_slots[i];
        if (slot.phase != Phase::kIdle) continue;
        if (!slot.query) {
            closed = std::min(closed, i);
            continue;
        }
        if (slot.query->local != local) continue;
        internal::DrainQuerySocket(slot.query->socket);
        return i;
    }
    if (closed == m_slots.size()) m_slots.emplace_back();
    m_slots[closed].query = internal::OpenQuerySocket(local);
    return closed;
}

void CQueryMultiplexer::Begin(uint64_t tag, const std::string& id, const std::string& address,
                              const std::string& command) {
    if (internal::RefuseUnsafeId(id)) {
        m_finished.push_back({tag, false, {}});
        return;
    }
    const size_t i = TakeSlot(internal::SubnetBindAddress(m_interfaces, address));
    Slot& slot = m_slots[i];
    if (!slot.query->socket.Valid()) {
        slot.query.reset();
        m_finished.push_back({tag, false, {}});
        return;
    }
    slot.datagram = BuildCommandDatagram(id, command);
    if (slot.query->socket.SendTo(slot.datagram, {platform::kIpv4Broadcast, kCommandPort}) < 0) {
        internal::LogSendError();
        slot.query.reset();
        m_finished.push_back({tag, false, {}});
        return;
    }
    slot.tag = tag;
    slot.phase = Phase::kBroadcast;
    ++m_inFlight;
    m_reactor.Watch(slot.query->socket.Fd(), POLLIN, [this, i](short) { OnReadable(i); });
    Arm(i);
}

void CQueryMultiplexer::Arm(size_t i) {
    const uint64_t generation = ++m_slots[i].generation;
    m_reactor.After(kReplyWaitMs, [this, i, generation] { OnTimeout(i, generation); });
}

void CQueryMultiplexer::OnReadable(size_t i) {
    Slot& slot = m_slots[i];
    if (slot.phase == Phase::kIdle) return;
    std::string text;
    const bool ok = internal::ReadReply(slot.query->socket, text);
    if (slot.phase == Phase::kBroadcast && !ok) {
        SendToGroup(i);
        return;
    }
    // A reply to the first datagram leaves no late one behind: that socket serves again.
    Finish(i, ok, std::move(text), slot.phase == Phase::kBroadcast);
}

void CQueryMultiplexer::OnTimeout(size_t i, uint64_t generation) {
    Slot& slot = m_slots[i];
    if (slot.generation != generation || slot.phase == Phase::kIdle) return;
    if (slot.phase == Phase::kBroadcast) {
        SendToGroup(i);
        return;
    }
    Finish(i, false, {}, false);
}

void CQueryMultiplexer::SendToGroup(size_t i) {
    Slot& slot = m_slots[i];
    if (slot.query->socket.SendTo(slot.datagram, {m_group, kCommandPort}) < 0) {
        internal::LogSendError();
        Finish(i, false, {}, false);
        return;
    }
    slot.phase = Phase::kGroup;
    Arm(i);
}

void CQueryMultiplexer::Finish(size_t i, bool answered, std::string reply, bool reusable) {
    Slot& slot = m_slots[i];
    m_reactor.Unwatch(slot.query->socket.Fd());
    slot.phase = Phase::kIdle;
    ++slot.generation;
    // From here a late answer may still come to this socket: it is closed.
    if (!reusable) slot.query.reset();
    --m_inFlight;
    m_finished.push_back({slot.tag, answered, answered ? std::move(reply) : std::string()});
}

void CQueryMultiplexer::Wait(std::vector<Finished>& finished) {
    if (m_finished.empty() && m_inFlight > 0) m_reactor.Run();
    for (auto& f : m_finished) finished.push_back(std::move(f));
    m_finished.clear();
}

}  // namespace command
