/*
 * Connects the simulator to the network. Each datagram read from the UDP port goes through
 * OnDatagram into Simulator::Handle, and the answers wait in m_pending until the reactor round
 * ends, when FlushRound sends them as one batch. Datagrams injected by control lines leave by the
 * same queue. Start has to succeed before Run, because it opens the sockets and registers the
 * callbacks that the loop serves. The callbacks share m_pending and m_scratch without a lock, so
 * they must stay on the reactor's thread.
 */
#include "tools/camsim/Server.h"

#include <net/if.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "common/debuglog/DebugLog.h"
#include "common/platform/FileIo.h"
#include "common/platform/NetInterfaces.h"
#include "common/platform/Paths.h"

namespace camsim {

using json = nlohmann::json;
using platform::FormatEndpoint;
using platform::FormatIpv4;

std::vector<Link> HostLinks() {
    std::vector<Link> links;
    for (const auto& entry : platform::ListIPv4Interfaces()) {
        const auto address = platform::ParseIpv4(entry.address);
        const auto mask = platform::ParseIpv4(entry.mask);
        const int index = platform::InterfaceIndex(entry.interface_name);
        // Index 0 is no valid interface, and a link without a usable address or mask could not be
        // matched to a device.
        if (!address || !mask || *address == 0 || index == 0) continue;
        links.push_back(Link{index, entry.interface_name, *address, *mask});
    }
    return links;
}

// The initialisers rely on the declaration order: m_control needs m_reactor, and m_commands reads
// the path from m_options because `options` is already moved from. The simulator is only
// referenced and must outlive the server.
Server::Server(Simulator& simulator, ServerOptions options)
    : m_simulator(simulator),
      m_options(std::move(options)),
      m_control(m_reactor),
      m_commands(simulator, m_options.state_path) {}

Server::~Server() {
    if (m_signalFd >= 0) ::close(m_signalFd);
}

// Returns an empty string on success, otherwise the text of the first error that ends the start.
std::string Server::Start() {
    if (!m_options.log_path.empty()) {
        if (auto error = m_log.Open(m_options.log_path); !error.empty()) return error;
    }
    if (auto error = m_udp.Open(m_options.bind_address, m_options.port); !error.empty()) {
        return error;
    }
    // Searches come to the group on every link the devices sit on (and on the loopback).
    std::vector<int> group_links;
    for (const auto& link : m_simulator.Links()) group_links.push_back(link.ifindex);
    // HostLinks leaves the loopback out, so it is added here; a host without an interface of that
    // name skips it.
    if (const int lo = platform::InterfaceIndex("lo"); lo != 0) group_links.push_back(lo);
    for (const int ifindex : group_links) {
        // A failed join is logged and not returned, so one bad link does not keep the others from
        // being served.
        if (auto error = m_udp.JoinGroup(kSearchGroup, ifindex); !error.empty())
            LORVEX_LOG(kLogError, "camsim: %s", error.c_str());
    }
    m_reactor.Watch(m_udp.Fd(), POLLIN, [this](short) {
        m_udp.ReceiveWaiting([this](const Arrival& arrival, std::string_view payload) {
            OnDatagram(arrival, payload);
        });
    });
    if (m_options.rtsp) {
        m_rtsp = std::make_unique<RtspServer>(m_reactor, m_simulator, m_simulator.Options().seed);
        if (auto error = m_rtsp->Listen(m_options.bind_address); !error.empty()) return error;
    }
    if (m_options.upgrade) {
        m_upgrade = std::make_unique<UpgradeServer>(m_reactor, m_simulator);
        m_upgrade->Start();
    }
    if (!m_options.control_path.empty()) {
        // Set before Open so that the first client already gets this answer.
        m_control.SetTooLongAnswer(R"({"ok":false,"error":"line longer than 16 MiB"})");
        if (auto error =
                m_control.Open(m_options.control_path,
                               [this](std::string_view line) { return OnControlLine(line); });
            !error.empty()) {
            return error;
        }
    }
    if (m_options.handle_signals) {
        sigset_t signals;
        sigemptyset(&signals);
        sigaddset(&signals, SIGINT);
        sigaddset(&signals, SIGTERM);
        // signalfd only delivers signals that are blocked. Left unblocked, SIGINT or SIGTERM would
        // take its default action and end the process before Run writes the state file.
        pthread_sigmask(SIG_BLOCK, &signals, nullptr);
        m_signalFd = signalfd(-1, &signals, SFD_CLOEXEC | SFD_NONBLOCK);
        if (m_signalFd >= 0)
            m_reactor.Watch(m_signalFd, POLLIN, [this](short) { m_reactor.Stop(); });
    }
    m_reactor.SetRoundEnd([this] { FlushRound(); });

    // The ready file comes last, so a process waiting for it finds the sockets and the control
    // channel already open.
    if (!m_options.ready_path.empty()) {
        json links = json::array();
        for (const auto& link : m_simulator.Links()) {
            links.push_back({{"name", link.name},
                             {"address", FormatIpv4(link.address)},
                             {"mask", FormatIpv4(link.mask)}});
        }
        const json ready = {{"pid", ::getpid()},
                            {"port", m_udp.Port()},
                            {"devices", m_simulator.Devices().size()},
                            {"control", m_options.control_path},
                            {"log", m_options.log_path},
                            {"state", m_options.state_path},
                            {"links", std::move(links)}};
        if (!platform::AtomicWriteFile(m_options.ready_path, ready.dump() + "\n")) {
            return "cannot write the ready file " + m_options.ready_path;
        }
    }
    return {};
}

// The closing steps run even when the loop failed; only the loop's own result is returned, and a
// failed state write is just printed.
bool Server::Run() {
    const bool ok = m_reactor.Run();
    // Sends and logs what the last round left in m_pending. Answers still waiting on a timer are
    // not in it and are not sent.
    FlushRound();
    if (!m_options.state_path.empty()) {
        if (auto error = m_commands.WriteState(); !error.empty())
            std::fprintf(stderr, "camsim: %s\n", error.c_str());
    }
    m_control.Close();
    if (m_rtsp) m_rtsp->Close();
    if (m_upgrade) m_upgrade->Close();
    m_log.Flush();
    if (!m_options.ready_path.empty()) {
        std::error_code ignored;
        // The error_code overload keeps a file that is already gone from throwing.
        std::filesystem::remove(m_options.ready_path, ignored);
    }
    return ok;
}

// Tries the simulator's links first, then the system's name (the loopback is found this way), and
// falls back to the bare number.
std::string Server::LinkName(int ifindex) const {
    for (const auto& link : m_simulator.Links()) {
        if (link.ifindex == ifindex) return link.name;
    }
    char name[IF_NAMESIZE] = {};
    if (ifindex > 0 && if_indextoname(static_cast<unsigned>(ifindex), name) != nullptr) return name;
    return std::to_string(ifindex);
}

void Server::OnDatagram(const Arrival& arrival, std::string_view payload) {
    json note = {{"dir", "in"},
                 {"from", FormatEndpoint(arrival.from)},
                 {"to", FormatEndpoint({arrival.destination, m_udp.Port()})},
                 {"local", FormatIpv4(arrival.local)},
                 {"if", LinkName(arrival.ifindex)}};
    PutPayload(note, payload);
    // The vector is reused between datagrams. Its entries were moved from by the previous call but
    // are still there, so it must be emptied first.
    m_scratch.clear();
    m_simulator.Handle(arrival, payload, m_scratch, note);
    // Written before the answers are queued, so the log shows a datagram ahead of the replies to
    // it.
    m_log.Write(note);
    for (auto& out : m_scratch) Queue(std::move(out));
}

// An answer without delay leaves at the end of this round; a delayed one enters m_pending when its
// timer fires and leaves at the end of that round.
void Server::Queue(Outgoing out) {
    if (out.delay_ms == 0) {
        m_pending.push_back(std::move(out));
        return;
    }
    const uint32_t delay = out.delay_ms;
    out.delay_ms = 0;
    m_reactor.After(
        delay, [this, out = std::move(out)]() mutable { m_pending.push_back(std::move(out)); });
}

// Entries stay in m_pending until both the batch and the log lines are made from them. A failed
// send is logged and not repeated, since the list is cleared either way.
void Server::FlushRound() {
    if (!m_pending.empty()) {
        std::vector<platform::DatagramOut> batch;
        batch.reserve(m_pending.size());
        for (const auto& out : m_pending) batch.push_back({out.to, out.source, out.payload});
        if (m_udp.Send(batch) != 0)
            LORVEX_LOG(kLogError, "camsim: send %s", m_udp.LastSendError().c_str());
        if (m_options.log_sent) {
            for (const auto& out : m_pending) {
                json line = {{"dir", "out"},
                             {"to", FormatEndpoint(out.to)},
                             {"source", out.source != 0 ? FormatIpv4(out.source) : "host"}};
                if (!out.device_id.empty()) line["device"] = out.device_id;
                PutPayload(line, out.payload);
                m_log.Write(line);
            }
        }
        m_pending.clear();
    }
    // Needed even when nothing was sent, as incoming datagrams may have been logged in this round.
    m_log.Flush();
}

// ExecuteLine changes the simulator and returns the reply; what needs the log, the queue, the
// reactor or the RTSP server comes back in `effects` and is carried out here.
std::string Server::OnControlLine(std::string_view line) {
    ControlEffects effects;
    const json reply = m_commands.ExecuteLine(line, effects);
    for (auto& log_line : effects.log_lines) m_log.Write(log_line);
    for (auto& out : effects.send) Queue(std::move(out));
    if (effects.quit) m_reactor.Stop();
    // These stay 0 when the RTSP service is off, and the answer then reports 0.
    size_t cut = 0, stalled = 0, polls = 0;
    if (m_rtsp) {
        for (const size_t index : effects.cut_streams) cut += m_rtsp->CutStreams(index);
        for (const auto& [index, on] : effects.stall_streams)
            stalled += m_rtsp->StallStreams(index, on);
        for (const auto& alarm : effects.alarms)
            polls += m_rtsp->RaiseAlarm(alarm.device, alarm.type, alarm.text);
    }
    // Devices that came or moved to another RTSP port are served there too.
    if (m_rtsp) {
        if (auto error = m_rtsp->Listen(m_options.bind_address); !error.empty())
            LORVEX_LOG(kLogError, "camsim: %s", error.c_str());
    }
    // Devices that came, moved or rebooted are served on their new upgrade endpoints.
    if (m_upgrade) m_upgrade->Sync();
    // A successful reply also gets the number of streams or polls reached. Cutting two devices
    // with 1 and 2 streams, for example, gives "streams": 3. Alarms take precedence over streams,
    // and cuts over stalls.
    if (reply.value("ok", false) && (!effects.cut_streams.empty() ||
                                     !effects.stall_streams.empty() || !effects.alarms.empty())) {
        json answer = reply;
        if (!effects.alarms.empty())
            answer["polls"] = polls;
        else
            answer["streams"] = effects.cut_streams.empty() ? stalled : cut;
        return answer.dump(-1, ' ', false, json::error_handler_t::replace);
    }
    // Indent -1 keeps the answer on one line, as the line channel needs. The replace handler
    // substitutes invalid UTF-8, on which dump would otherwise throw.
    return reply.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace camsim
