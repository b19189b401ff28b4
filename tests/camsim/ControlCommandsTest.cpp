#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>

#include "common/platform/Clock.h"
#include "tests/support/Sandbox.h"
#include "tools/camsim/ControlCommands.h"

namespace camsim {
namespace {

using json = nlohmann::json;

// Member order matters here: members are destroyed in reverse, so the commands go before the
// simulator they were given, and the simulator before the clock it reads.
class ControlCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        Fleet fleet = BuildFleet(json::parse(R"({"devices": [
            {"id": "A", "ip": "192.168.77.200"}, {"id": "B", "ip": "192.168.77.201"},
            {"id": "C", "ip": "192.168.77.202"}]})"));
        // The simulator must exist first, because the next line dereferences it. Both are
        // optionals since neither can be built until the fleet has been parsed.
        sim.emplace(std::move(fleet.devices), std::vector<Link>{}, SimulatorOptions{}, clock);
        control.emplace(*sim, (sandbox / "state.json").string());
    }

    // Clears the effects before each command, so they describe the latest line alone. Check them
    // before the next Run, which wipes them.
    json Run(const std::string& line) {
        effects = ControlEffects{};
        return control->ExecuteLine(line, effects);
    }

    // Sends one search and lists the ID behind each outgoing datagram, in sending order, so two
    // cameras sharing an ID would show it twice. The call is not neutral: it counts as a search
    // each camera heard, and it gives a rebooting camera the chance to come back.
    std::vector<std::string> Answering() {
        std::vector<Outgoing> out;
        json note;
        Arrival arrival;
        arrival.from = {*platform::ParseIpv4("192.168.77.5"), 8002};
        sim->Handle(arrival, "SEARCH * KVT/1.0 nLOCALIP=192.168.77.5#LOCALPORT=2010#LOCALMAC=#",
                    out, note);
        std::vector<std::string> ids;
        for (const auto& o : out) ids.push_back(o.device_id);
        return ids;
    }

    testsupport::Sandbox sandbox;
    platform::VirtualClock clock;
    std::optional<Simulator> sim;
    std::optional<ControlCommands> control;
    ControlEffects effects;
};

TEST_F(ControlCommandsTest, SilenceAndAnswerAgain) {
    EXPECT_TRUE(Run(R"({"cmd": "silence", "device": "B"})")["ok"]);
    EXPECT_EQ(Answering(), (std::vector<std::string>{"A", "C"}));
    // Without a device the command is the fleet's; a device's own setting wins over it.
    EXPECT_TRUE(Run(R"({"cmd": "silence", "what": "search"})")["ok"]);
    EXPECT_TRUE(Answering().empty());
    // The fleet is still silent to searches. A and B now have a setting of their own that lets
    // them answer, while C has none and follows the fleet.
    Run(R"({"cmd": "answer", "device": ["A", "B"]})");
    EXPECT_EQ(Answering(), (std::vector<std::string>{"A", "B"}));
    // Clearing takes two steps because there are two levels: this line addresses the fleet's
    // faults, the next one, with "*", those held by the cameras themselves.
    Run(R"({"cmd": "faults", "clear": true})");
    Run(R"({"cmd": "faults", "device": "*", "clear": true})");
    EXPECT_EQ(Answering(), (std::vector<std::string>{"A", "B", "C"}));
}

TEST_F(ControlCommandsTest, ChangesStateAllOrNothing) {
    // The name is acceptable but the port is above 65535. The name must not stick either, so
    // camera A is expected to keep "Camera 1".
    const json bad = Run(
        R"({"cmd": "set", "device": ["A", "B"], "state": {"name": "Hall", "web_port": 70000}})");
    EXPECT_FALSE(bad["ok"]);
    EXPECT_EQ(sim->Devices()[0].state.name, "Camera 1");
    // Indexes count from 0, so this reaches A and B. The lamp frequency is given as a number and
    // read back as the text "0".
    const json good = Run(
        R"({"cmd": "set", "index": [0, 1], "state": {"name": "Hall", "settings": {"vicfg": {"lampfrequency": 0}}}})");
    EXPECT_TRUE(good["ok"]) << good.dump();
    EXPECT_EQ(sim->Devices()[1].state.name, "Hall");
    EXPECT_EQ(sim->Devices()[1].state.Value("vicfg", "lampfrequency"), "0");
    Run(R"({"cmd": "set", "device": "C", "factory": true, "state": {"ip": "192.168.1.168"}})");
    Run(R"({"cmd": "restore", "device": "C"})");
    EXPECT_EQ(sim->Devices()[2].state.ip, "192.168.1.168");
}

