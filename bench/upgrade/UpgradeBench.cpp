// Aggregate throughput of 20 upgrade workers against the floor: 20 threads that only copy the
// same package bytes over TCP to the same camsim receivers. Runs alternate, so both see the
// same machine; every run checks that each device holds a package with the right SHA-256.
// Usage: scripts/netns build/release/bin/upgrade_bench [runs] [MiB]

#include <openssl/evp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <thread>
#include <vector>

#include "common/platform/Socket.h"
#include "lorvex/upgrade/UpdateThread.h"
#include "tools/camsim/UpgradeServer.h"

namespace {

// Sets the number of simulated devices, of workers and of copy threads alike, so each device gets
// one upload per half of a run.
constexpr size_t kDevices = 20;

// Gives lower-case hex, high half of each byte first: 0x1f becomes '1' (0x1f >> 4 = 1) and 'f'
// (0x1f & 15 = 15). The result is compared as text with the sum the simulator keeps, so both must
// use the same form.
std::string Sha256(const std::string& data) {
    unsigned char digest[32];
    unsigned int size = 0;
    EVP_Digest(data.data(), data.size(), digest, &size, EVP_sha256(), nullptr);
    std::string out;
    for (unsigned int i = 0; i < size; ++i) {
        static const char kHex[] = "0123456789abcdef";
        out += kHex[digest[i] >> 4];
        out += kHex[digest[i] & 15];
    }
    return out;
}

// Device k gets the loopback address ending in k + 2, so 2 to 21 for the 20 devices. The port is
// the same for all, which leaves the address to tell them apart.
std::string Address(size_t k) {
    return "127.0.0." + std::to_string(k + 2);
}

// The floor: connect, write the file, wait for the device's close.
void BareCopy(const std::string& address, const std::string& path) {
    auto socket = platform::TcpSocket::Open();
    // Aborts the whole program: this runs as a plain thread, which has no result to hand back, and
    // a missing copy would spoil the rate.
    if (!socket.Connect({*platform::ParseIpv4(address), 8006}, 5000)) std::abort();
    std::ifstream file(path, std::ios::binary);
    std::vector<char> chunk(128 * 1024);
    // The last short read sets the stream to failed but still delivers bytes, hence the gcount
    // test. A file of 300 KiB gives two full chunks of 128 KiB, then a failed read with 44 KiB
    // left to send.
    while (file.read(chunk.data(), static_cast<std::streamsize>(chunk.size())) ||
           file.gcount() > 0) {
        if (!socket.SendAll(
                std::as_bytes(std::span(chunk.data(), static_cast<size_t>(file.gcount())))))
            std::abort();
    }
    ::shutdown(socket.Fd(), SHUT_WR);
    char sink[64];
    // The received bytes are dropped; the loop ends when Receive gives 0 or less. Without this
    // wait the time would stop once the bytes were in the local socket buffers, before the device
    // had taken them.
    while (socket.Receive(std::span(sink, sizeof sink)) > 0) {
    }
}

// Sorts its own copy. An even count gives the mean of the two middle values: 1, 2, 3, 10 give 2.5.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::atoi(argv[1]) : 5;
    const size_t mib = argc > 2 ? static_cast<size_t>(std::atoi(argv[2])) : 64;
    std::string bytes(mib << 20, '\0');
    // The fixed seed gives the same package in each start of the program, so results from two
    // starts can be compared.
    std::mt19937_64 random(7);
    // The size is a whole number of MiB and so a multiple of 8: the loop fills it to the last
    // byte.
    for (size_t i = 0; i + 8 <= bytes.size(); i += 8) {
        const uint64_t v = random();
        std::memcpy(bytes.data() + i, &v, 8);
    }
    bytes[0] = '\x1f';
    // Taken after the first byte is set, so that the sum covers the bytes as they are written to
    // the file.
    const std::string sha = Sha256(bytes);
    // The process id keeps two benchmarks running at once out of each other's files.
    const auto dir =
        std::filesystem::temp_directory_path() / ("upgrade_bench." + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "fw.tgz").string();
    // The stream is a temporary and closes at the end of this statement, so the file is complete
    // before a worker opens it.
    std::ofstream(path, std::ios::binary) << bytes;

