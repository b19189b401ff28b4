// One probe, a whole fleet answering in one burst:
//   BM_BuildReplies   the simulator alone (no sockets): every reply of the burst built;
//   BM_LoopbackBurst  camsim in this process on 127.0.0.1, from the probe to the last reply;
//   BM_LanBurst       the camsim of a test LAN (only under tests/net/testlan), across the
//                     veth pairs and the bridge, from the probe to the last reply.
// Run with scripts/netns, e.g.
//   scripts/netns build/release/bin/camsim_bench --benchmark_repetitions=5
//   scripts/netns tests/net/testlan --camsim build/release/bin/camsim --pc 10.77.0.7/16
//       --camsim-arg=--count=5000 --camsim-arg=--subnet=10.77.128.1/16 --
//       build/release/bin/camsim_bench

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/platform/Clock.h"
#include "tools/camsim/Server.h"

namespace {

using json = nlohmann::json;

// The address range is a /16, which can number the 5000 devices of the larger case; a /24 ends at
// 254 hosts.
camsim::Fleet MakeFleet(int64_t count) {
    return camsim::BuildFleet(
        json{{"devices", json::array({{{"count", count}, {"subnet", "10.77.0.10/16"}}})}});
}

void BM_BuildReplies(benchmark::State& state) {
    // The fleet is built before the timed loop, so its construction is not part of the figure.
    camsim::Simulator sim(MakeFleet(state.range(0)).devices, {}, {}, platform::SystemClock());
    const std::string probe =
        "SEARCH * KVT/1.0 nLOCALIP=127.0.0.1#LOCALPORT=2010#LOCALMAC=00-11-22-33-44-55#";
    std::vector<camsim::Outgoing> out;
    for (auto _ : state) {
        // Clearing keeps the vector's capacity, so from the second iteration on its own storage
        // need not grow again for the same number of replies.
        out.clear();
        json note;
        sim.Handle(camsim::Arrival{}, probe, out, note);
        benchmark::DoNotOptimize(out.data());
    }
    // Read after the loop, this is the size left by the last iteration, because each round clears
    // the vector at its start and not at its end.
    state.counters["replies"] = static_cast<double>(out.size());
}
BENCHMARK(BM_BuildReplies)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

// A client socket that takes a whole burst: large buffer, batched receives.
class BurstClient {
public:
    // The address is in host byte order. Binding to port 0 lets the kernel pick a free port, which
    // getsockname then reads back for Port().
    explicit BurstClient(uint32_t local_address) {
        m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        const int bytes = 64 << 20;
        // SO_RCVBUFFORCE may exceed the system limit but needs CAP_NET_ADMIN. Without that right
        // the plain option is used, and the kernel caps it at its configured maximum.
        if (setsockopt(m_fd, SOL_SOCKET, SO_RCVBUFFORCE, &bytes, sizeof bytes) != 0) {
            setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
        }
        const int on = 1;
        // BM_LanBurst sends to the broadcast address, which the kernel refuses on a socket without
        // this option.
        setsockopt(m_fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(local_address);
        bind(m_fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        socklen_t len = sizeof sa;
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&sa), &len);
        m_port = ntohs(sa.sin_port);
        m_buffers.resize(kBatch * 2048);
    }
    ~BurstClient() { ::close(m_fd); }
    uint16_t Port() const { return m_port; }

    void Send(const std::string& payload, uint32_t address, uint16_t port) {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(address);
        to.sin_port = htons(port);
        ::sendto(m_fd, payload.data(), payload.size(), 0, reinterpret_cast<sockaddr*>(&to),
                 sizeof to);
    }

    // Datagrams received until `count` arrived or nothing came for `quiet_ms`.
    int64_t Receive(int64_t count, int quiet_ms) {
        // A batch is counted whole, so the result can pass `count`: with 900 of 1000 received, a
        // batch of 200 returns 1100.
        int64_t got = 0;
        first_reply = {};
        mmsghdr messages[kBatch];
        iovec iovecs[kBatch];
        while (got < count) {
            pollfd pfd{m_fd, POLLIN, 0};
            // The time-out restarts with each wait, so it limits the silence between batches and
            // not the whole call. An error from poll ends the loop as well.
            if (::poll(&pfd, 1, quiet_ms) <= 0) break;
            // The headers are set up again before each call because recvmmsg writes into them.
            // Slot i starts at byte i * 2048, and a longer datagram is cut to its slot.
            for (size_t i = 0; i < kBatch; ++i) {
                iovecs[i] = {m_buffers.data() + i * 2048, 2048};
                messages[i] = {};
                messages[i].msg_hdr.msg_iov = &iovecs[i];
                messages[i].msg_hdr.msg_iovlen = 1;
            }
            // MSG_DONTWAIT takes what is queued now; without it the call would block until all 256
            // messages had come.
            const int n = ::recvmmsg(m_fd, messages, kBatch, MSG_DONTWAIT, nullptr);
            if (n > 0 && got == 0) first_reply = std::chrono::steady_clock::now();
            if (n > 0) got += n;
        }
        return got;
    }