TEST_F(ControlCommandsTest, DuplicateAddRemove) {
    // C takes over A's ID, leaving A, B, A. Looking up "A" now finds two cameras.
    EXPECT_TRUE(Run(R"({"cmd": "duplicate", "device": "C", "as": "A"})")["ok"]);
    EXPECT_EQ(sim->FindById("A").size(), 2u);
    // Numbering continues after the three existing cameras, so the new ones are 4 and 5 rather
    // than 1 and 2.
    const json added = Run(
        R"({"cmd": "add", "devices": {"count": 2, "subnet": "192.168.77.230/24", "id_prefix": "NEW"}})");
    ASSERT_TRUE(added["ok"]) << added.dump();
    EXPECT_EQ(added["ids"], json::parse(R"(["NEW000004", "NEW000005"])"));
    EXPECT_EQ(sim->Devices().size(), 5u);
    // Removing by ID takes both holders of "A", which leaves three of the five cameras.
    EXPECT_EQ(Run(R"({"cmd": "remove", "device": "A"})")["removed"], 2);
    EXPECT_EQ(Answering(), (std::vector<std::string>{"B", "NEW000004", "NEW000005"}));
}

TEST_F(ControlCommandsTest, InjectMakesTheAskedDatagrams) {
    struct Case {
        const char* command;
        size_t count;
        size_t size;
    };
    // Sizes are payload bytes after decoding. The text case has 11 visible characters, and JSON
    // turns the escapes into CR and LF, giving 13; the four base64 characters "AAEC" stand for 3
    // bytes.
    const std::array cases{
        Case{R"({"cmd": "inject", "to": "192.168.77.5:2010", "kind": "empty"})", 1, 0},
        Case{R"({"cmd": "inject", "to": "192.168.77.5:2010", "kind": "oversized"})", 1, 20000},
        Case{
            R"({"cmd": "inject", "to": "192.168.77.5:2010", "kind": "random", "size": 100, "count": 3})",
            3, 100},
        Case{
            R"({"cmd": "inject", "to": "192.168.77.5:2010", "kind": "text", "text": "Device-ID:X\r\n"})",
            1, 13},
        Case{R"({"cmd": "inject", "to": "192.168.77.5:2010", "kind": "text", "base64": "AAEC"})", 1,
             3},
    };
    for (const auto& c : cases) {
        const json reply = Run(c.command);
        EXPECT_TRUE(reply["ok"]) << c.command << " " << reply.dump();
        // Has to be an ASSERT, as the lines below read the first datagram and the list might be
        // empty.
        ASSERT_EQ(effects.send.size(), c.count) << c.command;
        EXPECT_EQ(effects.send[0].payload.size(), c.size) << c.command;
        EXPECT_EQ(platform::FormatEndpoint(effects.send[0].to), "192.168.77.5:2010");
    }
}

