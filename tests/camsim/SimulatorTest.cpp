/*
 * Feeds single datagrams to a simulated camera fleet and checks which devices reply, to where,
 * from which address and with what delay. Each test builds its fleet from JSON with Start, then
 * sends searches, commands or address changes through one Handle call per datagram. Replies come
 * back as a list and remarks in a JSON note, so no socket or waiting is involved. Time passes only
 * when a test advances the virtual clock, which decides when a rebooted device is back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "common/platform/Clock.h"
#include "tools/camsim/Simulator.h"

namespace camsim {
namespace {

using json = nlohmann::json;
using platform::FormatIpv4;
using platform::ParseIpv4;

constexpr int kLink77 = 3;  // cam0, 192.168.77.254/24
constexpr int kLink10 = 5;  // cam1, 10.77.0.254/24
constexpr int kLoopback = 1;

// The camsim host of the test LAN: two links, and the upper half of each subnet is its own.
class SimulatorTest : public ::testing::Test {
protected:
    // May be called more than once in a test: emplace replaces the whole simulator, so every
    // device starts from its fleet text again. The clock is kept.
    void Start(const char* fleet_text, SimulatorOptions options = {}) {
        Fleet fleet = BuildFleet(json::parse(fleet_text));
        const std::vector<Link> links{{kLink77, "cam0", *ParseIpv4("192.168.77.254"), 0xFFFFFF00},
                                      {kLink10, "cam1", *ParseIpv4("10.77.0.254"), 0xFFFFFF00}};
        // The mask 0xFFFFFF80 leaves the last 7 bits free, so .128 to .255 are the host's own: 200
        // & 128 = 128 matches, while the client at .5 does not. This decides whether a reply can
        // leave from the device's address.
        auto is_local = [](uint32_t address) {
            return (address & 0xFFFFFF80) == *ParseIpv4("192.168.77.128") ||
                   (address & 0xFFFFFF80) == *ParseIpv4("10.77.0.128");
        };
        sim.emplace(std::move(fleet.devices), links, options, clock, is_local);
    }

    static Arrival On(int ifindex, const char* sender = "192.168.77.5", uint16_t port = 8002) {
        Arrival arrival;
        arrival.ifindex = ifindex;
        arrival.from = {*ParseIpv4(sender), port};
        arrival.destination = platform::kIpv4Broadcast;
        return arrival;
    }

    // The note is emptied first, so last_note speaks of the latest datagram only and must be
    // checked before the next one is sent.
    std::vector<Outgoing> Send(const Arrival& arrival, const std::string& payload) {
        std::vector<Outgoing> out;
        last_note = json::object();
        sim->Handle(arrival, payload, out, last_note);
        return out;
    }

    std::vector<Outgoing> Probe(int ifindex, const char* local_ip = "192.168.77.5") {
        return Send(On(ifindex, local_ip), std::string("SEARCH * KVT/1.0 nLOCALIP=") + local_ip +
                                               "#LOCALPORT=2010#LOCALMAC=00-11-22-33-44-55#");
    }

    // The sender port 31234 differs from the 2010 named in probes, so a command reply sent to the
    // wrong one of them would show.
    std::vector<Outgoing> Command(const std::string& id, const std::string& command,
                                  int ifindex = kLink77) {
        return Send(On(ifindex, "192.168.77.5", 31234),
                    "RZMMETHOD * KVT/1.0\r\nID=" + id + "#RzmCmd=" + command + "#");
    }

    // Sorted, so that the expectations do not depend on reply order. Duplicates stay in, and a
    // device that answers twice is noticed.
    static std::vector<std::string> Ids(const std::vector<Outgoing>& out) {
        std::vector<std::string> ids;
        for (const auto& o : out) ids.push_back(o.device_id);
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    static std::string Field(const std::string& reply, const std::string& key) {
        const size_t at = reply.find(key + ":");
        // "(none)" tells a missing field from one that is present but empty; the Wi-Fi device's
        // Device-IP is such an empty field.
        if (at == std::string::npos) return "(none)";
        const size_t start = at + key.size() + 1;
        return reply.substr(start, reply.find('\r', start) - start);
    }

    // Starts at tick 1000, a number that the tick wrap test counts on.
    platform::VirtualClock clock{1000, 1'700'000'000};
    std::optional<Simulator> sim;
    json last_note;
};

// A and B fall to cam0 and C to cam1 by subnet, W by its Wi-Fi address. F fits neither subnet and
// is heard everywhere, P fits neither but is tied to cam1 by its link entry, and D has one address
// on each side.
constexpr const char* kTwoLinkFleet = R"({"devices": [
    {"id": "A", "ip": "192.168.77.200"},
    {"id": "B", "ip": "192.168.77.201"},
    {"id": "C", "ip": "10.77.0.200"},
    {"id": "W", "net": "wifi", "wifi_ip": "192.168.77.210"},
    {"id": "F", "ip": "172.16.0.5"},
    {"id": "P", "ip": "192.168.1.168", "link": "cam1"},
    {"id": "D", "net": "dual", "ip": "192.168.77.220", "wifi_ip": "10.77.0.220"}]})";

TEST_F(SimulatorTest, DevicesAnswerOnlyOnTheirOwnLink) {
    Start(kTwoLinkFleet);
    struct Case {
        int ifindex;
        std::vector<std::string> ids;
    };
    const std::array cases{
        Case{kLink77, {"A", "B", "D", "F", "W"}}, Case{kLink10, {"C", "D", "F", "P"}},
        Case{kLoopback, {"F"}},  // only a device heard everywhere
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Ids(Probe(c.ifindex)), c.ids) << "probe on interface " << c.ifindex;
    }
}

TEST_F(SimulatorTest, RepliesGoToTheProbesAddressAndPort) {
    Start(R"({"devices": [{"id": "A", "ip": "192.168.77.200"}]})");
    // LOCALIP and LOCALPORT both differ from the sender's address and port, so the check shows
    // which of them the reply follows.
    auto out = Send(On(kLink77, "192.168.77.5", 40000),
                    "SEARCH * KVT/1.0 LOCALIP=192.168.77.9#LOCALPORT=3000#LOCALMAC=#");
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(platform::FormatEndpoint(out[0].to), "192.168.77.9:3000");

    // A probe that does not say where is answered to its sender, on the reply port.
    out = Send(On(kLink77, "192.168.77.5", 40000), "SEARCH * KVT/1.0 LOCALIP=nowhere#LOCALMAC=#");
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(platform::FormatEndpoint(out[0].to), "192.168.77.5:2010");
    // The unreadable address and the missing port are replaced separately, and each leaves its own
    // note.
    EXPECT_TRUE(last_note.contains("reply_to_note"));
    EXPECT_TRUE(last_note.contains("reply_port_note"));
}

TEST_F(SimulatorTest, RepliesLeaveFromTheDevicesOwnAddressOnItsLink) {
    Start(kTwoLinkFleet);
    struct Case {
        int ifindex;
        const char* id;
        const char* source;  // "" for the host's choice
    };
    // D appears twice because its source must be the address that belongs to the link of the
    // probe.
    const std::array cases{
        Case{kLink77, "A", "192.168.77.200"},
        Case{kLink77, "W", "192.168.77.210"},
        Case{kLink77, "D", "192.168.77.220"},
        Case{kLink10, "D", "10.77.0.220"},
        Case{kLink77, "F", ""},  // the host does not own 172.16.0.5
        Case{kLink10, "P", ""},  // nor a factory default of another subnet
    };
    for (const auto& c : cases) {
        const auto out = Probe(c.ifindex);
        const auto it = std::find_if(out.begin(), out.end(),
                                     [&](const Outgoing& o) { return o.device_id == c.id; });
        // Must stop the test here, as the next line dereferences the iterator.
        ASSERT_NE(it, out.end()) << c.id;
        EXPECT_EQ(it->source == 0 ? "" : FormatIpv4(it->source), c.source)
            << c.id << " on " << c.ifindex;
    }
}

TEST_F(SimulatorTest, ReplySourceFromTheHostWhenAsked) {
    SimulatorOptions options;
    options.reply_from_device = false;
    Start(R"({"devices": [{"ip": "192.168.77.200"}]})", options);
    // The address .200 belongs to the host and could be used, so the 0 comes from the option
    // alone. A source of 0 leaves the choice to the host.
    EXPECT_EQ(Probe(kLink77).at(0).source, 0u);
}

TEST_F(SimulatorTest, FaultsShapeWhatGoesOut) {
    struct Case {
        const char* faults;
        size_t search_replies;
        size_t command_replies;
        uint32_t delay_ms;
    };
    // A silent value of true covers both kinds of request, a text only the kind it names. drop is
    // a share between 0 and 1, so 1 loses everything. A delay is handed over with each reply
    // instead of being waited for.
    const std::array cases{
        Case{R"({})", 1, 1, 0},
        Case{R"({"silent": true})", 0, 0, 0},
        Case{R"({"silent": "search"})", 0, 1, 0},
        Case{R"({"silent": "command"})", 1, 0, 0},
        Case{R"({"drop": 1})", 0, 0, 0},
        Case{R"({"delay_ms": 1500})", 1, 1, 1500},
    };
    for (const auto& c : cases) {
        Start((std::string(R"({"devices": [{"id": "A", "ip": "192.168.77.200", "faults": )") +
               c.faults + "}]}")
                  .c_str());
        const auto search = Probe(kLink77);
        const auto command = Command("A", "version -act list");
        EXPECT_EQ(search.size(), c.search_replies) << c.faults;
        EXPECT_EQ(command.size(), c.command_replies) << c.faults;
        for (const auto& o : search) EXPECT_EQ(o.delay_ms, c.delay_ms) << c.faults;
        for (const auto& o : command) EXPECT_EQ(o.delay_ms, c.delay_ms) << c.faults;
    }
}

// Silence is set for the whole fleet, and an explicit false on B lifts it; A has no entry of its
// own and inherits it.
TEST_F(SimulatorTest, DeviceFaultsOverrideTheFleets) {
    SimulatorOptions options;
    options.faults.silent = Silence::kAll;
    Start(R"({"devices": [{"id": "A", "ip": "192.168.77.200"},
                          {"id": "B", "ip": "192.168.77.201", "faults": {"silent": false}}]})",
          options);
    EXPECT_EQ(Ids(Probe(kLink77)), std::vector<std::string>{"B"});
}

TEST_F(SimulatorTest, DropsAboutTheGivenShare) {
    Start(R"({"devices": [{"ip": "192.168.77.200", "faults": {"drop": 0.3}}]})");
    int answered = 0;
    for (int i = 0; i < 1000; ++i) answered += static_cast<int>(Probe(kLink77).size());
    // A drop of 0.3 leaves 700 of 1000 replies on average, with a standard deviation of about
    // 14.5. The bounds are 80 away, more than five deviations, so chance hardly ever breaks the
    // test.
    EXPECT_GT(answered, 620);
    EXPECT_LT(answered, 780);
}

TEST_F(SimulatorTest, GarbageReplacesReplies) {
    Start(R"({"devices": [{"id": "A", "ip": "192.168.77.200"}]})");
    // The clean reply is the yardstick for the sizes below. It stays valid because each case
    // starts the same device again and the clock does not move.
    const std::string real = Probe(kLink77).at(0).payload;
    struct Case {
        const char* mode;
        size_t size;
    };
    // Random and truncated sizes derive from the real reply, the half rounded down. The oversized
    // one begins with the real reply and is filled up to 20000 bytes, and nocr loses just its
    // carriage returns.
    const std::array cases{Case{"random", real.size()}, Case{"truncated", real.size() / 2},
                           Case{"oversized", 20000}, Case{"empty", 0},
                           Case{"nocr", real.size() - static_cast<size_t>(std::count(
                                                          real.begin(), real.end(), '\r'))}};
    for (const auto& c : cases) {
        Start((std::string(
                   R"({"devices": [{"id": "A", "ip": "192.168.77.200", "faults": {"garbage": ")") +
               c.mode + "\"}}]}")
                  .c_str());
        const std::string payload = Probe(kLink77).at(0).payload;
        EXPECT_EQ(payload.size(), c.size) << c.mode;
        if (std::string(c.mode) == "random") {
            EXPECT_NE(payload, real);
        } else if (std::string(c.mode) == "oversized") {
            EXPECT_EQ(payload.substr(0, real.size()), real);
        } else if (std::string(c.mode) == "nocr") {
            EXPECT_EQ(payload.find('\r'), std::string::npos);
        }
    }
}

TEST_F(SimulatorTest, ReplySpreadPacesOneProbesReplies) {
    SimulatorOptions options;
    options.reply_spread_ms = 1000;
    Start(R"({"devices": [{"count": 4, "subnet": "192.168.77.200/24"}]})", options);
    std::vector<uint32_t> delays;
    for (const auto& o : Probe(kLink77)) delays.push_back(o.delay_ms);
    // The spread is divided by the number of replies: 1000 / 4 = 250 ms apart, so the first goes
    // at once and the last at 750, before the full second is over.
    EXPECT_EQ(delays, (std::vector<uint32_t>{0, 250, 500, 750}));
}

TEST_F(SimulatorTest, CommandsReachOnlyTheAddressedDeviceAndAnswerTheSender) {
    Start(kTwoLinkFleet);
    auto out = Command("B", "osdcfg -act set -name Porch");
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].payload, "[Success]result=0;");
    EXPECT_EQ(platform::FormatEndpoint(out[0].to), "192.168.77.5:31234");
    // Devices keep their order from the fleet text, so index 1 is B. A at index 0 still has its
    // default name, which proves that the command did not reach it.
    EXPECT_EQ(sim->Devices()[1].state.Value("osdcfg", "name"), "Porch");
    EXPECT_EQ(sim->Devices()[0].state.Value("osdcfg", "name"), "IPCAM");

    EXPECT_TRUE(Command("NOPE", "version -act list").empty());
    EXPECT_TRUE(last_note.value("unknown_id", false));
    EXPECT_TRUE(Command("C", "version -act list", kLink77).empty()) << "C sits on the other link";
    EXPECT_TRUE(Command("b", "version -act list").empty()) << "IDs match case-sensitively";
}

TEST_F(SimulatorTest, EveryDeviceWithAnIdAnswers) {
    Start(R"({"devices": [{"count": 4, "subnet": "192.168.77.200/24", "duplicate_ids": 1}]})");
    // The ID is read from the simulator because the fleet text generates it. One duplicate means
    // that two of the four devices carry it, hence two replies.
    const auto out = Command(sim->Devices()[0].state.id, "version -act list");
    EXPECT_EQ(out.size(), 2u);
    for (const auto& o : out) EXPECT_EQ(o.payload.rfind("[Success]", 0), 0u);
}

TEST_F(SimulatorTest, AddressChangeShowsInSearchRepliesAndTheirSource) {
    Start(
        R"({"devices": [{"id": "A", "ip": "192.168.77.200"}, {"id": "W", "net": "wifi", "wifi_ip": "192.168.77.210"}]})");
    auto out = Send(
        On(kLink77),
        "IPSET * KVT/1.0\r\nID=A#IP=192.168.77.150#SubMask=255.255.255.0#GateWay=192.168.77.1#");
    EXPECT_TRUE(out.empty()) << "an address change is not answered";
    Send(On(kLink77),
         "IPSET * KVT/1.0\r\nID=W#IP=192.168.77.151#SubMask=255.255.255.0#GateWay=192.168.77.1#");

    // The new address lands in the field of the interface in use: Device-IP for A, Device-WIFI-IP
    // for W. A can also send from .150, as that is in the host's half of the subnet.
    for (const auto& o : Probe(kLink77)) {
        if (o.device_id == "A") {
            EXPECT_EQ(Field(o.payload, "Device-IP"), "192.168.77.150");
            EXPECT_EQ(FormatIpv4(o.source), "192.168.77.150");
        } else {
            EXPECT_EQ(Field(o.payload, "Device-IP"), "");
            EXPECT_EQ(Field(o.payload, "Device-WIFI-IP"), "192.168.77.151");
        }
    }
    // It stays on its cable: a new address in another subnet does not move it.
    Send(On(kLink77),
         "IPSET * KVT/1.0\r\nID=A#IP=10.77.0.150#SubMask=255.255.255.0#GateWay=10.77.0.1#");
    EXPECT_EQ(Ids(Probe(kLink77)), (std::vector<std::string>{"A", "W"}));
    EXPECT_EQ(Ids(Probe(kLink10)), std::vector<std::string>{});
}

TEST_F(SimulatorTest, UnusableAddressesAreRefused) {
    Start(R"({"devices": [{"id": "A", "ip": "192.168.77.200"}]})");
    struct Case {
        const char* ip;
        const char* mask;
        const char* gateway;
    };
    // One bad field refuses the whole change, even beside a usable address: the zero address, the
    // network address itself, an empty mask, a gateway that is not an address, and an octet above
    // 255.
    const std::array cases{Case{"0.0.0.0", "255.255.255.0", "192.168.77.1"},
                           Case{"192.168.77.0", "255.255.255.0", "192.168.77.1"},
                           Case{"192.168.77.9", "0.0.0.0", "192.168.77.1"},
                           Case{"192.168.77.9", "255.255.255.0", "gateway"},
                           Case{"300.1.1.1", "255.255.255.0", "192.168.77.1"}};
    for (const auto& c : cases) {
        Send(On(kLink77), std::string("IPSET * KVT/1.0\r\nID=A#IP=") + c.ip + "#SubMask=" + c.mask +
                              "#GateWay=" + c.gateway + "#");
        EXPECT_TRUE(last_note.contains("rejected")) << c.ip << " " << c.mask << " " << c.gateway;
        EXPECT_EQ(sim->Devices()[0].state.ip, "192.168.77.200");
    }
}

TEST_F(SimulatorTest, RestoreBringsBackTheFactoryState) {
    Start(R"({"devices": [{"id": "A", "ip": "192.168.77.200"}]})");
    // A snapshot of the complete state, so the later comparison also catches fields that this test
    // never touches.
    const json factory = ToJson(sim->Devices()[0].state);
    Command("A", "osdcfg -act set -name Porch");
    Command("A",
            "ethcfg -act set -ethip 192.168.77.140 -ethmask 255.255.255.0 -ethgw 192.168.77.1 ");
    const auto out = Command("A", "sysctrl -act set -cmd 2");
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].payload.rfind("[Success]", 0), 0u);
    // The reply still carries the changed address, so it is built before the state is reset. 140
    // lies in the host's half; otherwise the source would be 0 and prove nothing.
    EXPECT_EQ(FormatIpv4(out[0].source), "192.168.77.140") << "it answers before it resets";
    EXPECT_EQ(ToJson(sim->Devices()[0].state), factory);
    EXPECT_EQ(Field(Probe(kLink77).at(0).payload, "Device-IP"), "192.168.77.200");
}

TEST_F(SimulatorTest, RebootSilencesTheDeviceForAWhile) {
    SimulatorOptions options;
    options.reboot_ms = 30'000;
    Start(R"({"devices": [{"id": "A", "ip": "192.168.77.200"}]})", options);
    // The reboot command itself is answered; silence begins after it. The checks then sit on both
    // sides of the limit: down at 29,999 ms, back at 30,000.
    EXPECT_EQ(Command("A", "sysctrl -act set -cmd 1").size(), 1u);
    clock.Advance(29'999);
    EXPECT_TRUE(Probe(kLink77).empty());
    EXPECT_EQ(last_note.value("down", 0), 1);
    clock.Advance(1);
    EXPECT_EQ(Probe(kLink77).size(), 1u);
}

TEST_F(SimulatorTest, RebootCanBringNewFirmware) {
    Start(R"({"devices": [{"id": "A", "ip": "192.168.77.200"}]})");
    sim->Reboot(0, 5000, "V6.0.0.240101");
    EXPECT_TRUE(sim->IsDown(0));
    clock.Advance(5000);
    EXPECT_EQ(Field(Probe(kLink77).at(0).payload, "Device-VerServer"), "V6.0.0.240101");
    // The restore goes back to the factory state for everything else, so the version set by the
    // reboot has to be carried over on purpose.
    Command("A", "sysctrl -act set -cmd 2");
    EXPECT_EQ(sim->Devices()[0].state.ver_server, "V6.0.0.240101")
        << "a restore keeps the new firmware";
}

TEST_F(SimulatorTest, RebootWorksAcrossTheTickWrap) {
    // The reboot starts at tick 0xFFFFFFFF - 500 and ends 2000 later, at 1499 after the wrap. The
    // end is thus a smaller number than the start, and a plain comparison of the two would take
    // the device for running already. The probes come at ticks 499 and 1499.
    clock.Advance(0xFFFFFFFFu - 1000 - 500);  // ticks now 500 short of the wrap
    SimulatorOptions options;
    options.reboot_ms = 2000;
    Start(R"({"devices": [{"id": "A", "ip": "192.168.77.200"}]})", options);
    Command("A", "sysctrl -act set -cmd 1");
    clock.Advance(1000);
    EXPECT_TRUE(Probe(kLink77).empty());
    clock.Advance(1000);
    EXPECT_EQ(Probe(kLink77).size(), 1u);
}

TEST_F(SimulatorTest, BadRequestsAreNotedAndAnsweredByNobody) {
    Start(R"({"devices": [{"id": "A", "ip": "192.168.77.200"}]})");
    EXPECT_TRUE(Send(On(kLink77), "RZMMETHOD * KVT/1.0\r\nRzmCmd=version -act list#").empty());
    EXPECT_EQ(last_note["error"], "no ID field");
    // A long datagram without any known method must be noted as unknown, and an empty one must
    // pass as well. Neither is an error for the caller.
    EXPECT_TRUE(Send(On(kLink77), std::string(3000, 'x')).empty());
    EXPECT_EQ(last_note["kind"], "unknown");
    EXPECT_TRUE(Send(On(kLink77), "").empty());
    // Refused datagrams count as received too, the empty one included.
    EXPECT_EQ(sim->Stats().received, 3u);
}

}  // namespace
}  // namespace camsim
