/*
 * Turns one datagram into the answers of a simulated fleet. Handle parses the payload and passes
 * it to the search, command or address handler, which asks Takes whether a device hears it and
 * records the outcome in the JSON note. Nothing here sends or waits: a delay is just a number in
 * the Outgoing entry. Several values are derived from the devices and must follow their changes:
 * the ID index, the cached search replies and the source addresses. Code that edits a device
 * through Devices() therefore has to call Refresh afterwards. Down time has no timer either; it
 * ends when IsDown is next asked after the deadline.
 */
#include "tools/camsim/Simulator.h"

#include <algorithm>
#include <charconv>

#include "tools/camsim/CommandInterpreter.h"

namespace camsim {

using json = nlohmann::json;
using platform::FormatEndpoint;
using platform::FormatIpv4;
using platform::ParseIpv4;

namespace {

// A missing key counts from 0, so three devices that drop one probe leave "dropped": 3 in its
// note.
void Count(json& note, const char* key) {
    note[key] = note.value(key, 0) + 1;
}

// The whole text must be a number from 1 to 65535: "", "0", "80x" and "70000" all give nullopt.
std::optional<uint16_t> ParsePort(std::string_view text) {
    unsigned value = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || ptr != text.data() + text.size() || value == 0 ||
        value > 65535) {
        return std::nullopt;
    }
    return static_cast<uint16_t>(value);
}

}  // namespace

// The drop draws and the garbage start from the same seed but keep separate states, so a run can
// be repeated and the one does not shift the other. Links are resolved before sources and index
// are built, and a device that fails there ends the construction.
Simulator::Simulator(std::vector<Device> devices, std::vector<Link> links, SimulatorOptions options,
                     platform::Clock& clock, LocalAddressCheck is_local)
    : m_devices(std::move(devices)),
      m_links(std::move(links)),
      m_options(std::move(options)),
      m_clock(clock),
      m_isLocal(std::move(is_local)),
      m_random(m_options.seed),
      m_garbageState(m_options.seed) {
    for (auto& device : m_devices) {
        if (auto error = ResolveLinks(device, m_links); !error.empty())
            throw FleetError(device.state.id + ": " + error);
        RefreshSources(device);
    }
    Reindex();
}

// The index maps an ID to positions in m_devices, and several devices may share an ID. It is
// rebuilt whole because a removal shifts the positions behind it.
void Simulator::Reindex() {
    m_byId.clear();
    m_byId.reserve(m_devices.size());
    for (size_t i = 0; i < m_devices.size(); ++i) m_byId.emplace(m_devices[i].state.id, i);
}

void Simulator::RefreshSources(Device& device) {
    auto source = [this](const std::string& text) -> uint32_t {
        const auto address = ParseIpv4(text);
        // 0 means that the host picks the source. That is the result when the text is no address,
        // when no check was supplied, or when the host does not own the address.
        return address && m_isLocal && m_isLocal(*address) ? *address : 0;
    };
    device.wired_source = source(device.state.ip);
    device.wifi_source = source(device.state.wifi_ip);
}

std::vector<size_t> Simulator::FindById(std::string_view id) const {
    std::vector<size_t> found;
    const auto [first, last] = m_byId.equal_range(std::string(id));
    for (auto it = first; it != last; ++it) found.push_back(it->second);
    // Equal keys come out of the multimap in no promised order, while callers are told the indexes
    // ascend.
    std::sort(found.begin(), found.end());
    return found;
}

// A link error is returned only after the sources and the index are rebuilt, so both match the
// device even when its link is unknown.
std::string Simulator::Refresh(size_t index) {
    Device& device = m_devices.at(index);
    device.search_reply.clear();
    auto error = ResolveLinks(device, m_links);
    RefreshSources(device);
    Reindex();
    return error;
}

// Also finishes a reboot whose time is over, which is why it is not const and why callers ask it
// before they read the device's version.
bool Simulator::IsDown(size_t index) {
    Device& device = m_devices.at(index);
    if (!device.down) return false;
    // The signed difference stays right when the tick counter wraps. With the deadline at 5 and
    // the clock at 0xFFFFFFFB it is -10, so the device is still down for 10 ms. This holds for
    // down times below 2^31 ms.
    if (static_cast<int32_t>(m_clock.TickMs() - device.up_at_tick) < 0) return true;
    device.down = false;
    if (!device.version_after_reboot.empty()) {
        // The cached reply was built with the old version.
        device.search_reply.clear();
        // New firmware survives a later restore of the defaults.
        device.state.ver_server = device.version_after_reboot;
        device.factory.ver_server = device.version_after_reboot;
        device.version_after_reboot.clear();
    }
    return false;
}