TEST_F(ControlCommandsTest, ErrorsSayWhatIsWrong) {
    struct Case {
        const char* line;
        const char* error;
    };
    const std::array cases{
        Case{"not json", "not JSON"},
        Case{R"(["cmd"])", "expected {\"cmd\""},
        Case{R"({"cmd": "fly"})", "unknown command 'fly'"},
        Case{R"({"cmd": "silence", "device": "Z"})", "no device has the ID 'Z'"},
        Case{R"({"cmd": "silence", "index": 3})", "index 3 is not a device (there are 3)"},
        Case{R"({"cmd": "silence", "device": "A", "what": "loud"})", "what: expected"},
        Case{R"({"cmd": "slow", "device": "A"})", "\"delay_ms\" missing"},
        Case{R"({"cmd": "drop", "device": "A", "share": 2})", "faults.drop"},
        Case{R"({"cmd": "inject", "to": "192.168.77.5", "kind": "empty"})", "is not ADDRESS:PORT"},
        Case{R"({"cmd": "inject", "to": "1.2.3.4:5", "kind": "oversized", "size": 70000})",
             "at most 65507"},
        Case{R"({"cmd": "inject", "to": "1.2.3.4:5", "kind": "text", "base64": "!!"})",
             "not base64"},
        Case{R"({"cmd": "add", "devices": {"subnte": 1}})", "unknown key 'subnte'"},
        Case{R"({"cmd": "link", "device": "A", "link": "eth7"})", "no interface of this host"},
        Case{R"({"cmd": "options", "speed": 1})", "unknown option 'speed'"},
        Case{R"({"cmd": "duplicate", "device": "A", "as": "Q"})",
             "as: expected the ID of a device"},
        Case{R"({"cmd": "alarm", "device": "A", "type": 12, "text": "x"})", "a single bit"},
        Case{R"({"cmd": "alarm", "device": "A", "type": 8192, "text": "x"})", "a single bit"},
        Case{R"({"cmd": "alarm", "device": "A", "type": 2, "text": "x"})", "a single bit"},
        Case{R"({"cmd": "alarm", "device": "A", "type": 8})", "\"text\" missing"},
        Case{R"({"cmd": "alarm", "device": "A", "text": "two\nlines"})", "on one line"},
        Case{R"({"cmd": "stall", "device": "A", "on": 1})", "on: expected true or false"},
    };
    for (const auto& c : cases) {
        const json reply = Run(c.line);
        EXPECT_FALSE(reply.value("ok", true)) << c.line;
        EXPECT_NE(reply.value("error", "").find(c.error), std::string::npos)
            << c.line << " -> " << reply.dump();
    }
}

TEST_F(ControlCommandsTest, DumpWritesTheStateFile) {
    Run(R"({"cmd": "slow", "device": "A", "delay_ms": 200})");
    const json reply = Run(R"({"cmd": "dump", "inline": false})");
    ASSERT_TRUE(reply["ok"]) << reply.dump();
    EXPECT_FALSE(reply.contains("state"));
    const json state = json::parse(testsupport::ReadFile(sandbox / "state.json"));
    // Stops the test if the list is short, because indexing a const json past its end is
    // undefined.
    ASSERT_EQ(state["devices"].size(), 3u);
    EXPECT_EQ(state["devices"][0]["id"], "A");
    EXPECT_EQ(state["devices"][0]["faults"]["delay_ms"], 200);
    EXPECT_EQ(state["devices"][0]["ip"], "192.168.77.200");
    EXPECT_EQ(Run(R"({"cmd": "get", "device": "B"})")["devices"][0]["ip"], "192.168.77.201");
}

TEST_F(ControlCommandsTest, RebootMarkAndQuit) {
    Run(R"({"cmd": "reboot", "device": "A", "down_ms": 1000, "version": "V9"})");
    EXPECT_EQ(Answering(), (std::vector<std::string>{"B", "C"}));
    clock.Advance(1000);
    // Time is up, yet the old version is still reported: the new one appears once the simulator
    // handles the next datagram. Swapping this check with the search below would break it.
    EXPECT_EQ(sim->Devices()[0].state.ver_server, "V5.2.6.200101");
    EXPECT_EQ(Answering().size(), 3u);
    EXPECT_EQ(sim->Devices()[0].state.ver_server, "V9");
    Run(R"({"cmd": "mark", "text": "phase 2"})");
    ASSERT_EQ(effects.log_lines.size(), 1u);
    EXPECT_EQ(effects.log_lines[0]["text"], "phase 2");
    EXPECT_TRUE(Run(R"({"cmd": "quit"})")["ok"]);
    EXPECT_TRUE(effects.quit);
}

