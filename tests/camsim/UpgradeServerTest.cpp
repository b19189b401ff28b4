/*
 * Runs the upload service on loopback addresses and drives it as a TCP client would. Start()
 * builds a fleet from JSON, sets up the simulator and server, and runs the reactor on a second
 * thread, while the test connects, uploads and polls ports from the main one. The simulator's
 * devices are shared by both threads, so Stop() must have joined the reactor before their state is
 * read.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <random>
#include <thread>
#include <vector>

#include "common/platform/Clock.h"
#include "common/platform/Socket.h"
#include "tools/camsim/UpgradeServer.h"

namespace camsim {
namespace {

using json = nlohmann::json;
using platform::ParseIpv4;

// Loopback addresses of this process: tests run side by side in one namespace.
std::string Addr(int host) {
    // Computed once per process, so every call shares one prefix. For mix = 1234567 the octets are
    // 20 + 167 = 187 and 1 + 172 = 173, giving "127.187.173."; the ranges 20 to 219 and 1 to 250
    // keep clear of 127.0.0.x.
    static const std::string base = [] {
        const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
        const auto mix =
            static_cast<uint64_t>(::getpid()) * 2654435761u ^ static_cast<uint64_t>(now);
        return "127." + std::to_string(20 + mix % 200) + "." + std::to_string(1 + mix / 200 % 250) +
               ".";
    }();
    return base + std::to_string(host);
}

// The upload service on the loopback, served on its own thread.
class UpgradeServerTest : public ::testing::Test {
protected:
    // Device k gets the loopback address Addr(k + 2), which the fleet file cannot give.
    void Start(const char* devices) {
        Fleet fleet = BuildFleet(json::parse(devices));
        for (size_t k = 0; k < fleet.devices.size(); ++k)
            fleet.devices[k].state.ip = Addr(static_cast<int>(k) + 2);
        const std::vector<Link> links{{1, "lo", *ParseIpv4("127.0.0.1"), 0xFF000000}};
        sim.emplace(std::move(fleet.devices), links, SimulatorOptions{}, platform::SystemClock());
        server.emplace(reactor, *sim);
        // Set up before the reactor's thread exists, so Start() and Run() do not overlap.
        server->Start();
        thread = std::thread([this] { reactor.Run(); });
    }
    void TearDown() override { Stop(); }
    // May run twice, by the test and again by TearDown(): after the join the thread is no longer
    // joinable and the second call returns. Close() comes last so that it does not run beside the
    // reactor.
    void Stop() {
        if (!thread.joinable()) return;
        reactor.RequestStop();
        thread.join();
        server->Close();
    }

    static bool Reachable(const char* address, uint16_t port) {
        auto socket = platform::TcpSocket::Open();
        return socket.Connect({*ParseIpv4(address), port}, 1000);
    }

    // Until `address:port` is (or is no longer) taking connections.
    static bool WaitReachable(const char* address, uint16_t port, bool wanted) {
        for (int i = 0; i < 200; ++i) {
            if (Reachable(address, port) == wanted) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    // Declaration order matters: members are destroyed in reverse, so the server goes before the
    // reactor and simulator it was built on.
    std::optional<Simulator> sim;
    platform::Reactor reactor;
    std::optional<UpgradeServer> server;
    std::thread thread;
};

// Builds the 12-byte request that opens an upload, with the package length big-endian in bytes 4
// to 7: 20000 is 0x4E20, so they hold 00 00 4E 20. Bytes not set here stay zero.
std::vector<std::byte> Query(uint32_t length) {
    std::vector<std::byte> out(12);
    out[1] = std::byte{16};
    out[3] = std::byte{8};
    for (size_t i = 0; i < 4; ++i)
        out[4 + i] = std::byte(static_cast<uint8_t>(length >> (24 - 8 * i)));
    return out;
}

TEST_F(UpgradeServerTest, RescueDeviceOnPort8006GoesDownAndComesBackWithNewVersion) {
    Start(R"({"devices":[
        {"id":"R1","ip":"192.168.77.130","ver_server":"V1.0-RESCUE",
         "upgrade":{"reboot_ms":600,"version_after":"V2.0","cut_at":[5000]}},
        {"id":"N1","ip":"192.168.77.131","ver_server":"V1.0",
         "rtsp":{"upgrade_port":18010}}]})");
    ASSERT_TRUE(WaitReachable(Addr(2).c_str(), 8006, true));
    EXPECT_TRUE(WaitReachable(Addr(3).c_str(), 18010, true));
    EXPECT_FALSE(Reachable(Addr(3).c_str(), 8006));

    std::vector<std::byte> package(20'000);
    for (size_t i = 0; i < package.size(); ++i) package[i] = std::byte(static_cast<uint8_t>(i));
    uint32_t offset = 0;
    for (int connection = 0; connection < 2; ++connection) {
        auto socket = platform::TcpSocket::Open();
        ASSERT_TRUE(socket.Connect({*ParseIpv4(Addr(2).c_str()), 8006}, 1000));
        ASSERT_TRUE(socket.SendAll(Query(static_cast<uint32_t>(package.size()))));
        std::array<std::byte, 8> answer{};
        ASSERT_TRUE(platform::WaitReadable(socket.Fd(), 2000));
        ASSERT_EQ(socket.Receive(answer), 8);
        // The offset to resume from is big-endian in bytes 4 to 7 of the answer: 00 00 13 88 is
        // 5000.
        offset = static_cast<uint32_t>(answer[4]) << 24 | static_cast<uint32_t>(answer[5]) << 16 |
                 static_cast<uint32_t>(answer[6]) << 8 | static_cast<uint32_t>(answer[7]);
        EXPECT_EQ(offset, connection == 0 ? 0u : 5000u);
        // The first connection is cut at 5000: the rest of the send fails or goes nowhere.
        (void)socket.SendAll(std::span(package).subspan(offset));
        if (connection == 0) {
            std::array<std::byte, 16> rest{};
            ASSERT_TRUE(platform::WaitReadable(socket.Fd(), 2000));
            EXPECT_LE(socket.Receive(rest), 0);  // dropped by the device
        }
    }
    // Down at once after the complete package, up again after its reboot time, out of
    // rescue mode: on the communication port.
    EXPECT_TRUE(WaitReachable(Addr(2).c_str(), 8006, false));
    EXPECT_TRUE(WaitReachable(Addr(2).c_str(), 8008, true));
    // Tested only once 8008 answers, so a refusal here cannot be mere reboot downtime.
    EXPECT_FALSE(Reachable(Addr(2).c_str(), 8006));
    Stop();
    const Device& device = sim->Devices()[0];
    EXPECT_TRUE(device.upload.complete);
    EXPECT_EQ(device.upload.cuts, 1u);
    // 5000 bytes kept from the first connection plus 15000 from the second.
    EXPECT_EQ(device.upload.held, package.size());
    EXPECT_EQ(device.upload.length, package.size());
    EXPECT_EQ(device.state.ver_server, "V2.0");
    EXPECT_EQ(device.upload.sha256.size(), 64u);
}

}  // namespace
}  // namespace camsim