// A reboot during a reboot starts the wait anew and replaces the pending version. An empty
// version_after keeps the current firmware.
void Simulator::Reboot(size_t index, uint32_t down_ms, std::string version_after) {
    Device& device = m_devices.at(index);
    device.down = true;
    device.up_at_tick = m_clock.TickMs() + down_ms;
    device.version_after_reboot = std::move(version_after);
    IsDown(index);  // a reboot of 0 ms is over at once
}

// The factory state replaces the whole state, including ID and addresses, so the cached reply, the
// sources and the index are all renewed.
void Simulator::RestoreDefaults(size_t index) {
    Device& device = m_devices.at(index);
    device.state = device.factory;
    device.search_reply.clear();
    RefreshSources(device);
    Reindex();
    if (m_options.restore_reboot_ms > 0) Reboot(index, m_options.restore_reboot_ms, {});
}

// All links are checked before the first device is added, so an error leaves the fleet as it was.
// Adding may reallocate m_devices, which invalidates references to its elements.
std::string Simulator::Add(std::vector<Device> devices) {
    for (auto& device : devices) {
        if (auto error = ResolveLinks(device, m_links); !error.empty())
            return device.state.id + ": " + error;
    }
    for (auto& device : devices) {
        RefreshSources(device);
        m_devices.push_back(std::move(device));
    }
    Reindex();
    return {};
}

// Devices behind the removed one move down by one: after removing 1, the former 2 is found at 1.
// The index must be in range, as erase does not check it.
void Simulator::Remove(size_t index) {
    m_devices.erase(m_devices.begin() + static_cast<std::ptrdiff_t>(index));
    Reindex();
}

bool Simulator::OnLink(const Device& device, const Arrival& arrival) const {
    return device.links.empty() || std::find(device.links.begin(), device.links.end(),
                                             arrival.ifindex) != device.links.end();
}

// The checks run in a fixed order (link, down, silenced, dropped) and the first that applies is
// the only one counted. A device on another link leaves note, counters and `why` untouched, which
// lets callers tell "not reached" from "refused".
bool Simulator::Takes(size_t index, const Arrival& arrival, bool search, json& note,
                      const char** why) {
    const Device& device = m_devices[index];
    if (!OnLink(device, arrival)) return false;
    auto refuse = [&](const char* reason) {
        Count(note, reason);
        if (why != nullptr) *why = reason;
        return false;
    };
    if (IsDown(index)) {
        ++m_stats.down;
        return refuse("down");
    }
    const EffectiveFaults faults = Resolve(device.faults, m_options.faults);
    if (search ? faults.SilentToSearch() : faults.SilentToCommands()) {
        ++m_stats.silenced;
        return refuse("silenced");
    }
    // The draw lies in [0, 1), so 0.25 loses about one datagram in four and 1 loses each of them.
    // Without a drop rate no number is drawn, and the random sequence does not advance.
    if (faults.drop > 0 &&
        std::uniform_real_distribution<double>(0.0, 1.0)(m_random) < faults.drop) {
        ++m_stats.dropped;
        return refuse("dropped");
    }
    return true;
}

// Keeps the latest kHeardLimit entries. The oldest makes room for a new one and is then only
// counted, which HeardJson shows as "forgotten".
void Simulator::Hear(Device& device, HeardDatagram heard) {
    heard.tick_ms = m_clock.TickMs();
    if (device.heard.size() >= kHeardLimit) {
        device.heard.pop_front();
        ++device.heard_forgotten;
    }
    device.heard.push_back(std::move(heard));
}

