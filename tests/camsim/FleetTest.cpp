/*
 * Turns JSON fleet descriptions into cameras and checks what each one receives: addresses, IDs,
 * settings, faults and network links. An entry with a count is expanded into several cameras, with
 * values dealt out in a fixed rotation, so the tests can name the exact result for each position.
 * Bad descriptions are checked by the message of the FleetError they raise. Links are a separate,
 * later step, in which ResolveLinks matches a finished camera against the interfaces of the host.
 */
#include <gtest/gtest.h>

#include <array>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "tools/camsim/Fleet.h"

namespace camsim {
namespace {

using json = nlohmann::json;

Fleet Build(const char* text) {
    return BuildFleet(json::parse(text));
}

// Returns the message of the FleetError, or "(built)" when there was none, so a description that
// is wrongly accepted shows up clearly in the failed comparison. Other exceptions, such as one
// from malformed JSON, pass through.
std::string BuildError(const char* text) {
    try {
        BuildFleet(json::parse(text));
    } catch (const FleetError& error) {
        return error.what();
    }
    return "(built)";
}

TEST(FleetTest, GeneratesAddressesRoundRobinOverSubnets) {
    const Fleet fleet =
        Build(R"({"devices": [{"count": 5, "subnet": ["192.168.77.250/24", "10.77.0.10/16"]}]})");
    ASSERT_EQ(fleet.devices.size(), 5u);
    // Cameras alternate between the two subnets, and each subnet counts up from its own start
    // address: the third camera gets .251 in the first subnet, not .252.
    const std::vector<std::string> expected{"192.168.77.250", "10.77.0.10", "192.168.77.251",
                                            "10.77.0.11", "192.168.77.252"};
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(fleet.devices[i].state.ip, expected[i]) << "device " << i;
    }
    // The mask follows from the /16 prefix, and the gateway is the first host address of the
    // subnet, not one near the start address.
    EXPECT_EQ(fleet.devices[1].state.mask, "255.255.0.0");
    EXPECT_EQ(fleet.devices[1].state.gateway, "10.77.0.1");
    EXPECT_EQ(fleet.devices[0].state.gateway, "192.168.77.1");
}

TEST(FleetTest, SkipsNetworkGatewayAndBroadcast) {
    // Starting at .0, the network address and the gateway .1 are passed over, so the first camera
    // gets .2. Starting at .254 leaves room for one, because .255 is the broadcast address.
    const Fleet fleet = Build(R"({"devices": [{"count": 3, "subnet": "192.168.5.0/24"}]})");
    EXPECT_EQ(fleet.devices[0].state.ip, "192.168.5.2");
    EXPECT_EQ(fleet.devices[2].state.ip, "192.168.5.4");
    EXPECT_NE(BuildError(R"({"devices": [{"count": 2, "subnet": "192.168.5.254/24"}]})")
                  .find("no room for more than 1"),
              std::string::npos);
}

TEST(FleetTest, MixesSolutionsAndNetworkKinds) {
    const Fleet fleet = Build(R"({"devices": [{"count": 6, "subnet": "192.168.77.128/24",
        "wifi_subnet": "10.77.128.1/16", "solutions": "grain:2,vatics", "net": "wired,wifi,dual"}]})");
    // The weight 2 puts two grain cameras before each vatics one, a cycle of three. The network
    // kinds also repeat every three, hence the i % 3 below.
    const std::vector<std::string> solutions{"grain", "grain", "vatics",
                                             "grain", "grain", "vatics"};
    for (size_t i = 0; i < fleet.devices.size(); ++i) {
        const DeviceState& d = fleet.devices[i].state;
        EXPECT_EQ(d.solution, solutions[i]) << "device " << i;
        switch (i % 3) {
            case 0:  // wired
                EXPECT_EQ(d.net_type, "0");
                EXPECT_FALSE(d.ip.empty());
                EXPECT_TRUE(d.wifi_ip.empty());
                break;
            case 1:  // Wi-Fi only: no wired address at all
                EXPECT_EQ(d.net_type, "1");
                EXPECT_TRUE(d.ip.empty());
                // Searching backwards from position 0 can match nowhere but at the start, which
                // makes this a prefix test.
                EXPECT_EQ(d.wifi_ip.rfind("10.77.128.", 0), 0u) << d.wifi_ip;
                break;
            case 2:
                EXPECT_EQ(d.net_type, "2");
                EXPECT_FALSE(d.ip.empty());
                EXPECT_FALSE(d.wifi_ip.empty());
                break;
        }
    }
    // SoC families report their sensor by name, the others by number.
    EXPECT_EQ(fleet.devices[0].state.Value("bootargs", "sensor"), "SC2235");
    EXPECT_EQ(fleet.devices[2].state.Value("bootargs", "sensor"), "8");
}