TEST_F(ControlCommandsTest, ReceivedTellsWhatReachedEachDeviceAndWhatBecameOfIt) {
    // Replies are dropped, since this test reads the simulator's own record instead. Port 40000
    // reappears in the "from" field checked below.
    auto send = [&](const std::string& payload) {
        std::vector<Outgoing> out;
        json note;
        Arrival arrival;
        arrival.from = {*platform::ParseIpv4("192.168.77.5"), 40000};
        sim->Handle(arrival, payload, out, note);
    };
    auto command = [&](const std::string& id, const std::string& sentence) {
        send("RZMMETHOD * KVT/1.0\r\nID=" + id + "#RzmCmd=" + sentence + "#");
    };
    auto ipset = [&](const std::string& id, const std::string& ip, const std::string& mask) {
        send("IPSET * KVT/1.0\r\nID=" + id + "#IP=" + ip + "#SubMask=" + mask +
             "#GateWay=192.168.77.1#");
    };
    // One search for everybody, so that A has something counted although no command is sent to it.
    Answering();
    command("B", "ethcfg -act set -ethdhcp 1");
    command("B", "nosuch -act list");
    // Silences B for commands alone, so its third command is recorded as not taken, with the
    // reason. The earlier failing one differs: it was taken and ran without success.
    Run(R"({"cmd": "silence", "device": "B", "what": "command"})");
    command("B", "version -act list");
    Run(R"({"cmd": "answer", "device": "B"})");
    // The all-zero mask gets this request refused, while the next one is accepted and moves C to
    // 192.168.77.231.
    ipset("C", "192.168.77.230", "0.0.0.0");
    ipset("C", "192.168.77.231", "255.255.255.0");
    command("NOSUCH", "version -act list");

    // Kept in a named value because the references a, b and c below point into it.
    const json all = Run(R"({"cmd": "received"})");
    ASSERT_TRUE(all["ok"]) << all.dump();
    ASSERT_EQ(all["devices"].size(), 3u);
    const json& a = all["devices"][0];
    EXPECT_EQ(a["id"], "A");
    EXPECT_EQ(a["searches"], 1);
    EXPECT_TRUE(a["heard"].empty()) << "commands to others never reach A";

    const json& b = all["devices"][1]["heard"];
    ASSERT_EQ(b.size(), 3u) << b.dump();
    EXPECT_EQ(b[0]["kind"], "command");
    EXPECT_EQ(b[0]["command"], "ethcfg -act set -ethdhcp 1");
    EXPECT_EQ(b[0]["from"], "192.168.77.5:40000");
    EXPECT_EQ(b[0]["taken"], true);
    EXPECT_EQ(b[0]["ok"], true);
    EXPECT_EQ(b[1]["ok"], false) << "ran, and failed";
    EXPECT_EQ(b[2]["taken"], false);
    EXPECT_EQ(b[2]["why"], "silenced");

    const json& c = all["devices"][2]["heard"];
    ASSERT_EQ(c.size(), 2u) << c.dump();
    EXPECT_EQ(c[0]["kind"], "ipset");
    EXPECT_EQ(c[0]["taken"], false);
    EXPECT_FALSE(c[0].value("why", "").empty());
    EXPECT_EQ(c[1]["ip"], "192.168.77.231");
    EXPECT_EQ(c[1]["taken"], true);
    EXPECT_EQ(sim->Devices()[2].state.ip, "192.168.77.231");

    // Named devices only, and "clear" starts afresh.
    const json one = Run(R"({"cmd": "received", "device": ["C"], "clear": true})");
    ASSERT_EQ(one["devices"].size(), 1u);
    EXPECT_EQ(one["devices"][0]["id"], "C");
    EXPECT_TRUE(Run(R"({"cmd": "received", "device": "C"})")["devices"][0]["heard"].empty());
    EXPECT_EQ(Run(R"({"cmd": "received", "device": "B"})")["devices"][0]["heard"].size(), 3u);
    EXPECT_FALSE(Run(R"({"cmd": "received", "clear": 1})")["ok"]);

    // A long run keeps the newest entries and says how many it forgot.
    for (size_t i = 0; i < kHeardLimit + 10; ++i)
        command("A", "n" + std::to_string(i) + " -act list");
    // A had heard nothing before, so the count is exact: entries n0 to n9 are forgotten and n10
    // becomes the oldest one kept.
    const json kept = Run(R"({"cmd": "received", "device": "A"})")["devices"][0];
    EXPECT_EQ(kept["heard"].size(), kHeardLimit);
    EXPECT_EQ(kept["forgotten"], 10);
    EXPECT_EQ(kept["heard"][0]["command"], "n10 -act list");
}

}  // namespace
}  // namespace camsim