json Simulator::HeardJson(size_t index) const {
    const Device& device = m_devices.at(index);
    json heard = json::array();
    for (const auto& h : device.heard) {
        json entry = {{"mono_ms", h.tick_ms},
                      {"kind", h.ipset ? "ipset" : "command"},
                      {"from", FormatEndpoint(h.from)},
                      {"taken", h.taken}};
        if (h.ipset) {
            entry["ip"] = h.ip;
            entry["mask"] = h.mask;
            entry["gateway"] = h.gateway;
        } else {
            entry["command"] = h.command;
            // A command that was refused never ran, so it has no result to show.
            if (h.taken) entry["ok"] = h.ok;
        }
        // "if" is left out when the datagram came over an interface that is not among the links,
        // such as the loopback.
        for (const auto& link : m_links) {
            if (link.ifindex == h.ifindex) entry["if"] = link.name;
        }
        if (!h.why.empty()) entry["why"] = h.why;
        heard.push_back(std::move(entry));
    }
    json out = {{"index", index},
                {"id", device.state.id},
                {"searches", device.searches_heard},
                {"heard", std::move(heard)}};
    if (device.heard_forgotten > 0) out["forgotten"] = device.heard_forgotten;
    return out;
}

void Simulator::ForgetHeard(size_t index) {
    Device& device = m_devices.at(index);
    device.searches_heard = 0;
    device.heard.clear();
    device.heard_forgotten = 0;
}

// The wired address is tried before the Wi-Fi one, and it must lie in the network of the arrival
// link. When that interface is not among the links, the first address the host owns is taken.
uint32_t Simulator::SourceFor(const Device& device, const Arrival& arrival) const {
    if (!m_options.reply_from_device) return 0;
    const Link* link = nullptr;
    for (const auto& candidate : m_links) {
        if (candidate.ifindex == arrival.ifindex) link = &candidate;
    }
    for (const uint32_t source : {device.wired_source, device.wifi_source}) {
        if (source != 0 && (link == nullptr || link->Contains(source))) return source;
    }
    // An address of another segment would look spoofed to the receiver: use the host's.
    return 0;
}

// An empty search_reply means "not built". Whatever changes the state has to clear it, or searches
// keep getting the old data.
const std::string& Simulator::SearchReply(Device& device) {
    if (device.search_reply.empty()) device.search_reply = BuildSearchReply(device.state);
    return device.search_reply;
}

// Works on its own copy of the reply, so the cached search reply stays intact. The garbage state
// is handed on from call to call.
std::string Simulator::Garbled(const Device& device, std::string reply) {
    const EffectiveFaults faults = Resolve(device.faults, m_options.faults);
    if (faults.garbage == Garbage::kNone) return reply;
    return Garble(faults.garbage, reply, faults.garbage_size, m_garbageState);
}

void Simulator::Handle(const Arrival& arrival, std::string_view payload, std::vector<Outgoing>& out,
                       json& note) {
    ++m_stats.received;
    const Request request = ParseRequest(payload);
    note["kind"] = KindName(request.kind);
    // A payload that cannot be parsed counts as received and rejected, but not under its kind.
    if (!request.error.empty()) {
        note["error"] = request.error;
        ++m_stats.rejected;
        return;
    }
    switch (request.kind) {
        case RequestKind::kSearch:
            ++m_stats.searches;
            HandleSearch(arrival, request.search, out, note);
            break;
        case RequestKind::kCommand:
            ++m_stats.commands;
            HandleCommand(arrival, request.command, out, note);
            break;
        case RequestKind::kIpSet:
            ++m_stats.ipsets;
            HandleIpSet(arrival, request.ipset, note);
            break;
        case RequestKind::kUnknown:
            ++m_stats.unknown;
            break;
    }
}