TEST(FleetTest, P2pShareAndDuplicateIds) {
    const Fleet fleet =
        Build(R"({"devices": [{"count": 6, "subnet": "192.168.77.128/24", "p2p": 0.5,
        "duplicate_ids": 2, "id_prefix": "CAM"}]})");
    int with_p2p = 0;
    // A multiset, because a plain set would merge the repeated IDs that are counted below.
    std::multiset<std::string> ids;
    for (const auto& device : fleet.devices) {
        with_p2p += device.state.Value("danalecfg", "danale_id").empty() ? 0 : 1;
        ids.insert(device.state.id);
    }
    // A share of 0.5 of six cameras has to come out as exactly three, not as a chance result.
    EXPECT_EQ(with_p2p, 3);
    // The last cameras repeat the IDs of the first ones: with six cameras and two pairs, the fifth
    // copies the first and the sixth copies the second.
    EXPECT_EQ(fleet.devices[4].state.id, fleet.devices[0].state.id);
    EXPECT_EQ(fleet.devices[5].state.id, fleet.devices[1].state.id);
    EXPECT_EQ(ids.count("CAM000001"), 2u);
    EXPECT_EQ(fleet.devices[4].factory.id, "CAM000001") << "a restore keeps the duplicate";
}

TEST(FleetTest, ListsGiveDevicesTheirValuesInTurn) {
    const Fleet fleet = Build(R"({"devices": [{"count": 3, "subnet": "192.168.77.128/24",
        "mode": ["stream1:2,stream2:1", "stream1,stream2"], "channels": ["1", "4"], "name": ["Gate {n}", "Yard"]}]})");
    // Each list wraps around, so the third camera gets the first value again. A mode with a comma
    // in it is one value, not two.
    const std::vector<std::string> modes{"stream1:2,stream2:1", "stream1,stream2",
                                         "stream1:2,stream2:1"};
    const std::vector<std::string> channels{"1", "4", "1"};
    // {n} is the number of the camera, not of the name's use: the third camera is "Gate 3"
    // although the pattern is used for just the second time.
    const std::vector<std::string> names{"Gate 1", "Yard", "Gate 3"};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(fleet.devices[i].state.mode, modes[i]) << "device " << i;
        EXPECT_EQ(fleet.devices[i].state.channels, channels[i]) << "device " << i;
        EXPECT_EQ(fleet.devices[i].state.name, names[i]) << "device " << i;
    }
}

TEST(FleetTest, SingleDevicesAndOverrides) {
    const Fleet fleet = Build(R"({"devices": [
        {"id": "GATE", "ip": "192.168.1.168", "name": "Gate {n}", "solution": "mstar", "link": "cam1",
         "settings": {"osdcfg": {"name": "Gate"}, "devvecfg": [{"vencsize": 3}], "enccfg": {"1/720p": {"fps": 15}}},
         "faults": {"silent": "search", "delay_ms": 250}},
        {"net": "wifi", "wifi_ip": "10.0.0.9", "wifi_mask": "255.255.0.0"}],
        "faults": {"drop": 0.25}, "reply_spread_ms": 100, "seed": 9})");
    ASSERT_EQ(fleet.devices.size(), 2u);
    const Device& gate = fleet.devices[0];
    EXPECT_EQ(gate.state.id, "GATE");
    EXPECT_EQ(gate.state.name, "Gate 1");
    // Neither mask nor gateway is given for this camera. They default to a /24 mask and to the .1
    // address of the resulting subnet.
    EXPECT_EQ(gate.state.mask, "255.255.255.0");
    EXPECT_EQ(gate.state.gateway, "192.168.1.1");
    EXPECT_EQ(gate.state.Value("osdcfg", "name"), "Gate");
    // Settings given as JSON numbers are stored as text, and vencsize lands in the third value of
    // its record.
    EXPECT_EQ(gate.state.Settings("devvecfg")->records[0].values[2], "3");
    EXPECT_EQ(gate.state.Settings("enccfg")->records.at(0).key, "1/720p");
    EXPECT_EQ(gate.link, "cam1");
    // These fields are optionals, and the description above sets each one read here; dereferencing
    // an unset one would be undefined.
    EXPECT_EQ(*gate.faults.silent, Silence::kSearch);
    EXPECT_EQ(*gate.faults.delay_ms, 250u);
    // The overrides belong to the factory state too, so a restore would keep them.
    EXPECT_EQ(ToJson(gate.factory), ToJson(gate.state));
    EXPECT_EQ(fleet.devices[1].state.wifi_gateway, "10.0.0.1");
    // Faults at the top level go to the fleet's options, apart from those of a single camera such
    // as GATE's delay of 250 ms.
    EXPECT_DOUBLE_EQ(*fleet.options.faults.drop, 0.25);
    EXPECT_EQ(*fleet.options.reply_spread_ms, 100u);
    EXPECT_EQ(*fleet.options.seed, 9u);
}

