#include "lorvex/discovery/DeviceSearch.h"

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

#include "common/debuglog/DebugLog.h"
#include "common/platform/UserNotice.h"

namespace discovery {

namespace {

std::string Probe(const char* head, const std::string& local_ip, int reply_port,
                  const std::string& mac) {
    return std::string(head) + "LOCALIP=" + local_ip + "#LOCALPORT=" + std::to_string(reply_port) +
           "#LOCALMAC=" + mac + "#";
}

uint32_t ParsedOrZero(const std::string& text) {
    return platform::ParseIpv4(text).value_or(0);
}

}  // namespace

std::string BuildBroadcastProbe(const std::string& local_ip, int reply_port,
                                const std::string& mac) {
    return Probe("SEARCH * KVT/1.0 n", local_ip, reply_port, mac);
}

std::string BuildMulticastProbe(const std::string& local_ip, int reply_port,
                                const std::string& mac) {
    return Probe("SEARCH * KVT/1.0 ", local_ip, reply_port, mac);
}

std::string GetReplyField(const std::string& text, const std::string& key) {
    const std::string pattern = key + ":";
    const size_t at = text.find(pattern);
    if (at == std::string::npos) return {};
    const size_t start = at + pattern.size();
    const size_t cr = text.find('\r', start);
    if (cr == std::string::npos) return {};
    return text.substr(start, cr - start);
}

namespace {

// The keys of a search reply, in the order their values are taken.
enum ReplyKey : int {
    kName,
    kChannels,
    kMode,
    kRtspPort,
    kWebPort,
    kId,
    kVerKernel,
    kVerServer,
    kVerWeb,
    kNetType,
    kConfig,
    kUpdate,
    kIp,
    kSolution,
    kWifiIp,
    kReplyKeys
};
constexpr std::array<std::string_view, kReplyKeys> kReplyKeyNames = {
    "Device-Name",   "Device-Channels",  "Device-Mode",      "Device-RtspPort", "Device-WebPort",
    "Device-ID",     "Device-VerKernel", "Device-VerServer", "Device-VerWeb",   "Device-NetType",
    "Device-Config", "Device-Update",    "Device-IP",        "Device-Solution", "Device-WIFI-IP",
};

// Every key's value as GetReplyField finds it (the first "key:" anywhere in the text, up to
// the next CR), in one walk over the colons. No key ends with another, so each colon
// belongs to at most one key.
std::array<std::string_view, kReplyKeys> ReadReplyFields(std::string_view text) {
    std::array<std::string_view, kReplyKeys> values{};
    std::array<bool, kReplyKeys> found{};
    int missing = kReplyKeys;
    for (size_t colon = text.find(':'); colon != std::string_view::npos && missing > 0;
         colon = text.find(':', colon + 1)) {
        const std::string_view before = text.substr(0, colon);
        for (int k = 0; k < kReplyKeys; ++k) {
            if (found[static_cast<size_t>(k)] ||
                !before.ends_with(kReplyKeyNames[static_cast<size_t>(k)]))
                continue;
            found[static_cast<size_t>(k)] = true;
            --missing;
            const size_t start = colon + 1;
            const size_t cr = text.find('\r', start);
            if (cr != std::string_view::npos)
                values[static_cast<size_t>(k)] = text.substr(start, cr - start);
            break;
        }
    }
    return values;
}

}  // namespace

ParsedReply ParseSearchReply(std::string_view text, uint32_t tick) {
    const auto field = ReadReplyFields(text);
    const auto value = [&](ReplyKey k) { return std::string(field[static_cast<size_t>(k)]); };
    ParsedReply parsed;
    DeviceInfo& r = parsed.record;
    r.Name = value(kName);
    r.Channels = value(kChannels);
    r.Mode = value(kMode);
    r.RtspPort = value(kRtspPort);
    r.WebPort = value(kWebPort);
    r.ID = value(kId);
    r.VerKernel = value(kVerKernel);
    r.VerServer = value(kVerServer);
    r.VerWeb = value(kVerWeb);
    r.NetType = value(kNetType);
    r.Config = value(kConfig);
    r.Update = value(kUpdate);
    r.IP = value(kIp);
    r.Solution = value(kSolution);

    r.Upgrading = 0;
    const int update = TextToInt(r.Update);
    if (r.IsSocFamily() && update > 0 && update != 100) {
        r.Upgrading = 1;
        parsed.reports_upgrade = true;
    }
    if (r.NetType == "1" || r.NetType == "2") {
        r.WifiIP = value(kWifiIp);
        if (r.IP.empty()) r.IP = r.WifiIP;
    }
    r.Address = !r.IP.empty() ? r.IP : r.WifiIP;
    r.LastSeen = tick;
    if (parsed.HasAddress() && r.VerServer.find("-RESCUE") != std::string::npos) r.Rescue = 1;
    return parsed;
}

void OnSearchReply(CDeviceTable& table, std::string_view text, uint32_t tick) {
    ParsedReply parsed = ParseSearchReply(text, tick);
    // A reply that is not listed leaves nothing behind, not even its upgrade mark.
    if (!parsed.HasAddress()) return;
    if (parsed.reports_upgrade) table.MarkUpgrading(parsed.record.ID);
    table.UpdateDevice(std::move(parsed.record));
}

void OnSearchReplies(CDeviceTable& table, std::span<const std::string> texts, uint32_t tick) {
    table.BeginBatch();
    for (const auto& text : texts) OnSearchReply(table, text, tick);
    table.EndBatch();
}

CDeviceSearch::CDeviceSearch(const LocalIpList& interfaces, platform::UiLoop& ui,
                             platform::Clock& clock, ReplyHandler on_reply)
    : CDeviceSearch(
          interfaces, ui, clock,
          ReplyBatchHandler([on_reply = std::move(on_reply)](std::span<const std::string> texts) {
              for (const auto& text : texts) on_reply(text);
          })) {}

CDeviceSearch::CDeviceSearch(const LocalIpList& interfaces, platform::UiLoop& ui,
                             platform::Clock& clock, ReplyBatchHandler on_replies)
    : m_interfaces(interfaces), m_ui(ui), m_clock(clock), m_pending(std::make_shared<Pending>()) {
    m_pending->handler = std::move(on_replies);
}

CDeviceSearch::~CDeviceSearch() {
    StopSearchReceiver();
}

void CDeviceSearch::SearchDevices() {
    if (m_ui.IsUiThread()) {
        m_ui.KillTimer(kTimerFollowUpSearch);
    } else {
        m_ui.Post([&ui = m_ui] { ui.KillTimer(kTimerFollowUpSearch); });
    }
    LORVEX_LOG(kLogInfo, "Quennix Refresh");
    DetectIPCameraBroadCast();
    DetectIPCameraMultiCast();
}

int CDeviceSearch::DetectIPCameraBroadCast() {
    if (m_interfaces.empty()) {
        LORVEX_LOG(kLogError, "no local ip,skip DetectIPCameraBroadCast");
        return 0;
    }
    const std::string mac = m_mac();
    const platform::Ipv4Endpoint to{platform::kIpv4Broadcast, kDevicePort};
    for (const auto& local : m_interfaces) {
        auto socket = platform::UdpSocket::Open();
        if (!socket.Valid()) continue;
        if (!socket.SetBroadcast(true)) {
            LORVEX_LOG(kLogError, "Start Search Set Sockopt Failed. Error = %d",
                       platform::LastSocketError());
            continue;
        }
        // When port 8002 is taken the system picks the source port at the send; the bound
        // address still selects the interface the broadcast leaves on.
        if (!socket.Bind({ParsedOrZero(local.address), kDevicePort})) {
            socket.Bind({ParsedOrZero(local.address), 0});
        }
        const std::string probe = BuildBroadcastProbe(local.address, kReplyPort, mac);
        if (socket.SendTo(probe, to) < 0) {
            const int error = platform::LastSocketError();
            LORVEX_LOG(kLogError, "broadcast sendto Failed. Error = %d", error);
            if (error == platform::sockerr::kInvalidArgument) platform::CSockTool::InitWSASocket();
        }
    }
    return 1;
}

int CDeviceSearch::DetectIPCameraMultiCast() {
    if (m_interfaces.empty()) {
        LORVEX_LOG(kLogError, "no local ip,skip DetectIPCameraMultiCast");
        return 0;
    }
    auto socket = platform::UdpSocket::Open();
    if (!socket.Valid()) return 0;
    const std::string mac = m_mac();
    const platform::Ipv4Endpoint to{ParsedOrZero(kGroupAddress), kDevicePort};
    for (const auto& local : m_interfaces) {
        if (!socket.SetMulticastInterface(ParsedOrZero(local.address))) {
            LORVEX_LOG(kLogError, "setsockopt fail, errno=%d, ip=%s\n", platform::LastSocketError(),
                       local.address.c_str());
        }
        const std::string probe = BuildMulticastProbe(local.address, kReplyPort, mac);
        if (socket.SendTo(probe, to) <= 0) {
            LORVEX_LOG(kLogError, "multicast sendto Failed. Error = %d",
                       platform::LastSocketError());
            return 0;
        }
        m_clock.SleepMs(kMulticastPauseMs);
    }
    return 0;
}

int CDeviceSearch::StartSearchReceiver() {
    if (m_started) return 1;
    auto socket = platform::UdpSocket::Open();
    socket.SetReuseAddress(true);
    if (!socket.Valid() || !socket.Bind({platform::kIpv4Any, kReplyPort})) {
        platform::ShowMessageBox("bind error");
        return 0;
    }
    socket.SetReceiveBufferBytes(kReplySocketBufferBytes);
    m_replySocket = std::move(socket);
    m_stop = false;
    m_receiveThread = std::thread([this] { SearchReceiveProc(); });
    m_firstProbes = std::thread([this] { SearchDevices(); });
    m_started = true;
    return 1;
}

void CDeviceSearch::StopSearchReceiver() {
    if (!m_started) return;
    m_stop = true;
    // Wakes the blocked receive; the loop sees the stop flag and ends.
    m_replySocket.Shutdown();
    if (m_receiveThread.joinable()) m_receiveThread.join();
    if (m_firstProbes.joinable()) m_firstProbes.join();
    m_replySocket.Close();
    m_started = false;
}

void CDeviceSearch::SearchReceiveProc() {
    // At most 16 383 bytes of a datagram are taken; a longer one shows as cut.
    constexpr size_t kSlotBytes = kReplyBufferBytes - 1;
    std::vector<char> buffer(kMaxRepliesPerPost * kSlotBytes);
    std::array<platform::Datagram, kMaxRepliesPerPost> datagrams;
    while (!m_stop) {
        // Blocks for one datagram and takes what else is queued: a burst crosses to the UI
        // thread in a few posts, and the first of them at once.
        const int got = m_replySocket.ReceiveMany(buffer, kSlotBytes, datagrams);
        if (m_stop) break;
        if (got < 0) {
            const int error = platform::LastSocketError();
            LORVEX_LOG(kLogError, "search reply receive failed. Error = %d", error);
            if (error == EBADF || error == ENOTSOCK) break;
            m_clock.SleepMs(5);
            continue;
        }
        // Replies that arrive while the UI thread is busy join the post already on its way,
        // so a burst costs a few wake-ups of the UI thread, not one per read.
        std::unique_lock lock(m_pending->mutex);
        for (size_t i = 0; i < static_cast<size_t>(got); ++i) {
            const platform::Datagram& d = datagrams[i];
            const char* text = buffer.data() + i * kSlotBytes;
            // One stray datagram must not blind discovery for the rest of the run: drop it.
            if (d.wire_size == 0 || d.Truncated()) {
                m_dropped.fetch_add(1);
                LORVEX_LOG(kLogError, "search reply dropped: %zu bytes from %s", d.wire_size,
                           platform::FormatEndpoint(d.from).c_str());
                continue;
            }
            m_pending->texts.emplace_back(text, ::strnlen(text, d.size));
        }
        const bool join = m_pending->texts.empty() || m_pending->posted;
        if (!join) m_pending->posted = true;
        lock.unlock();
        // In a burst, replies trickle in one by one: a short pause lets a few gather, so the
        // thread does not wake once per datagram. The first of a burst still goes at once.
        const auto linger = [&] {
            if (static_cast<size_t>(got) < kMaxRepliesPerPost / 2)
                std::this_thread::sleep_for(std::chrono::microseconds(kReplyLingerUs));
        };
        if (join) {
            linger();
            continue;
        }
        const bool posted = m_ui.Post([pending = m_pending] {
            std::vector<std::string> texts;
            {
                std::lock_guard taken(pending->mutex);
                texts.swap(pending->texts);
                pending->posted = false;
            }
            if (!texts.empty()) pending->handler(texts);
        });
        if (!posted) {
            lock.lock();
            m_pending->texts.clear();
            m_pending->posted = false;
            lock.unlock();
            m_clock.SleepMs(5);
            continue;
        }
        linger();
    }
}

}  // namespace discovery