void Simulator::HandleSearch(const Arrival& arrival, const SearchProbe& probe,
                             std::vector<Outgoing>& out, json& note) {
    // Replies go where the probe asks; a probe that does not say is answered to its sender.
    platform::Ipv4Endpoint to{arrival.from.address, kDefaultReplyPort};
    if (const auto address = ParseIpv4(probe.local_ip)) {
        to.address = *address;
    } else {
        note["reply_to_note"] = "LOCALIP '" + probe.local_ip + "' unusable: answering the sender";
    }
    if (const auto port = ParsePort(probe.local_port)) {
        to.port = *port;
    } else {
        note["reply_port_note"] = "LOCALPORT '" + probe.local_port + "' unusable: answering port " +
                                  std::to_string(kDefaultReplyPort);
    }
    note["reply_to"] = FormatEndpoint(to);

    // The answering devices are collected first because the spread below needs their number.
    std::vector<size_t> answering;
    for (size_t i = 0; i < m_devices.size(); ++i) {
        if (Takes(i, arrival, true, note)) {
            answering.push_back(i);
            // Searches are only counted per device; they do not take up room in the list that Hear
            // keeps.
            ++m_devices[i].searches_heard;
        }
    }
    const uint64_t n = answering.size();
    out.reserve(out.size() + answering.size());
    for (uint64_t k = 0; k < n; ++k) {
        Device& device = m_devices[answering[k]];
        Outgoing reply;
        reply.to = to;
        reply.source = SourceFor(device, arrival);
        // Spaces the replies evenly. Four devices and a spread of 1000 ms give 0, 250, 500 and 750
        // ms, to which each device's own fault delay is added. A single reply is not held back.
        const uint64_t spread = n > 1 ? k * m_options.reply_spread_ms / n : 0;
        reply.delay_ms =
            Resolve(device.faults, m_options.faults).delay_ms + static_cast<uint32_t>(spread);
        reply.payload = Garbled(device, SearchReply(device));
        reply.device_id = device.state.id;
        out.push_back(std::move(reply));
    }
    m_stats.replies += n;
    note["answered"] = n;
}

void Simulator::HandleCommand(const Arrival& arrival, const CommandRequest& request,
                              std::vector<Outgoing>& out, json& note) {
    note["id"] = request.id;
    note["command"] = request.command;
    // This list is a copy, so the Reindex inside RestoreDefaults cannot disturb the loop. Each
    // device with the ID runs the command and sends its own reply.
    const auto indexes = FindById(request.id);
    if (indexes.empty()) {
        note["unknown_id"] = true;
        return;
    }
    json results = json::array();
    for (const size_t index : indexes) {
        HeardDatagram heard;
        heard.command = request.command;
        heard.from = arrival.from;
        heard.ifindex = arrival.ifindex;
        const char* why = nullptr;
        if (!Takes(index, arrival, false, note, &why)) {
            // No reason means that the device is not on this link: it heard nothing, so nothing is
            // recorded.
            if (why != nullptr) {
                heard.why = why;
                Hear(m_devices[index], std::move(heard));
            }
            continue;
        }
        Device& device = m_devices[index];
        const uint32_t source = SourceFor(device, arrival);  // replies before any address change
        const CommandOutcome outcome =
            ExecuteCommand(device.state, request.command, m_clock.WallSeconds());
        Outgoing reply;
        reply.to = arrival.from;
        reply.source = source;
        reply.delay_ms = Resolve(device.faults, m_options.faults).delay_ms;
        reply.payload = Garbled(device, outcome.reply);
        reply.device_id = device.state.id;
        // The reply is appended before a restore or reboot takes effect, so a device still answers
        // the command that takes it down.
        out.push_back(std::move(reply));
        ++m_stats.replies;

        heard.taken = true;
        heard.ok = outcome.ok;
        Hear(device, std::move(heard));
        if (outcome.changed) device.search_reply.clear();
        json result = {{"index", index}, {"ok", outcome.ok}};
        if (!outcome.ok) result["error"] = outcome.error;
        if (outcome.address_changed) RefreshSources(device);
        // RestoreDefaults assigns to the device in place and does not resize m_devices, so
        // `device` stays valid.
        if (outcome.restore) {
            RestoreDefaults(index);
            result["restored"] = true;
        }
        // Comes after the restore, so when a command asks for both, reboot_ms replaces the down
        // time set by restore_reboot_ms.
        if (outcome.reboot) {
            Reboot(index, m_options.reboot_ms, {});
            result["reboot_ms"] = m_options.reboot_ms;
        }
        results.push_back(std::move(result));
    }
    note["results"] = std::move(results);
}