TEST(FleetTest, ErrorsNameThePlace) {
    struct Case {
        const char* description;
        const char* error;
    };
    const std::array cases{
        Case{R"({"devices": [{"count": 2, "subnte": "x"}]})",
             "devices[0] (device 1): unknown key 'subnte'"},
        Case{R"({"devices": [{"subnet": "192.168.1.0/33"}]})",
             "devices[0].subnet: '192.168.1.0/33' is not"},
        Case{R"({"devices": [{"count": 1}]})", "a wired device needs an address"},
        Case{R"({"devices": [{"ip": "1.2.3.4"}, {"net": "dual", "ip": "1.2.3.5"}]})",
             "devices[1]: a Wi-Fi device needs a Wi-Fi address"},
        Case{R"({"devices": [{"net": "fibre", "ip": "1.2.3.4"}]})",
             "devices[0].net: 'fibre' is none of"},
        Case{R"({"devices": [{"solutions": "grain:0", "ip": "1.2.3.4"}]})", "weight in 'grain:0'"},
        Case{R"({"devices": [{"ip": "1.2.3.255"}]})",
             "devices[0].ip: 1.2.3.255 is the network or broadcast"},
        Case{R"({"devices": [{"ip": "1.2.3.4", "settings": {"osdcfg": {"timeen": 7}}}]})",
             "settings.osdcfg.timeen: 7 is outside 0..1"},
        Case{R"({"devices": [{"ip": "1.2.3.4", "settings": {"nosuch": {}}}]})",
             "unknown command group 'nosuch'"},
        Case{R"({"devices": [{"ip": "1.2.3.4", "faults": {"garbage": "lots"}}]})",
             "devices[0].faults.garbage"},
        Case{R"({"devices": [{"count": 3, "subnet": "1.2.3.4/24", "duplicate_ids": 2}]})",
             "2 pairs need at least 4"},
        Case{R"({"devices": [], "colour": "red"})", "unknown key 'colour'"},
        Case{R"({"fleet": []})", "unknown key 'fleet'"},
        Case{R"({"devices": {}})", "devices: expected a list"},
    };
    for (const auto& c : cases) {
        const std::string error = BuildError(c.description);
        EXPECT_NE(error.find(c.error), std::string::npos) << c.description << "\n gave: " << error;
    }
}

TEST(FleetTest, LinksFollowAddressesOrTheDescription) {
    const std::vector<Link> links{{3, "cam0", 0xC0A84DFE, 0xFFFFFF00},
                                  {5, "cam1", 0x0A4D00FE, 0xFFFF0000}};
    struct Case {
        const char* entry;
        std::vector<int> links;
        const char* error;
    };
    const std::array cases{
        Case{R"({"ip": "192.168.77.9"})", {3}, ""},
        Case{R"({"ip": "10.77.200.9"})", {5}, ""},
        Case{R"({"ip": "172.16.0.5"})", {}, ""},  // no link has its subnet: heard everywhere
        Case{R"({"net": "dual", "ip": "192.168.77.9", "wifi_ip": "10.77.0.9"})", {3, 5}, ""},
        Case{R"({"net": "wifi", "wifi_ip": "10.77.0.9"})", {5}, ""},
        Case{R"({"ip": "172.16.0.5", "link": "cam1"})", {5}, ""},
        Case{R"({"ip": "172.16.0.5", "link": "192.168.77.1"})", {3}, ""},
        Case{R"({"ip": "192.168.77.9", "link": "*"})", {}, ""},
        Case{R"({"ip": "192.168.77.9", "link": "eth9"})",
             {},
             "link 'eth9' is no interface of this host (cam0, cam1)"},
    };
    for (const auto& c : cases) {
        uint64_t number = 1;
        Device device = BuildEntry(json::parse(c.entry), number, "test").at(0);
        // Returns an empty text on success and fills in device.links, so it must run before the
        // next check.
        EXPECT_EQ(ResolveLinks(device, links), c.error) << c.entry;
        EXPECT_EQ(device.links, c.links) << c.entry;
    }
}

}  // namespace
}  // namespace camsim
