// Discovery of a burst of replies, the query round trip and a liveness pass, each measured
// against a bare UDP receiver or sender doing the same on the same LAN in the same run.
// Runs only on the test LAN (bench/discovery/run.sh).

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "common/platform/EventLoop.h"
#include "common/platform/Socket.h"
#include "lorvex/command/Broadcaster.h"
#include "lorvex/discovery/DeviceSearch.h"
#include "lorvex/discovery/DeviceTable.h"
#include "lorvex/discovery/Liveness.h"
#include "lorvex/i18n/MessageTable.h"
#include "tests/net/support/Camsim.h"

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct BurstResult {
    double ms = 0;  // until every device was seen (or the time-out)
    size_t seen = 0;
};

constexpr double kBurstTimeoutMs = 10'000;

// The bare receiver: one socket on port 2010, the same probes, counting distinct IDs.
BurstResult BareBurst(const discovery::LocalIpList& interfaces, size_t devices,
                      int receive_buffer) {
    auto socket = platform::UdpSocket::Open();
    socket.SetReuseAddress(true);
    if (receive_buffer > 0) socket.SetReceiveBufferBytes(receive_buffer);
    if (!socket.Bind({platform::kIpv4Any, discovery::kReplyPort})) {
        std::fprintf(stderr, "bare: cannot bind port 2010\n");
        return {};
    }
    platform::EventLoop unused;
    discovery::CDeviceSearch sender(interfaces, unused, platform::SystemClock(),
                                    [](const std::string&) {});
    std::set<std::string> ids;
    std::vector<char> buffer(discovery::kReplyBufferBytes);
    const auto start = Clock::now();
    sender.DetectIPCameraBroadCast();
    sender.DetectIPCameraMultiCast();
    while (ids.size() < devices && MsSince(start) < kBurstTimeoutMs) {
        if (!platform::WaitReadable(socket.Fd(), 100)) continue;
        const auto d = socket.ReceiveFrom(std::span<char>(buffer.data(), buffer.size() - 1));
        if (!d || d->size == 0) continue;
        const std::string text(buffer.data(), d->size);
        ids.insert(discovery::GetReplyField(text, "Device-ID"));
    }
    return {MsSince(start), ids.size()};
}

// The real receive loop, UI loop and device table, until every device has its row.
BurstResult LorvexBurst(const discovery::LocalIpList& interfaces, size_t devices) {
    platform::EventLoop loop;
    discovery::NullDeviceListView view;
    discovery::CDeviceTable table(view, platform::SystemClock(),
                                  [](uint32_t id) { return i18n::GetMessage(id); });
    Clock::time_point done{};
    discovery::CDeviceSearch search(
        interfaces, loop, platform::SystemClock(), [&](const std::string& text) {
            discovery::OnSearchReply(table, text, platform::SystemClock().TickMs());
            if (static_cast<size_t>(table.RowCount()) >= devices && done == Clock::time_point{}) {
                done = Clock::now();
                loop.Quit();
            }
        });
    const auto start = Clock::now();
    if (search.StartSearchReceiver() == 0) return {};
    loop.Run(static_cast<uint32_t>(kBurstTimeoutMs));
    search.StopSearchReceiver();
    const double ms = done == Clock::time_point{}
                          ? MsSince(start)
                          : std::chrono::duration<double, std::milli>(done - start).count();
    return {ms, static_cast<size_t>(table.RowCount())};
}