// Sends no reply; the result is visible only in the note, the counters and what the devices heard.
// The addresses are checked before any device is touched.
void Simulator::HandleIpSet(const Arrival& arrival, const IpSetRequest& request, json& note) {
    note["id"] = request.id;
    std::string error = CheckInterfaceAddress(request.ip, request.mask);
    if (error.empty() && !ParseIpv4(request.gateway))
        error = "'" + request.gateway + "' is not a gateway address";
    const auto indexes = FindById(request.id);
    // An empty `why` records the request as taken, any other text as refused for that reason.
    auto heard_by = [&](size_t index, const std::string& why) {
        HeardDatagram heard;
        heard.ipset = true;
        heard.ip = request.ip;
        heard.mask = request.mask;
        heard.gateway = request.gateway;
        heard.from = arrival.from;
        heard.ifindex = arrival.ifindex;
        heard.taken = why.empty();
        heard.why = why;
        Hear(m_devices[index], std::move(heard));
    };
    if (!error.empty()) {
        // A device keeps its address when the new one is unusable.
        note["rejected"] = error;
        ++m_stats.rejected;
        for (const size_t index : indexes)
            if (OnLink(m_devices[index], arrival)) heard_by(index, error);
        return;
    }
    if (indexes.empty()) {
        note["unknown_id"] = true;
        return;
    }
    json changed = json::array();
    for (const size_t index : indexes) {
        const char* why = nullptr;
        if (!Takes(index, arrival, false, note, &why)) {
            if (why != nullptr) heard_by(index, why);
            continue;
        }
        DeviceState& state = m_devices[index].state;
        // The wired side is set unless the device has Wi-Fi alone. A device with both, or with
        // neither, gets the address on its wired side.
        const bool wired = state.HasWired() || !state.HasWifi();
        (wired ? state.ip : state.wifi_ip) = request.ip;
        (wired ? state.mask : state.wifi_mask) = request.mask;
        (wired ? state.gateway : state.wifi_gateway) = request.gateway;
        // The address decides the source of later replies, so the sources are refreshed along with
        // dropping the cached reply.
        m_devices[index].search_reply.clear();
        RefreshSources(m_devices[index]);
        heard_by(index, {});
        changed.push_back(index);
    }
    note["changed"] = std::move(changed);
}

json Simulator::DeviceJson(size_t index) {
    // Asked before the state is copied, so a reboot that has just ended already shows its new
    // version.
    const bool down = IsDown(index);
    const Device& device = m_devices.at(index);
    json out = ToJson(device.state);
    out["index"] = index;
    out["faults"] = ToJson(device.faults);
    json links = json::array();
    for (const int ifindex : device.links) {
        for (const auto& link : m_links) {
            if (link.ifindex == ifindex) links.push_back(link.name);
        }
    }
    // An empty list means that the device sits on every link, shown as "*".
    out["links"] = device.links.empty() ? json("*") : links;
    out["down"] = down;
    // Cannot go below zero, because the device was found to be down just before.
    if (down) out["down_ms_left"] = device.up_at_tick - m_clock.TickMs();
    out["reply_source"] = device.wired_source != 0 || device.wifi_source != 0 ? "device" : "host";
    if (device.state.recorder)
        out["recorder"]["playbacks"] = PlaybacksJson(*device.state.recorder, m_clock.TickMs());
    return out;
}

// Goes through DeviceJson for each device, so a dump also completes reboots whose time is over.
json Simulator::Dump() {
    json devices = json::array();
    for (size_t i = 0; i < m_devices.size(); ++i) devices.push_back(DeviceJson(i));
    json links = json::array();
    for (const auto& link : m_links) {
        links.push_back({{"name", link.name},
                         {"ifindex", link.ifindex},
                         {"address", FormatIpv4(link.address)},
                         {"mask", FormatIpv4(link.mask)}});
    }
    return {{"devices", std::move(devices)},
            {"links", std::move(links)},
            {"faults", ToJson(m_options.faults)},
            {"reply_spread_ms", m_options.reply_spread_ms},
            {"reboot_ms", m_options.reboot_ms},
            {"restore_reboot_ms", m_options.restore_reboot_ms},
            {"stats", StatsJson()}};
}

// "down", "silenced", "dropped" and "replies" count devices, not datagrams: one search that three
// silent devices ignore adds 3. An address request with unusable values counts under both "ipsets"
// and "rejected". "devices" is the current size of the fleet.
json Simulator::StatsJson() const {
    return {{"received", m_stats.received}, {"searches", m_stats.searches},
            {"commands", m_stats.commands}, {"ipsets", m_stats.ipsets},
            {"unknown", m_stats.unknown},   {"replies", m_stats.replies},
            {"dropped", m_stats.dropped},   {"silenced", m_stats.silenced},
            {"down", m_stats.down},         {"rejected", m_stats.rejected},
            {"devices", m_devices.size()}};
}

}  // namespace camsim