    std::chrono::steady_clock::time_point first_reply;

private:
    static constexpr size_t kBatch = 256;
    int m_fd = -1;
    uint16_t m_port = 0;
    std::vector<char> m_buffers;
};

void Burst(benchmark::State& state, BurstClient& client, int64_t devices, uint32_t to,
           uint16_t port, const std::string& local_ip) {
    const std::string probe = "SEARCH * KVT/1.0 nLOCALIP=" + local_ip +
                              "#LOCALPORT=" + std::to_string(client.Port()) + "#LOCALMAC=#";
    int64_t lost = 0;
    double first_ms = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        client.Send(probe, to, port);
        // When a reply is missing, this returns only after 2000 ms of silence, and that wait is
        // part of the iteration's time. Read a slow figure together with `lost`.
        const int64_t got = client.Receive(devices, 2000);
        const auto end = std::chrono::steady_clock::now();
        lost += devices - got;
        first_ms += std::chrono::duration<double, std::milli>(client.first_reply - start).count();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        // The count cannot be reached, so this ends after 50 ms of silence. It runs after the time
        // is set and is not measured; late replies would otherwise count for the next round.
        client.Receive(INT64_MAX, 50);  // stragglers of a lossy round
    }
    state.counters["first_ms"] = benchmark::Counter(first_ms, benchmark::Counter::kAvgIterations);
    state.counters["devices"] = static_cast<double>(devices);
    state.counters["lost"] =
        benchmark::Counter(static_cast<double>(lost), benchmark::Counter::kAvgIterations);
    // The library multiplies this by the iterations and divides by the measured time: 1000 devices
    // at 5 ms a round give 200000 replies/s.
    state.counters["replies/s"] = benchmark::Counter(static_cast<double>(devices),
                                                     benchmark::Counter::kIsIterationInvariantRate);
}

void BM_LoopbackBurst(benchmark::State& state) {
    camsim::Simulator sim(MakeFleet(state.range(0)).devices, {}, {}, platform::SystemClock());
    camsim::ServerOptions options;
    options.bind_address = 0x7F000001;
    // Port 0 leaves the choice to the kernel, so the port must be asked of the server once Start()
    // has succeeded.
    options.port = 0;
    options.handle_signals = false;
    camsim::Server server(sim, options);
    if (auto error = server.Start(); !error.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    std::thread loop([&server] { server.Run(); });
    BurstClient client(0x7F000001);
    Burst(state, client, state.range(0), 0x7F000001, server.Port(), "127.0.0.1");
    // The loop thread must end before `server` and `sim` are destroyed, and destroying a thread
    // that was not joined would terminate the process.
    server.Stop();
    loop.join();
}
BENCHMARK(BM_LoopbackBurst)->Arg(1000)->Arg(5000)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_LanBurst(benchmark::State& state) {
    // Both variables are read without a null check here; main registers this benchmark only when
    // both are set.
    std::ifstream ready_file(std::getenv("CAMSIM_READY"));
    const json ready = json::parse(ready_file, nullptr, false);
    const std::string pc = std::getenv("TESTLAN_PC_ADDRS");
    const std::string local_ip = pc.substr(0, pc.find('/'));
    BurstClient client(*platform::ParseIpv4(local_ip));
    Burst(state, client, ready.value("devices", int64_t{0}), platform::kIpv4Broadcast,
          camsim::kDevicePort, local_ip);
}

}  // namespace

// The LAN case is registered at run time, before the benchmarks are run, so outside a test LAN it
// is absent from the list instead of failing.
int main(int argc, char** argv) {
    if (std::getenv("CAMSIM_READY") != nullptr && std::getenv("TESTLAN_PC_ADDRS") != nullptr) {
        benchmark::RegisterBenchmark("BM_LanBurst", BM_LanBurst)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