    nlohmann::json fleet = {{"devices", nlohmann::json::array()}};
    for (size_t k = 0; k < kDevices; ++k)
        fleet["devices"].push_back(
            {{"id", "B" + std::to_string(k)},
             {"ip", "192.168.77." + std::to_string(130 + k)},
             {"ver_server", "V1-RESCUE"},
             {"upgrade", {{"reboot_ms", 0}, {"version_after", "V1-RESCUE"}}}});
    camsim::Fleet built = camsim::BuildFleet(fleet);
    // Replaces the addresses from the description with the loopback ones the senders connect to.
    // This has to come before the devices are moved into the simulator.
    for (size_t k = 0; k < kDevices; ++k) built.devices[k].state.ip = Address(k);
    camsim::Simulator sim(std::move(built.devices), {{1, "lo", 0x7F000001, 0xFF000000}},
                          camsim::SimulatorOptions{}, platform::SystemClock());
    platform::Reactor reactor;
    camsim::UpgradeServer server(reactor, sim);
    // Started before the loop thread exists, so no other thread is using the reactor yet.
    server.Start();
    std::thread loop([&] { reactor.Run(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    upgrade::UpgradeTimings timings;
    timings.connect_delay_ms = 0;  // the fixed pause before each connect is not throughput
    std::vector<double> worker_mibs, bare_mibs;
    // Uploads counted per device at the last check. All runs send the same bytes, so the sum alone
    // would also match a package left from an earlier run; the count must have grown by exactly
    // one.
    std::vector<uint64_t> completed_before(kDevices, 0);
    auto check = [&](const char* what) {
        // Read under a stopped loop: the simulator belongs to the reactor's thread.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        reactor.RequestStop();
        // The join also makes what the loop thread wrote visible to this one.
        loop.join();
        for (size_t k = 0; k < kDevices; ++k) {
            const auto& u = sim.Devices()[k].upload;
            if (!u.complete || u.sha256 != sha || u.completed != completed_before[k] + 1) {
                std::fprintf(stderr, "%s: device %zu holds a wrong package\n", what, k);
                std::exit(1);
            }
            completed_before[k] = u.completed;
        }
        // Runs the reactor again for the next half. Assigning to loop is allowed because it was
        // joined above; assigning over a running thread would end the program.
        loop = std::thread([&] { reactor.Run(); });
    };
    // For example 20 devices with 64 MiB give 1280 MiB, and 4 seconds then mean 320 MiB/s.
    const double total_mib = static_cast<double>(kDevices * mib);
    for (int run = 0; run < runs; ++run) {
        {
            std::vector<std::unique_ptr<upgrade::CUpdateThread>> workers;
            std::mutex mutex;
            size_t ok = 0;
            for (size_t k = 0; k < kDevices; ++k) {
                workers.push_back(std::make_unique<upgrade::CUpdateThread>(
                    [&](const upgrade::UpgradeEvent& e) {
                        // The workers report from their own threads, so the shared counter needs
                        // the lock.
                        std::lock_guard lock(mutex);
                        if (e.kind == upgrade::UpgradeEvent::Kind::kStatus &&
                            e.value == upgrade::UPDATE_TRANSFERRED)
                            ++ok;
                    },
                    nullptr, upgrade::UpgradeTask{path, Address(k), "", true, false, {}}, timings));
            }
            // The workers are already built here, so the time covers their run and not their
            // creation.
            const auto start = std::chrono::steady_clock::now();
            // All are resumed before the first wait, so the transfers overlap.
            for (auto& w : workers) w->Resume();
            for (auto& w : workers) {
                while (!w->Finished()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            const double s =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            if (ok != kDevices) {
                std::fprintf(stderr, "workers: %zu of %zu succeeded\n", ok, kDevices);
                return 1;
            }
            worker_mibs.push_back(total_mib / s);
            check("workers");
        }
        {
            std::vector<std::thread> copies;
            const auto start = std::chrono::steady_clock::now();
            // Each thread starts copying as soon as it is created, so starting the threads is part
            // of the time. Address and path are copied into the thread.
            for (size_t k = 0; k < kDevices; ++k) copies.emplace_back(BareCopy, Address(k), path);
            for (auto& t : copies) t.join();
            const double s =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            bare_mibs.push_back(total_mib / s);
            check("bare copy");
        }
        std::printf("run %d: workers %.0f MiB/s, bare copy %.0f MiB/s\n", run + 1,
                    worker_mibs.back(), bare_mibs.back());
    }
    // The last check started the loop again, so it is stopped once more; the server is closed
    // after the join, when no thread runs the reactor.
    reactor.RequestStop();
    loop.join();
    server.Close();
    std::filesystem::remove_all(dir);
    auto spread = [](const std::vector<double>& v) {
        return *std::max_element(v.begin(), v.end()) - *std::min_element(v.begin(), v.end());
    };
    std::printf("%zu devices x %zu MiB, %d runs\n", kDevices, mib, runs);
    std::printf("workers:   median %.0f MiB/s, spread %.0f\n", Median(worker_mibs),
                spread(worker_mibs));
    std::printf("bare copy: median %.0f MiB/s, spread %.0f\n", Median(bare_mibs),
                spread(bare_mibs));
    // A ratio of the two medians: 90 against 100 MiB/s prints 90%.
    std::printf("workers / bare copy: %.0f%%\n", 100.0 * Median(worker_mibs) / Median(bare_mibs));
    return 0;
}
