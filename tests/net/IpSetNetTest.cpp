// The IP-setting run on a PC with two interfaces, devices on the second (10.77.0.0/24) and
// the default route missing or on the first: the datagram must leave from the devices'
// interface. The LAN's default route is in TESTLAN_DEFAULT_ROUTE.

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "lorvex/command/IpSetChannel.h"
#include "tests/net/support/Camsim.h"

namespace {

using nlohmann::json;
using testsupport::CamsimControl;

// The PC's own address on the devices' interface. The chosen bind address and the source of each
// datagram in camsim's log are both compared with it.
constexpr const char* kDevicesInterface = "10.77.0.7";
const std::array<uint8_t, 4> kMask = {255, 255, 255, 0};
const std::array<uint8_t, 4> kGateway = {10, 77, 0, 1};

struct Device {
    std::string id;
    std::string ip;
};

class IpSetNet : public ::testing::Test {
protected:
    // A failed ASSERT here keeps the test body from running. The mark is written to camsim's log
    // last, because IpSetsReceived ignores what stands above it and so does not count datagrams of
    // earlier tests.
    void SetUp() override {
        ASSERT_EQ(testsupport::Env("LORVEX_TESTLAN"), "1") << "run me through tests/net/testlan";
        ASSERT_TRUE(discovery::InitLocalIP(interfaces));
        ASSERT_TRUE(CamsimControl({{"cmd", "restore"}, {"device", "*"}}).value("ok", false));
        ASSERT_TRUE(CamsimControl({{"cmd", "received"}, {"clear", true}}).value("ok", false));
        mark = "test-" + std::to_string(++marks);
        CamsimControl({{"cmd", "mark"}, {"text", mark}});
    }

    static std::vector<Device> Devices() {
        std::vector<Device> devices;
        const json answer = CamsimControl({{"cmd", "get"}, {"device", "*"}});
        for (const auto& d : answer.value("devices", json::array()))
            devices.push_back({d.value("id", ""), d.value("ip", "")});
        return devices;
    }
    // Asks camsim afresh on each call, so a call after the sends shows the new addresses. rfind
    // with position 0 can match only at the start, which makes it a prefix test for M-.
    static std::vector<Device> Run() {
        std::vector<Device> run;
        for (auto& d : Devices())
            if (d.id.rfind("M-", 0) == 0) run.push_back(d);
        return run;
    }
    // The IP-setting datagrams camsim received since this test's mark.
    std::vector<json> IpSetsReceived(size_t expected) const {
        std::vector<json> found;
        // The datagrams reach the log some time after the send, hence the polling: up to 100
        // rounds with 20 ms between them, about 2 s plus the reading. If fewer than expected
        // arrive, the last round's finds are returned, so the caller must check the size.
        for (int i = 0; i < 100; ++i) {
            // Each round reads the log from its start, so keeping the earlier finds would count
            // them twice.
            found.clear();
            bool after = false;
            for (auto& line : testsupport::CamsimLog()) {
                if (line.value("dir", "") == "mark" && line.value("text", "") == mark) after = true;
                if (after && line.value("dir", "") == "in" && line.value("kind", "") == "ipset")
                    found.push_back(std::move(line));
            }
            if (found.size() >= expected) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return found;
    }

    discovery::LocalIpList interfaces;
    std::string mark;
    // Static because gtest builds a new fixture object for each test; a counter in the object
    // would give each test the same mark, test-1.
    static inline int marks = 0;
};

TEST_F(IpSetNet, ARunFromTheDevicesInterfaceMovesEveryDeviceToItsConsecutiveAddress) {
    const std::vector<Device> run = Run();
    ASSERT_EQ(run.size(), 10u);
    command::CIpSetChannel channel;
    ASSERT_TRUE(channel.Open());
    // The consecutive run as the dialog makes it: from .215 on, .217 skipped.
    std::map<std::string, std::string> expected;
    // Ten devices get the hosts 215, 216 and 218 to 225: when the counter stands at 217 it steps
    // on before the address is built.
    int host = 215;
    for (const auto& device : run) {
        if (host == 217) ++host;
        const std::string address = "10.77.0." + std::to_string(host++);
        const std::string bind = command::IpSetBindAddress(interfaces, device.ip, address);
        EXPECT_EQ(bind, kDevicesInterface) << device.id << " at " << device.ip;
        ASSERT_TRUE(channel.SendIpSet(device.id, address, kMask, kGateway, bind)) << device.id;
        expected[device.id] = address;
    }
    channel.Close();

    const auto received = IpSetsReceived(run.size());
    EXPECT_EQ(received.size(), run.size());
    for (const auto& line : received) {
        EXPECT_EQ(line.value("if", ""), "cam1") << line.dump();
        EXPECT_EQ(line.value("from", "").rfind(std::string(kDevicesInterface) + ":", 0), 0u)
            << line.dump();
        EXPECT_EQ(line.value("changed", json::array()).size(), 1u) << line.dump();
    }
    std::map<std::string, std::string> moved;
    // Comparing the whole maps catches a device that stayed behind as well as one that took a
    // neighbour's address.
    for (const auto& device : Run()) moved[device.id] = device.ip;
    EXPECT_EQ(moved, expected);
    // Each device of the run took exactly its own datagram; the others heard none.
    const json heard = CamsimControl({{"cmd", "received"}});
    for (const auto& d : heard.value("devices", json::array())) {
        const std::string id = d.value("id", "");
        const json entries = d.value("heard", json::array());
        if (id.rfind("STAY-", 0) == 0) {
            EXPECT_TRUE(entries.empty()) << d.dump();
            continue;
        }
        // ASSERT rather than EXPECT, since the next lines read entries[0] and need it to exist.
        ASSERT_EQ(entries.size(), 1u) << d.dump();
        EXPECT_EQ(entries[0].value("ip", ""), expected[id]);
        EXPECT_TRUE(entries[0].value("taken", false)) << d.dump();
    }
}

TEST_F(IpSetNet, AnUnboundDatagramFailsOrReachesTheWrongNetwork) {
    // What the run did before it was bound: the fault this LAN reproduces.
    const Device device = Run().front();
    command::CIpSetChannel channel;
    ASSERT_TRUE(channel.Open());
    // No bind address is given, so the routing table decides where the broadcast goes. That is why
    // the expected result depends on the LAN's default route.
    const bool sent = channel.SendIpSet(device.id, "10.77.0.230", kMask, kGateway);
    if (testsupport::Env("TESTLAN_DEFAULT_ROUTE") == "none") {
        EXPECT_FALSE(sent) << "no route for an unbound broadcast";
        // The same channel is used again on purpose: after one failed send, even a send with the
        // right bind address must be refused.
        EXPECT_FALSE(
            channel.SendIpSet(device.id, "10.77.0.230", kMask, kGateway, kDevicesInterface))
            << "a failed send ends the run";
    } else {
        EXPECT_TRUE(sent);
        const auto received = IpSetsReceived(1);
        ASSERT_EQ(received.size(), 1u);
        EXPECT_EQ(received[0].value("if", ""), "cam0") << "left by the default route";
    }
    // Holds for both branches: whether the send failed or went out on cam0, the device keeps the
    // address it had at the start.
    for (const auto& d : Run()) {
        if (d.id == device.id) {
            EXPECT_EQ(d.ip, device.ip) << "the device did not move";
        }
    }
}

}  // namespace
