// Discovery of a burst of replies, the query round trip and a liveness pass, each measured
// against a bare UDP receiver or sender doing the same on the same LAN in the same run.
// Runs only on the test LAN (bench/discovery/run.sh).

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <span>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "common/platform/EventLoop.h"
#include "common/platform/Socket.h"
#include "lorvex/command/Broadcaster.h"
#include "lorvex/command/QueryMultiplexer.h"
#include "lorvex/discovery/DeviceSearch.h"
#include "lorvex/discovery/DeviceTable.h"
#include "lorvex/discovery/Liveness.h"
#include "lorvex/i18n/MessageTable.h"
#include "tests/net/support/Camsim.h"

namespace {

using Clock = std::chrono::steady_clock;
using IdSet = std::unordered_set<std::string>;

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double Median(std::vector<double> v) {
    // RoundTrip depends on this: a batch in which nothing was answered has the median 0.
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// "median M (min a, max b): v1 v2 ..." with every run's value.
std::string Runs(const std::vector<double>& v, const char* unit, int decimals = 1) {
    // The smallest and largest values are dereferenced below, which an empty vector does not
    // allow.
    if (v.empty()) return "no runs";
    char head[160];
    const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
    std::snprintf(head, sizeof head, "median %.*f %s (spread %.*f-%.*f):", decimals, Median(v),
                  unit, decimals, *lo, decimals, *hi);
    std::string out = head;
    for (const double x : v) {
        char one[32];
        std::snprintf(one, sizeof one, " %.*f", decimals, x);
        out += one;
    }
    return out;
}

// The IDs camsim serves: what a burst must list, exactly.
IdSet FleetIds() {
    // The list comes from the running simulator over its control channel, so the benchmark need
    // not know how the fleet was configured. A reply without `devices` throws.
    IdSet ids;
    const auto reply = testsupport::CamsimControl({{"cmd", "get"}, {"device", "*"}});
    for (const auto& device : reply.at("devices")) ids.insert(device.at("id").get<std::string>());
    return ids;
}

struct BurstResult {
    double ms = 0;  // until every device was seen (or the time-out)
    IdSet ids;
};

constexpr double kBurstTimeoutMs = 10'000;

// The floor: one socket on port 2010 that reads from the first moment while another thread
// sends the same probes with the same spacing, batched reads, the IDs in a hash set.
BurstResult BareBurst(const discovery::LocalIpList& interfaces, const IdSet& expected,
                      int receive_buffer) {
    auto socket = platform::UdpSocket::Open();
    // Set before Bind, because the option is looked at when the address is bound.
    socket.SetReuseAddress(true);
    // Zero leaves the kernel's default size, which is how Burst measures the loss with a small
    // buffer.
    if (receive_buffer > 0) socket.SetReceiveBufferBytes(receive_buffer);
    if (!socket.Bind({platform::kIpv4Any, discovery::kReplyPort})) {
        std::fprintf(stderr, "bare: cannot bind port 2010\n");
        // The empty result has 0 ms and no IDs, so the run counts as inexact and Burst guards its
        // ratio against the zero.
        return {};
    }
    // This search object only sends the probes. Its receiver is not started, so the loop is never
    // run and the handler is empty.
    platform::EventLoop unused;
    discovery::CDeviceSearch sender(interfaces, unused, platform::SystemClock(),
                                    [](const std::string&) {});
    BurstResult result;
    // Room for the whole fleet up front, so the set does not rehash while the clock runs.
    result.ids.reserve(expected.size());
    constexpr size_t kBatch = 64;
    constexpr size_t kSlot = discovery::kReplyBufferBytes - 1;
    std::vector<char> buffer(kBatch * kSlot);
    std::array<platform::Datagram, kBatch> got{};
    // The socket is already bound here, so a reply to the very first probe is queued even before
    // the first read.
    const auto start = Clock::now();
    std::thread probes([&] {
        sender.DetectIPCameraBroadCast();
        sender.DetectIPCameraMultiCast();
    });
    // Counts distinct IDs, so a device that answers both probes is counted once and cannot end the
    // loop early.
    while (result.ids.size() < expected.size() && MsSince(start) < kBurstTimeoutMs) {
        // The short wait brings the loop back to its deadline at least every 100 ms, even when no
        // reply comes at all.
        if (!platform::WaitReadable(socket.Fd(), 100)) continue;
        const int n = socket.ReceiveMany(buffer, kSlot, got, /*wait=*/false);
        for (int i = 0; i < n; ++i) {
            // A view into the shared buffer, valid until the next batch overwrites it; storing the
            // ID below makes a copy. A datagram without the key or the closing carriage return is
            // skipped.
            const std::string_view text(buffer.data() + static_cast<size_t>(i) * kSlot,
                                        got[static_cast<size_t>(i)].size);
            const size_t at = text.find("Device-ID:");
            if (at == std::string_view::npos) continue;
            const size_t cr = text.find('\r', at);
            if (cr != std::string_view::npos)
                result.ids.emplace(text.substr(at + 10, cr - at - 10));
        }
    }
    // The time is taken before the join, so a sender still spacing out its probes does not
    // lengthen it. The join must follow before `sender` is destroyed.
    result.ms = MsSince(start);
    probes.join();
    return result;
}

// The real receive loop, UI loop and device table, until every device has its row.
BurstResult LorvexBurst(const discovery::LocalIpList& interfaces, const IdSet& expected) {
    // The loop, view and table are declared before the search and so outlive it; its handler keeps
    // references to the loop and table.
    platform::EventLoop loop;
    discovery::NullDeviceListView view;
    discovery::CDeviceTable table(view, platform::SystemClock(),
                                  [](uint32_t id) { return i18n::GetMessage(id); });
    // A zero time point means that the fleet is not complete yet.
    Clock::time_point done{};
    discovery::CDeviceSearch search(
        interfaces, loop, platform::SystemClock(),
        discovery::CDeviceSearch::ReplyBatchHandler([&](std::span<const std::string> texts) {
            discovery::OnSearchReplies(table, texts, platform::SystemClock().TickMs());
            // Later batches still pass through here, so the second test keeps the first moment of
            // completion.
            if (static_cast<size_t>(table.RowCount()) >= expected.size() &&
                done == Clock::time_point{}) {
                // Stamped inside the handler, so leaving the loop and stopping the receiver are
                // not part of the time.
                done = Clock::now();
                loop.Quit();
            }
        }));
    const auto start = Clock::now();
    // Zero means the receiver did not start. The empty result then counts as an inexact run of 0
    // ms.
    if (search.StartSearchReceiver() == 0) return {};
    loop.Run(static_cast<uint32_t>(kBurstTimeoutMs));
    search.StopSearchReceiver();
    BurstResult result;
    // After a time-out the elapsed time is used, which also includes stopping the receiver.
    result.ms = done == Clock::time_point{}
                    ? MsSince(start)
                    : std::chrono::duration<double, std::milli>(done - start).count();
    for (int row = 0; row < table.RowCount(); ++row) result.ids.insert(table.Row(row)->ID);
    return result;
}

// Looks one way only: an ID in `got` that was not expected is not counted here. Burst finds those
// by comparing the sets.
size_t Missing(const IdSet& expected, const IdSet& got) {
    size_t missing = 0;
    for (const auto& id : expected) missing += got.count(id) == 0 ? size_t{1} : size_t{0};
    return missing;
}

void Burst(const discovery::LocalIpList& interfaces, int runs) {
    const IdSet expected = FleetIds();
    std::vector<double> bare_ms, lorvex_ms, ratio, default_loss;
    int lorvex_exact = 0, bare_exact = 0;
    for (int run = 0; run < runs; ++run) {
        // Alternated, so drift on the machine hits both alike.
        const auto lorvex = LorvexBurst(interfaces, expected);
        // Replies still under way would otherwise reach the next socket on port 2010 and be
        // credited to the wrong measurement.
        usleep(300'000);
        const auto bare = BareBurst(interfaces, expected, discovery::kReplySocketBufferBytes);
        usleep(300'000);
        // The same receiver with the kernel's default buffer. Only its IDs are used, for the loss;
        // its time is not reported.
        const auto small = BareBurst(interfaces, expected, 0);
        usleep(300'000);
        lorvex_ms.push_back(lorvex.ms);
        bare_ms.push_back(bare.ms);
        // The lower bound keeps the division defined when the floor returned 0 ms because it could
        // not bind.
        ratio.push_back(lorvex.ms / std::max(bare.ms, 0.001));
        // Equality of the sets, so a missing ID and an unexpected one both make the run inexact.
        lorvex_exact += lorvex.ids == expected ? 1 : 0;
        bare_exact += bare.ids == expected ? 1 : 0;
        // With 97 of 100 expected IDs seen, the loss is 3 percent.
        default_loss.push_back(100.0 * static_cast<double>(Missing(expected, small.ids)) /
                               static_cast<double>(expected.size()));
    }
    std::printf("burst %zu devices, %d runs\n", expected.size(), runs);
    std::printf("  lorvex        %s\n", Runs(lorvex_ms, "ms").c_str());
    std::printf("  floor         %s\n", Runs(bare_ms, "ms").c_str());
    std::printf("  ratio         %s\n", Runs(ratio, "x", 2).c_str());
    std::printf("  exact ID set  lorvex %d of %d runs, floor %d of %d\n", lorvex_exact, runs,
                bare_exact, runs);
    std::printf("  floor with the default receive buffer lost %s\n",
                Runs(default_loss, "%").c_str());
}

// CPU time of whole `lorvex-cli discover` runs (user + system), each a child process.
void CliCpu(const std::string& cli, int runs, const char* seconds) {
    std::vector<double> cpu_s, rows;
    for (int run = 0; run < runs; ++run) {
        // The counter adds up all children waited for so far, so one run is the difference between
        // two readings.
        rusage before{};
        getrusage(RUSAGE_CHILDREN, &before);
        const pid_t pid = fork();
        if (pid == 0) {
            // The child's output goes to /dev/null, so no terminal or pipe reader affects the run.
            const int null = ::open("/dev/null", O_WRONLY);
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
            execl(cli.c_str(), cli.c_str(), "discover", "--seconds", seconds, "--json",
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        // Must come before the second reading: the system adds a child's CPU time to
        // RUSAGE_CHILDREN only once it has been waited for.
        waitpid(pid, &status, 0);
        rusage after{};
        getrusage(RUSAGE_CHILDREN, &after);
        const auto secs = [](const timeval& t) {
            return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
        };
        // User time going from 1.20 to 1.25 s and system time from 0.30 to 0.32 s give 0.07 s for
        // the run.
        cpu_s.push_back(secs(after.ru_utime) - secs(before.ru_utime) + secs(after.ru_stime) -
                        secs(before.ru_stime));
        usleep(300'000);
    }
    std::printf("lorvex-cli discover --seconds %s over the fleet, %d runs: CPU %s\n", seconds, runs,
                Runs(cpu_s, "s", 3).c_str());
}

// Round trips in batches of 20, the three kinds interleaved; a run's value is its batch's
// median.
void RoundTrip(const discovery::LocalIpList& interfaces, const std::string& id,
               const std::string& address, int runs) {
    // Built once outside the timing, so both bare variants measure sockets and the network, not
    // the building of the command.
    const std::string datagram = command::BuildCommandDatagram(id, "version -act list");
    std::vector<double> bare_us, bare_open_us, query_us, ratio, ratio_open;
    command::Broadcaster broadcaster(command::kGroupAddress, command::kCommandPort, interfaces);
    std::vector<char> buffer(4096);
    const platform::Ipv4Endpoint to{platform::kIpv4Broadcast, command::kCommandPort};
    auto open_socket = platform::UdpSocket::Open();
    open_socket.SetBroadcast(true);
    // The first interface must exist and hold a valid IPv4 address, because the parsed value is
    // dereferenced unchecked. Port 0 takes any free port.
    open_socket.Bind({*platform::ParseIpv4(interfaces[0].address), 0});
    for (int run = 0; run < runs; ++run) {
        std::vector<double> bare, bare_open, query;
        for (int i = 0; i < 20; ++i) {
            {
                // The floor: a socket opened beforehand.
                const auto start = Clock::now();
                open_socket.SendTo(datagram, to);
                // Only answered tries enter the batch. A time-out leaves a sample out instead of
                // adding 1000 ms to it.
                if (platform::WaitReadable(open_socket.Fd(), 1000) &&
                    open_socket.ReceiveFrom(std::span<char>(buffer)))
                    bare.push_back(MsSince(start) * 1000);
            }
            {
                // Opening, setting up and closing the socket all lie within this time, unlike in
                // the floor above.
                const auto start = Clock::now();
                auto socket = platform::UdpSocket::Open();
                socket.SetBroadcast(true);
                socket.Bind({*platform::ParseIpv4(interfaces[0].address), 0});
                socket.SendTo(datagram, to);
                const bool answered = platform::WaitReadable(socket.Fd(), 1000) &&
                                      socket.ReceiveFrom(std::span<char>(buffer));
                socket.Close();
                if (answered) bare_open.push_back(MsSince(start) * 1000);
            }
            std::string reply;
            const auto start = Clock::now();
            // The time covers the call and the search for the mark. A reply without "[Success]" is
            // dropped like a time-out.
            if (broadcaster.QueryCommand(id, address, "version -act list", reply) &&
                reply.find("[Success]") != std::string::npos)
                query.push_back(MsSince(start) * 1000);
        }
        bare_us.push_back(Median(bare));
        bare_open_us.push_back(Median(bare_open));
        query_us.push_back(Median(query));
        // Each ratio pairs medians from the same run, taken side by side. A batch without answers
        // has the median 0, which the lower bound turns into a tiny divisor.
        ratio.push_back(query_us.back() / std::max(bare_us.back(), 0.001));
        ratio_open.push_back(query_us.back() / std::max(bare_open_us.back(), 0.001));
    }
    std::printf("query round trip, %d runs of 20\n", runs);
    std::printf("  QueryCommand            %s\n", Runs(query_us, "us", 0).c_str());
    std::printf("  floor (open socket)     %s\n", Runs(bare_us, "us", 0).c_str());
    std::printf("  ratio                   %s\n", Runs(ratio, "x", 2).c_str());
    std::printf("  bare, socket per call   %s\n", Runs(bare_open_us, "us", 0).c_str());
    std::printf("  ratio to that           %s\n", Runs(ratio_open, "x", 2).c_str());
}

// Lists the fleet with the real search and table; every device has its row afterwards.
void ListFleet(const discovery::LocalIpList& interfaces, platform::EventLoop& loop,
               discovery::CDeviceTable& table, size_t devices) {
    discovery::CDeviceSearch search(
        interfaces, loop, platform::SystemClock(),
        discovery::CDeviceSearch::ReplyBatchHandler([&](std::span<const std::string> texts) {
            discovery::OnSearchReplies(table, texts, platform::SystemClock().TickMs());
            // The loop ends as soon as enough rows exist, so a complete fleet does not wait out
            // the 10 seconds.
            if (static_cast<size_t>(table.RowCount()) >= devices) loop.Quit();
        }));
    search.StartSearchReceiver();
    // When the time runs out, the function returns with the rows it has and reports nothing, so
    // callers print table.RowCount() and not the requested number.
    loop.Run(10'000);
    search.StopSearchReceiver();
}

void LivenessPass(const discovery::LocalIpList& interfaces, size_t devices, size_t silent) {
    platform::EventLoop loop;
    discovery::NullDeviceListView view;
    discovery::CDeviceTable table(view, platform::SystemClock(),
                                  [](uint32_t id) { return i18n::GetMessage(id); });
    ListFleet(interfaces, loop, table, devices);
    nlohmann::json silence = nlohmann::json::array();
    for (size_t i = 0; i < silent; ++i) silence.push_back(i * (devices / silent));
    testsupport::CamsimControl({{"cmd", "silence"}, {"index", silence}, {"what", "command"}});
    discovery::CLivenessPoller poller(table, loop, platform::SystemClock(),
                                      std::make_unique<command::CQueryMultiplexer>(interfaces),
                                      [] { return true; });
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

    // Closing the window during a pass: how long the liveness thread takes to end.
    std::vector<double> stop_ms;
    for (int run = 0; run < 5; ++run) {
        discovery::CLivenessPoller threaded(
            table, loop, platform::SystemClock(),
            std::make_unique<command::CQueryMultiplexer>(interfaces), [] { return true; });
        std::thread pass([&] { threaded.PollDeviceLiveness(); });
        usleep(300'000);
        const auto asked = Clock::now();
        threaded.Stop();  // the flag; the pass on `pass` sees it
        pass.join();
        stop_ms.push_back(MsSince(asked));
        loop.RunPending();
    }
    std::printf("  a stop during a pass ends it after %s\n", Runs(stop_ms, "ms", 0).c_str());
}

// Process CPU while 1000 listed devices are polled every 5 s and nothing else happens.
void Idle(const discovery::LocalIpList& interfaces, size_t devices, int runs) {
    platform::EventLoop loop;
    discovery::NullDeviceListView view;
    discovery::CDeviceTable table(view, platform::SystemClock(),
                                  [](uint32_t id) { return i18n::GetMessage(id); });
    ListFleet(interfaces, loop, table, devices);
    const auto secs = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    // Runs `pass` four times 5 s apart while the loop runs; the process CPU in % of a core.
    const auto measure = [&](const std::function<void()>& pass) {
        rusage before{};
        getrusage(RUSAGE_SELF, &before);
        const auto start = Clock::now();
        std::thread passes([&] {
            for (int k = 0; k < 4; ++k) {
                pass();
                usleep(5'000'000);
            }
        });
        loop.Run(20'000);
        passes.join();
        loop.RunPending();
        rusage after{};
        getrusage(RUSAGE_SELF, &after);
        const double cpu = secs(after.ru_utime) - secs(before.ru_utime) + secs(after.ru_stime) -
                           secs(before.ru_stime);
        return 100.0 * cpu / (MsSince(start) / 1000.0);
    };
    // The floors: the same two datagrams per device and pass, every reply read, nothing else;
    // from 32 threads each on one socket opened beforehand, and from one thread that waits for
    // 32 sockets opened beforehand in one poll (each with one query in flight at a time).
    const auto rows = table.Snapshot();
    const auto threads_floor = [&] {
        std::atomic<size_t> next{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 32; ++t)
            threads.emplace_back([&] {
                auto socket = platform::UdpSocket::Open();
                socket.SetBroadcast(true);
                socket.Bind({*platform::ParseIpv4(interfaces[0].address), 0});
                std::array<char, 2048> buffer{};
                for (size_t i = next.fetch_add(1); i < rows.size(); i = next.fetch_add(1)) {
                    const std::string datagram =
                        command::BuildCommandDatagram(rows[i].ID, "version -act list");
                    for (int q = 0; q < 2; ++q) {
                        socket.SendTo(datagram, {platform::kIpv4Broadcast, command::kCommandPort});
                        if (platform::WaitReadable(socket.Fd(), command::kReplyWaitMs))
                            socket.ReceiveFrom(std::span<char>(buffer));
                    }
                }
            });
        for (auto& t : threads) t.join();
    };
    std::vector<platform::UdpSocket> floor_sockets;
    for (int s = 0; s < 32; ++s) {
        floor_sockets.push_back(platform::UdpSocket::Open());
        floor_sockets.back().SetBroadcast(true);
        floor_sockets.back().Bind({*platform::ParseIpv4(interfaces[0].address), 0});
    }
    const auto poll_floor = [&] {
        struct Asking {
            size_t row = 0;
            int sent = 0;  // 0: idle
        };
        std::vector<Asking> asking(floor_sockets.size());
        std::vector<pollfd> fds(floor_sockets.size());
        std::array<char, 2048> buffer{};
        size_t next = 0;
        size_t busy = 0;
        const auto send = [&](size_t s) {
            const std::string datagram =
                command::BuildCommandDatagram(rows[asking[s].row].ID, "version -act list");
            floor_sockets[s].SendTo(datagram, {platform::kIpv4Broadcast, command::kCommandPort});
        };
        for (;;) {
            for (size_t s = 0; s < asking.size() && next < rows.size(); ++s) {
                if (asking[s].sent != 0) continue;
                asking[s] = {next++, 1};
                ++busy;
                send(s);
            }
            if (busy == 0) break;
            for (size_t s = 0; s < fds.size(); ++s)
                fds[s] = {asking[s].sent != 0 ? floor_sockets[s].Fd() : -1, POLLIN, 0};
            if (::poll(fds.data(), fds.size(), static_cast<int>(command::kReplyWaitMs)) <= 0) {
                for (auto& a : asking) a.sent = 0;  // a lost reply ends those in flight
                busy = 0;
                continue;
            }
            for (size_t s = 0; s < fds.size(); ++s) {
                if ((fds[s].revents & POLLIN) == 0) continue;
                floor_sockets[s].ReceiveFrom(std::span<char>(buffer));
                if (asking[s].sent == 1) {
                    asking[s].sent = 2;
                    send(s);
                } else {
                    asking[s].sent = 0;
                    --busy;
                }
            }
        }
    };
    std::vector<double> percent, threaded_percent, threads_floor_percent, poll_floor_percent;
    int missed = 0;
    for (int run = 0; run < runs; ++run) {
        {
            discovery::CLivenessPoller poller(
                table, loop, platform::SystemClock(),
                std::make_unique<command::CQueryMultiplexer>(interfaces), [] { return true; });
            percent.push_back(measure([&] { poller.PollDeviceLiveness(); }));
        }
        for (int row = 0; row < table.RowCount(); ++row) missed += table.Row(row)->MissedPolls;
        poll_floor_percent.push_back(measure(poll_floor));
        discovery::CLivenessPoller threaded(table, loop, platform::SystemClock(),
                                            command::MakeQueryFunction(interfaces),
                                            [] { return true; });
        threaded_percent.push_back(measure([&] { threaded.PollDeviceLiveness(); }));
        threads_floor_percent.push_back(measure(threads_floor));
    }
    std::vector<double> ratio;
    for (size_t i = 0; i < percent.size(); ++i)
        ratio.push_back(percent[i] / std::max(poll_floor_percent[i], 1e-9));
    std::printf(
        "idle with %d devices listed, liveness every 5 s, %d runs of 20 s, CPU in %% of a core "
        "(misses counted by the window's poll: %d)\n",
        table.RowCount(), runs, missed);
    std::printf("  lorvex, one thread, one poll         %s\n", Runs(percent, "%", 2).c_str());
    std::printf("  floor, one thread, one poll          %s\n",
                Runs(poll_floor_percent, "%", 2).c_str());
    std::printf("  per-run ratio lorvex / floor         %s\n", Runs(ratio, "x", 2).c_str());
    std::printf("  lorvex, blocking queries, 32 threads %s\n",
                Runs(threaded_percent, "%", 2).c_str());
    std::printf("  floor, 32 threads                    %s\n",
                Runs(threads_floor_percent, "%", 2).c_str());
}

}  // namespace

int main(int argc, char** argv) {
    // The benchmark sends broadcasts and silences simulated devices, so it stops before touching
    // any network unless the test LAN has set this variable.
    if (testsupport::Env("LORVEX_TESTLAN") != "1") {
        std::fprintf(stderr, "run me on the test LAN: bench/discovery/run.sh\n");
        return 2;
    }
    size_t devices = 100;
    int runs = 10;
    std::string what = "burst";
    std::string cli;
    // Reads name and value in pairs; a last name without its value is ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--devices") == 0)
            devices = std::strtoul(argv[i + 1], nullptr, 10);
        if (std::strcmp(argv[i], "--runs") == 0) runs = std::atoi(argv[i + 1]);
        if (std::strcmp(argv[i], "--what") == 0) what = argv[i + 1];
        if (std::strcmp(argv[i], "--cli") == 0) cli = argv[i + 1];
    }
    discovery::LocalIpList interfaces;
    // Fills the list that every case except the CLI one uses for sending, so it must come before
    // them.
    discovery::InitLocalIP(interfaces);
    // The burst takes its device count from the simulator; --devices matters only for liveness and
    // idle, where it should match the fleet so that ListFleet can finish early.
    if (what == "burst") Burst(interfaces, runs);
    // The running simulator must serve this ID, or all batches stay empty and the medians are 0.
    if (what == "rtt") RoundTrip(interfaces, "SIM000001", "192.168.64.1", runs);
    // One device in ten stays silent: 100 devices give 10, and fewer than 10 devices give none.
    if (what == "liveness") LivenessPass(interfaces, devices, devices / 10);
    if (what == "idle") Idle(interfaces, devices, runs);
    // Needs --cli with the path of the program; the last argument is the length of each search in
    // seconds, kept as text for the command line.
    if (what == "cli") CliCpu(cli, runs, "3");
    return 0;
}
