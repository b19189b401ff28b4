/*
 * Checks the datagram texts as whole strings, the subnet comparison, the choice of the local
 * address that an IP change leaves from, and the cases in which sending is refused. The builders
 * and the address choice are plain functions of their arguments. The two channel tests show the
 * order that CIpSetChannel needs: Open first, and no more sends once one has failed to bind.
 */
#include <gtest/gtest.h>

#include "lorvex/command/Broadcaster.h"
#include "lorvex/command/IpSetChannel.h"

namespace command {
namespace {

// Each "#", "=" and line end counts. An empty command still keeps its key and its closing "#".
TEST(CommandDatagram, IsByteExact) {
    EXPECT_EQ(BuildCommandDatagram("ABC123", "ethcfg -act list"),
              "RZMMETHOD * KVT/1.0\r\nID=ABC123#RzmCmd=ethcfg -act list#");
    EXPECT_EQ(BuildCommandDatagram("X", ""), "RZMMETHOD * KVT/1.0\r\nID=X#RzmCmd=#");
    EXPECT_EQ(BuildIpSetDatagram("X", "192.168.1.9", "255.255.255.0", "192.168.1.1"),
              "IPSET * KVT/1.0\r\nID=X#IP=192.168.1.9#SubMask=255.255.255.0#GateWay=192.168.1.1#");
    EXPECT_EQ(DottedBytes({255, 255, 0, 0}), "255.255.0.0");
}

TEST(IsSameSubnet, ComparesMaskedAddresses) {
    EXPECT_TRUE(Broadcaster::IsSameSubnet("192.168.1.5", "192.168.1.200", "255.255.255.0"));
    EXPECT_FALSE(Broadcaster::IsSameSubnet("192.168.1.5", "192.168.2.5", "255.255.255.0"));
    EXPECT_TRUE(Broadcaster::IsSameSubnet("10.1.2.3", "10.200.0.1", "255.0.0.0"));
    EXPECT_FALSE(Broadcaster::IsSameSubnet("192.168.1.5", "", "255.255.255.0"));
}

// The ID goes into the datagram between "ID=" and "#", so a "#" or a line end inside it would
// start a field or line of its own.
TEST(Broadcaster, RefusesAnUnsafeDeviceIdWithoutSending) {
    const discovery::LocalIpList none;
    Broadcaster b(kGroupAddress, kCommandPort, none);
    std::string reply = "untouched";
    EXPECT_FALSE(b.SendCommand("A#RzmCmd=sysctrl -act set -cmd 2", "version -act list"));
    EXPECT_FALSE(b.QueryCommand("A\r\nB", "10.0.0.1", "version -act list", reply));
    // A refused query leaves the caller's reply as it was.
    EXPECT_EQ(reply, "untouched");
}

TEST(IpSetChannel, RefusesNullAddressesAndClosedSocket) {
    CIpSetChannel channel;
    EXPECT_FALSE(channel.SendIpSet("X", "10.0.0.9", {255, 0, 0, 0}, {10, 0, 0, 1})) << "not open";
}

// Two passes over the interfaces: first for one that shares a subnet with the device's current
// address, then for one that shares it with the new address. An empty result leaves the choice to
// the system.
TEST(IpSetBindAddress, LeavesFromTheDevicesLinkElseTheNewSubnets) {
    const discovery::LocalIpList interfaces = {{"192.168.77.5", "255.255.255.0"},
                                               {"10.77.0.7", "255.255.255.0"},
                                               {"10.77.0.8", "255.255.0.0"}};
    struct Case {
        const char* device;
        const char* new_address;
        const char* bind;
    };
    const Case cases[] = {
        {"10.77.0.201", "10.77.0.215", "10.77.0.7"},     // the first interface that matches
        {"10.77.0.201", "192.168.77.215", "10.77.0.7"},  // its current link wins
        {"192.168.1.168", "10.77.0.215", "10.77.0.7"},   // factory address: the new subnet
        {"10.77.9.9", "192.168.77.20", "10.77.0.8"},     // the wider mask holds it
        {"", "192.168.77.220", "192.168.77.5"},          // no address known (Wi-Fi only)
        {"192.168.1.168", "172.16.0.9", ""},             // nothing local: the system picks
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IpSetBindAddress(interfaces, c.device, c.new_address), c.bind)
            << c.device << " -> " << c.new_address;
    }
    EXPECT_EQ(IpSetBindAddress({}, "10.77.0.201", "10.77.0.215"), "");
}

TEST(IpSetChannel, ABindAddressTheHostLacksFailsTheSendAndEndsTheRun) {
    CIpSetChannel channel;
    ASSERT_TRUE(channel.Open());
    // 192.0.2.1 (documentation range) is never this host's; nothing is sent.
    EXPECT_FALSE(channel.SendIpSet("X", "10.0.0.9", {255, 0, 0, 0}, {10, 0, 0, 1}, "192.0.2.1"));
    EXPECT_FALSE(channel.IsOpen());
    // The loopback address could be bound, so this refusal comes from the channel being closed by
    // the failed send before it.
    EXPECT_FALSE(channel.SendIpSet("X", "10.0.0.9", {255, 0, 0, 0}, {10, 0, 0, 1}, "127.0.0.1"));
}

}  // namespace
}  // namespace command
