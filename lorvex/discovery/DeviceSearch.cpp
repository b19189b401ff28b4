#include "lorvex/discovery/DeviceSearch.h"

#include <cerrno>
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

ParsedReply ParseSearchReply(const std::string& text, uint32_t tick) {
    ParsedReply parsed;
    DeviceInfo& r = parsed.record;
    r.Name = GetReplyField(text, "Device-Name");
    r.Channels = GetReplyField(text, "Device-Channels");
    r.Mode = GetReplyField(text, "Device-Mode");
    r.RtspPort = GetReplyField(text, "Device-RtspPort");
    r.WebPort = GetReplyField(text, "Device-WebPort");
    r.ID = GetReplyField(text, "Device-ID");
    r.VerKernel = GetReplyField(text, "Device-VerKernel");
    r.VerServer = GetReplyField(text, "Device-VerServer");
    r.VerWeb = GetReplyField(text, "Device-VerWeb");
    r.NetType = GetReplyField(text, "Device-NetType");
    r.Config = GetReplyField(text, "Device-Config");
    r.Update = GetReplyField(text, "Device-Update");
    r.IP = GetReplyField(text, "Device-IP");
    r.Solution = GetReplyField(text, "Device-Solution");

    r.Upgrading = 0;
    const int update = TextToInt(r.Update);
    if (r.IsSocFamily() && update > 0 && update != 100) {
        r.Upgrading = 1;
        parsed.reports_upgrade = true;
    }
    if (r.NetType == "1" || r.NetType == "2") {
        r.WifiIP = GetReplyField(text, "Device-WIFI-IP");
        if (r.IP.empty()) r.IP = r.WifiIP;
    }
    r.Address = !r.IP.empty() ? r.IP : r.WifiIP;
    r.LastSeen = tick;
    if (parsed.HasAddress() && r.VerServer.find("-RESCUE") != std::string::npos) r.Rescue = 1;
    return parsed;
}

void OnSearchReply(CDeviceTable& table, const std::string& text, uint32_t tick) {
    const ParsedReply parsed = ParseSearchReply(text, tick);
    if (parsed.reports_upgrade) table.MarkUpgrading(parsed.record.ID);
    if (parsed.HasAddress()) table.UpdateDevice(parsed.record);
}

CDeviceSearch::CDeviceSearch(const LocalIpList& interfaces, platform::UiLoop& ui,
                             platform::Clock& clock,
                             std::function<void(const std::string&)> on_reply)
    : m_interfaces(interfaces), m_ui(ui), m_clock(clock), m_onReply(std::move(on_reply)) {}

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
    m_started = true;
    return 1;
}

void CDeviceSearch::StopSearchReceiver() {
    if (!m_started) return;
    m_stop = true;
    // Wakes the blocked receive; the loop sees the stop flag and ends.
    m_replySocket.Shutdown();
    if (m_receiveThread.joinable()) m_receiveThread.join();
    m_replySocket.Close();
    m_started = false;
}

void CDeviceSearch::SearchReceiveProc() {
    SearchDevices();
    std::vector<char> buffer(kReplyBufferBytes);
    const std::span<char> room(buffer.data(), kReplyBufferBytes - 1);
    std::vector<std::string> batch;
    while (!m_stop) {
        // Block for one datagram, then take what else is queued, so that a burst crosses to
        // the UI thread in a few posts instead of one per reply.
        auto datagram = m_replySocket.ReceiveFrom(room);
        if (m_stop) break;
        if (!datagram) {
            const int error = platform::LastSocketError();
            LORVEX_LOG(kLogError, "search reply receive failed. Error = %d", error);
            if (error == EBADF || error == ENOTSOCK) break;
            m_clock.SleepMs(5);
            continue;
        }
        while (datagram) {
            // One stray datagram must not blind discovery for the rest of the run: drop it.
            if (datagram->wire_size == 0 || datagram->Truncated()) {
                m_dropped.fetch_add(1);
                LORVEX_LOG(kLogError, "search reply dropped: %zu bytes from %s",
                           datagram->wire_size, platform::FormatEndpoint(datagram->from).c_str());
            } else {
                batch.emplace_back(buffer.data(), ::strnlen(buffer.data(), datagram->size));
            }
            if (batch.size() >= kMaxRepliesPerPost) break;
            datagram = m_replySocket.ReceiveFrom(room, /*wait=*/false);
        }
        if (batch.empty()) continue;
        auto texts = std::make_shared<std::vector<std::string>>(std::move(batch));
        batch = {};
        if (!m_ui.Post([handler = m_onReply, texts] {
                for (const auto& text : *texts) handler(text);
            })) {
            m_clock.SleepMs(5);
        }
    }
}

}  // namespace discovery