void Burst(const discovery::LocalIpList& interfaces, size_t devices, int runs) {
    std::vector<double> bare_ms, lorvex_ms, default_ms;
    size_t bare_lost = 0, lorvex_lost = 0, default_lost = 0, lorvex_runs_with_loss = 0;
    for (int run = 0; run < runs; ++run) {
        const auto bare = BareBurst(interfaces, devices, discovery::kReplySocketBufferBytes);
        usleep(300'000);
        const auto lorvex = LorvexBurst(interfaces, devices);
        usleep(300'000);
        const auto small = BareBurst(interfaces, devices, 0);
        usleep(300'000);
        bare_ms.push_back(bare.ms);
        lorvex_ms.push_back(lorvex.ms);
        default_ms.push_back(small.ms);
        bare_lost += devices - bare.seen;
        lorvex_lost += devices - lorvex.seen;
        default_lost += devices - small.seen;
        if (lorvex.seen < devices) ++lorvex_runs_with_loss;
    }
    std::printf(
        "burst %zu devices, %d runs: lorvex median %.1f ms (lost %zu in all, %zu runs with loss); "
        "bare receiver median %.1f ms (lost %zu); ratio %.2f; bare with the default buffer lost "
        "%.1f%%\n",
        devices, runs, Median(lorvex_ms), lorvex_lost, lorvex_runs_with_loss, Median(bare_ms),
        bare_lost, Median(lorvex_ms) / std::max(Median(bare_ms), 0.001),
        100.0 * static_cast<double>(default_lost) /
            static_cast<double>(devices * static_cast<size_t>(runs)));
}

void RoundTrip(const discovery::LocalIpList& interfaces, const std::string& id,
               const std::string& address, int runs) {
    const std::string datagram = command::BuildCommandDatagram(id, "version -act list");
    // The bare round trip twice: on a socket opened beforehand, and with the socket opened
    // and closed inside the measurement, as a query does by design (one socket per call).
    std::vector<double> bare_us, bare_open_us, query_us;
    command::Broadcaster broadcaster(command::kGroupAddress, command::kCommandPort, interfaces);
    std::vector<char> buffer(4096);
    const platform::Ipv4Endpoint to{platform::kIpv4Broadcast, command::kCommandPort};
    for (int i = 0; i < runs; ++i) {
        {
            auto socket = platform::UdpSocket::Open();
            socket.SetBroadcast(true);
            socket.Bind({*platform::ParseIpv4(interfaces[0].address), 0});
            const auto start = Clock::now();
            socket.SendTo(datagram, to);
            if (platform::WaitReadable(socket.Fd(), 1000) &&
                socket.ReceiveFrom(std::span<char>(buffer)))
                bare_us.push_back(MsSince(start) * 1000);
        }
        {
            const auto start = Clock::now();
            auto socket = platform::UdpSocket::Open();
            socket.SetBroadcast(true);
            socket.Bind({*platform::ParseIpv4(interfaces[0].address), 0});
            socket.SendTo(datagram, to);
            const bool answered = platform::WaitReadable(socket.Fd(), 1000) &&
                                  socket.ReceiveFrom(std::span<char>(buffer));
            socket.Close();
            if (answered) bare_open_us.push_back(MsSince(start) * 1000);
        }
        std::string reply;
        const auto start = Clock::now();
        if (broadcaster.QueryCommand(id, address, "version -act list", reply))
            query_us.push_back(MsSince(start) * 1000);
    }
    std::printf(
        "query round trip, %d runs: QueryCommand median %.0f us (%zu answered); bare UDP median "
        "%.0f us on "
        "an open socket (ratio %.2f), %.0f us opening and closing its socket (ratio %.2f)\n",
        runs, Median(query_us), query_us.size(), Median(bare_us),
        Median(query_us) / std::max(Median(bare_us), 0.001), Median(bare_open_us),
        Median(query_us) / std::max(Median(bare_open_us), 0.001));
}

void LivenessPass(const discovery::LocalIpList& interfaces, size_t devices, size_t silent) {
    platform::EventLoop loop;
    discovery::NullDeviceListView view;
    discovery::CDeviceTable table(view, platform::SystemClock(),
                                  [](uint32_t id) { return i18n::GetMessage(id); });
    discovery::CDeviceSearch search(
        interfaces, loop, platform::SystemClock(), [&](const std::string& text) {
            discovery::OnSearchReply(table, text, platform::SystemClock().TickMs());
            if (static_cast<size_t>(table.RowCount()) >= devices) loop.Quit();
        });
    search.StartSearchReceiver();
    loop.Run(10'000);
    search.StopSearchReceiver();
    nlohmann::json silence = nlohmann::json::array();
    for (size_t i = 0; i < silent; ++i) silence.push_back(i * (devices / silent));
    testsupport::CamsimControl({{"cmd", "silence"}, {"index", silence}, {"what", "command"}});
    discovery::CLivenessPoller poller(table, loop, platform::SystemClock(),
                                      command::MakeQueryFunction(interfaces), [] { return true; });
    const auto start = Clock::now();
    poller.PollDeviceLiveness();
    const double ms = MsSince(start);
    loop.RunPending();
    int missed = 0;
    for (int row = 0; row < table.RowCount(); ++row) missed += table.Row(row)->MissedPolls;
    std::printf(
        "liveness pass over %d listed devices, %zu silent: %.0f ms; %d counted a miss "
        "(one after another it would take at least %.0f ms for the silent ones alone)\n",
        table.RowCount(), silent, ms, missed,
        static_cast<double>(silent) * 2 * 2 * command::kReplyWaitMs);
}

}  // namespace

int main(int argc, char** argv) {
    if (testsupport::Env("LORVEX_TESTLAN") != "1") {
        std::fprintf(stderr, "run me on the test LAN: bench/discovery/run.sh\n");
        return 2;
    }
    size_t devices = 100;
    int runs = 10;
    std::string what = "burst";
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--devices") == 0)
            devices = std::strtoul(argv[i + 1], nullptr, 10);
        if (std::strcmp(argv[i], "--runs") == 0) runs = std::atoi(argv[i + 1]);
        if (std::strcmp(argv[i], "--what") == 0) what = argv[i + 1];
    }
    discovery::LocalIpList interfaces;
    discovery::InitLocalIP(interfaces);
    if (what == "burst") Burst(interfaces, devices, runs);
    if (what == "rtt") RoundTrip(interfaces, "SIM000001", "192.168.64.1", runs);
    if (what == "liveness") LivenessPass(interfaces, devices, devices / 10);
    return 0;
}
