// The client's discovery, command channel and liveness poll against camsim on the test LAN:
// what crosses the wire (read from camsim's log) and what lands in the device table.

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/platform/Clock.h"
#include "common/platform/EventLoop.h"
#include "lorvex/command/Broadcaster.h"
#include "lorvex/command/Catalogue.h"
#include "lorvex/command/QueryMultiplexer.h"
#include "lorvex/discovery/DeviceSearch.h"
#include "lorvex/discovery/DeviceTable.h"
#include "lorvex/discovery/Liveness.h"
#include "lorvex/i18n/MessageTable.h"
#include "tests/discovery/FakeListView.h"
#include "tests/net/support/Camsim.h"

namespace {

using nlohmann::json;

// "%02X-%02X-%02X-%02X-%02X-%02X", or empty when the MAC could not be read.
bool IsMacText(const std::string& text) {
    if (text.empty()) return true;
    if (text.size() != 17) return false;
    // Six pairs of digits and five dashes make 17 characters, so the dashes fall at indices 2, 5,
    // 8, 11 and 14, where i % 3 is 2. Lowercase hex digits are refused.
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool ok = i % 3 == 2 ? c == '-' : ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'));
        if (!ok) return false;
    }
    return true;
}
using testsupport::CamsimControl;
using testsupport::CamsimReceived;

// Joins a real search to a real table with a fake view, so a test can check both the wire and the
// rows. Replies reach the table through the callback given to search, and tests run the loop to
// let them arrive before they look at rows.
class DiscoveryNet : public ::testing::Test {
protected:
    // At this point interfaces is still as default-constructed; SetUp fills it through InitLocalIP
    // before a test body starts.
    DiscoveryNet()
        : table(view, platform::SystemClock(),
                [](uint32_t id) { return i18n::Messages().GetMessage(id, 0); }),
          search(interfaces, loop, platform::SystemClock(), [this](const std::string& text) {
              discovery::OnSearchReply(table, text, platform::SystemClock().TickMs());
          }) {}

    // A failed ASSERT here also keeps the test body from running, so no test goes on without the
    // test LAN, the local addresses or a camsim that answers.
    void SetUp() override {
        ASSERT_EQ(testsupport::Env("LORVEX_TESTLAN"), "1") << "run me through tests/net/testlan";
        ASSERT_TRUE(discovery::InitLocalIP(interfaces));
        // Some tests end with faults still set, such as A-10 left with a 700 ms delay, and camsim
        // keeps them between tests. The faults are cleared once without a device and once for all
        // devices before the next test relies on normal answers.
        ASSERT_TRUE(CamsimControl({{"cmd", "faults"}, {"clear", true}}).value("ok", false));
        ASSERT_TRUE(CamsimControl({{"cmd", "faults"}, {"clear", true}, {"device", "*"}})
                        .value("ok", false));
        // gtest builds a new fixture object for each test, so the count is static and goes on from
        // one to the next: "test-1", then "test-2". The same text goes into camsim's log, where
        // Received looks for it as the start of this test's lines.
        mark = "test-" + std::to_string(++marks);
        CamsimControl({{"cmd", "mark"}, {"text", mark}});
    }

    // Keeps the row order, so a comparison with the result checks the sorting as well as the set
    // of devices.
    std::vector<std::string> Ids() const {
        std::vector<std::string> ids;
        for (int i = 0; i < table.RowCount(); ++i) ids.push_back(table.Row(i)->ID);
        return ids;
    }
    // Gives null when no row has the ID. The pointer comes from the table's own row, so look the
    // device up again after the table has changed instead of keeping it.
    const discovery::DeviceInfo* Find(const std::string& id) const {
        for (int i = 0; i < table.RowCount(); ++i)
            if (table.Row(i)->ID == id) return table.Row(i);
        return nullptr;
    }
    // The datagrams camsim received since this test's mark, once at least `expected` are in
    // its log (which it writes a moment after answering), and a little longer for extras.
    std::vector<json> ReceivedSinceMark(const json& match, size_t expected = 1) const {
        // Polls for up to 100 rounds of 20 ms, about two seconds plus the time to read the log.
        // With `expected` 0 the condition fails at once and only the fixed 100 ms below remains.
        // Running out of rounds is not an error here: the caller gets what there is and must check
        // the size.
        for (int i = 0; i < 100 && Received(match).size() < expected; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return Received(match);
    }
    // Walks the log from its start and keeps nothing until it meets the line with this test's
    // mark. From there it takes incoming lines that hold each key of `match` with an equal value;
    // other keys in the line don't matter. Results stay in log order, which tests use to tell a
    // first datagram from a second.
    std::vector<json> Received(const json& match) const {
        std::vector<json> all = testsupport::CamsimLog();
        std::vector<json> found;
        bool after = false;
        for (auto& line : all) {
            if (line.value("dir", "") == "mark" && line.value("text", "") == mark) after = true;
            if (!after || line.value("dir", "") != "in") continue;
            bool ok = true;
            for (const auto& [key, value] : match.items())
                if (!line.contains(key) || line[key] != value) ok = false;
            if (ok) found.push_back(std::move(line));
        }
        return found;
    }

    // Declaration order is construction order: table needs view, and search is given interfaces
    // and loop and calls back into table. Destruction runs the other way, so search goes before
    // the objects it uses.
    discovery::LocalIpList interfaces;
    platform::EventLoop loop;
    testsupport::FakeListView view;
    discovery::CDeviceTable table;
    discovery::CDeviceSearch search;
    std::string mark;
    static inline int marks = 0;
};

TEST_F(DiscoveryNet, MixedFleetOnTwoInterfacesIsListedOnceInAddressOrder) {
    ASSERT_EQ(search.StartSearchReceiver(), 1);
    loop.Run(1'500);
    EXPECT_EQ(Ids(),
              (std::vector<std::string>{"B-1", "B-2", "A-100", "A-9", "A-10", "WIFI", "DUAL"}));
    EXPECT_EQ(
        view.Column(discovery::kColIp),
        (std::vector<std::string>{"10.77.0.201", "10.77.0.202", "192.168.77.200", "192.168.77.209",
                                  "192.168.77.210", "192.168.77.240", "192.168.77.241"}));
    const auto* wifi = Find("WIFI");
    ASSERT_NE(wifi, nullptr);
    EXPECT_EQ(wifi->WifiIP, "192.168.77.240")
        << "a Wi-Fi-only device is listed under its Wi-Fi address";
    // Rows count from 0, so row 5 is the sixth entry of the lists above, WIFI.
    EXPECT_EQ(view.Cell(5, discovery::kColWifiIp), "192.168.77.240");
    EXPECT_EQ(Find("DUAL")->WifiIP, "10.77.0.241");
    EXPECT_EQ(Find("A-100")->Name, "Kapı 北门");
    EXPECT_EQ(view.device_count, 7);
}

// The first replies are listed while the first cycle still pauses between its multicast
// probes: the pause is held on a virtual clock that never moves until the end.
TEST_F(DiscoveryNet, RepliesAreReadWhileTheFirstProbesPause) {
    platform::VirtualClock paused(0, 0, platform::VirtualClock::SleepMode::kBlockUntilAdvanced);
    // A second search object that feeds the same table; the fixture's own search is not started in
    // this test, so the rows come from this one alone.
    discovery::CDeviceSearch held(
        interfaces, loop, paused,
        discovery::CDeviceSearch::ReplyBatchHandler([this](std::span<const std::string> texts) {
            discovery::OnSearchReplies(table, texts, platform::SystemClock().TickMs());
            // Ends the run as soon as the seventh device is listed, so the 3 s given to loop.Run
            // below are a limit for the failing case and not the usual duration.
            if (table.RowCount() == 7) loop.Quit();
        }));
    ASSERT_EQ(held.StartSearchReceiver(), 1);
    // Waits in real time, up to about 2 s, until the search cycle sleeps on the virtual clock.
    // Running the loop before that would not prove that replies are read during the pause.
    for (int i = 0; i < 2'000 && paused.Sleepers() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(paused.Sleepers(), 1) << "the first cycle pauses after its first multicast probe";
    loop.Run(3'000);
    EXPECT_EQ(paused.Sleepers(), 1) << "and is still held there";
    EXPECT_EQ(table.RowCount(), 7) << "every device's reply was read meanwhile";
    // Release comes before stop: the cycle sleeps on a clock that nothing else advances, so a stop
    // that waits for the cycle to end would hang. The second multicast probe checked below goes
    // out only after this release.
    paused.ReleaseAll();
    held.StopSearchReceiver();
    const auto multicast =
        ReceivedSinceMark({{"kind", "search"}, {"to", "230.230.230.230:8002"}}, 2);
    EXPECT_EQ(multicast.size(), 2u) << "the cycle ends with both multicast probes";
}

// The two probes are sent directly, without starting the receiver, so that exactly one of each
// kind per interface is in the log.
TEST_F(DiscoveryNet, ProbesAreByteExactOnEveryInterface) {
    search.DetectIPCameraBroadCast();
    search.DetectIPCameraMultiCast();
    loop.Run(300);
    for (const char* pc : {"192.168.77.5", "10.77.0.7"}) {
        const auto broadcast = ReceivedSinceMark({{"kind", "search"},
                                                  {"to", "255.255.255.255:8002"},
                                                  {"from", std::string(pc) + ":8002"}});
        ASSERT_EQ(broadcast.size(), 1u) << pc << ": one broadcast probe, bound to port 8002";
        const std::string b = broadcast[0]["payload"];
        const std::string b_head =
            std::string("SEARCH * KVT/1.0 nLOCALIP=") + pc + "#LOCALPORT=2010#LOCALMAC=";
        ASSERT_EQ(b.substr(0, b_head.size()), b_head);
        // Cuts out what stands between the fixed head and the closing '#', hence the minus 1. With
        // an unreadable MAC the text ends in "LOCALMAC=#", the cut is empty and IsMacText accepts
        // it.
        EXPECT_TRUE(IsMacText(b.substr(b_head.size(), b.size() - b_head.size() - 1))) << b;
        EXPECT_EQ(b.back(), '#');
        EXPECT_EQ(broadcast[0]["len"], b.size()) << "no NUL, no line break";

        auto multicast = ReceivedSinceMark({{"kind", "search"}, {"to", "230.230.230.230:8002"}}, 2);
        std::erase_if(multicast, [&](const json& l) {
            return l["payload"].get<std::string>().find(std::string("LOCALIP=") + pc + "#") ==
                   std::string::npos;
        });
        ASSERT_EQ(multicast.size(), 1u) << pc;
        const std::string m = multicast[0]["payload"];
        // The part from "#LOCALPORT" on is taken from the datagram itself, so this line pins down
        // the text before it. The length check that follows ties the whole to the broadcast probe,
        // which is one character longer.
        EXPECT_EQ(m,
                  std::string("SEARCH * KVT/1.0 LOCALIP=") + pc + m.substr(m.find("#LOCALPORT")));
        EXPECT_EQ(m.size() + 1, b.size()) << "the two probes differ by the one letter n";
        EXPECT_EQ(multicast[0]["if"], std::string(pc).starts_with("192") ? "cam0" : "cam1")
            << "each multicast probe leaves through its own interface";
    }
}

// A-9 answers within the first wait, so no copy to the multicast group may follow the broadcast.
// The source address shows which interface was chosen for the device's subnet.
TEST_F(DiscoveryNet, QueryGoesOutOnceBoundToTheDeviceSubnetAndReadsTheReply) {
    command::Broadcaster broadcaster(command::kGroupAddress, command::kCommandPort, interfaces);
    std::string reply;
    ASSERT_TRUE(broadcaster.QueryCommand("A-9", "192.168.77.209", "ethcfg -act list", reply));
    EXPECT_NE(reply.find("[Success]"), std::string::npos);
    EXPECT_NE(reply.find("ethip=192.168.77.209;"), std::string::npos);
    const auto sent = ReceivedSinceMark({{"kind", "command"}, {"id", "A-9"}});
    ASSERT_EQ(sent.size(), 1u) << "a device that answers in time gets exactly one datagram";
    EXPECT_EQ(sent[0]["payload"], "RZMMETHOD * KVT/1.0\r\nID=A-9#RzmCmd=ethcfg -act list#");
    EXPECT_EQ(sent[0]["to"], "255.255.255.255:8002");
    const std::string from = sent[0]["from"];
    // rfind with position 0 can only match at the start, so this is a prefix test; the port after
    // the colon differs from run to run and is checked as a range below.
    ASSERT_EQ(from.rfind("192.168.77.5:", 0), 0u) << from;
    const int port = std::stoi(from.substr(from.find(':') + 1));
    EXPECT_GE(port, 30'000);
    EXPECT_LE(port, 62'767);

    // An address outside every local subnet still works: the socket stays unbound and the
    // datagram leaves by the default route, on whose segment A-10 sits.
    ASSERT_TRUE(broadcaster.QueryCommand("A-10", "172.16.0.1", "version -act list", reply));
    EXPECT_NE(reply.find("[Success]"), std::string::npos);
}

// Query sockets are kept for the next query only when no late answer can follow; queries at
// the same time never share a port, and each gets its own device's reply.
TEST_F(DiscoveryNet, QueriesReuseSocketsOnlyWhereNoLateReplyCanFollow) {
    command::Broadcaster broadcaster(command::kGroupAddress, command::kCommandPort, interfaces);
    // The log gives "address:port"; the part after the colon is enough to recognise a socket,
    // since the queries compared go out from the same address.
    const auto source_port = [](const json& line) {
        const std::string from = line["from"];
        return from.substr(from.find(':') + 1);
    };
    std::string reply;
    // Both queries use the same broadcaster, because a kept socket belongs to the object and a new
    // one would have nothing to reuse.
    ASSERT_TRUE(broadcaster.QueryCommand("A-9", "192.168.77.209", "ethcfg -act list", reply));
    ASSERT_TRUE(broadcaster.QueryCommand("A-9", "192.168.77.209", "ethcfg -act list", reply));
    auto sent = ReceivedSinceMark({{"kind", "command"}, {"id", "A-9"}}, 2);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(source_port(sent[0]), source_port(sent[1]))
        << "an answered query's socket serves again";

    // A slow device answers the broadcast copy late, after the query took its reply to the
    // group copy: that socket must not serve the next query, which would take the late one.
    ASSERT_TRUE(
        CamsimControl({{"cmd", "slow"}, {"device", "A-10"}, {"delay_ms", 300}}).value("ok", false));
    // The delays make the late reply fall into the next query. A-10 gets copies at 0 and 200 ms
    // and answers them at about 300 and 500 ms; the first answer ends its query. A-9's query then
    // starts at about 300 ms and has its own answer only at about 680 ms, so A-10's second answer
    // arrives while A-9's query waits. On a shared socket it would be taken as A-9's.
    ASSERT_TRUE(
        CamsimControl({{"cmd", "slow"}, {"device", "A-9"}, {"delay_ms", 380}}).value("ok", false));
    ASSERT_TRUE(broadcaster.QueryCommand("A-10", "192.168.77.210", "ethcfg -act list", reply));
    EXPECT_NE(reply.find("ethip=192.168.77.210;"), std::string::npos) << reply;
    ASSERT_TRUE(broadcaster.QueryCommand("A-9", "192.168.77.209", "ethcfg -act list", reply));
    EXPECT_NE(reply.find("ethip=192.168.77.209;"), std::string::npos) << reply;
    // Delays go back to 0 so that the parallel rounds below run against devices that answer
    // promptly.
    ASSERT_TRUE(
        CamsimControl({{"cmd", "slow"}, {"device", "A-10"}, {"delay_ms", 0}}).value("ok", false));
    ASSERT_TRUE(
        CamsimControl({{"cmd", "slow"}, {"device", "A-9"}, {"delay_ms", 0}}).value("ok", false));

    // Many at once: every reply is its own device's.
    const std::vector<std::pair<std::string, std::string>> devices = {
        {"A-9", "192.168.77.209"},  {"A-10", "192.168.77.210"}, {"A-100", "192.168.77.200"},
        {"DUAL", "192.168.77.241"}, {"B-1", "10.77.0.201"},     {"B-2", "10.77.0.202"}};
    for (int round = 0; round < 5; ++round) {
        // Sized before the threads start: each thread writes only its own element and the vector
        // never grows, so no lock is needed. The strings are read after the joins.
        std::vector<std::string> replies(devices.size());
        std::vector<std::thread> threads;
        // The index is captured by value because the loop changes it while earlier threads still
        // run. A query that fails shows up below as a reply without the expected address.
        for (size_t i = 0; i < devices.size(); ++i)
            threads.emplace_back([&, i] {
                command::Broadcaster own(command::kGroupAddress, command::kCommandPort, interfaces);
                own.QueryCommand(devices[i].first, devices[i].second, "ethcfg -act list",
                                 replies[i]);
            });
        for (auto& t : threads) t.join();
        for (size_t i = 0; i < devices.size(); ++i)
            EXPECT_NE(replies[i].find("ethip=" + devices[i].second + ";"), std::string::npos)
                << devices[i].first << ": " << replies[i];
    }
}

// Queries side by side on one thread go out as QueryCommand sends them: one datagram to a
// device that answers in time, from its subnet's interface and a query port of its own; a
// group copy after 200 ms of silence; a late reply never lands on a later query.
TEST_F(DiscoveryNet, MultiplexedQueriesLeaveAsSingleQueriesDoAndGetTheirOwnReplies) {
    command::CQueryMultiplexer queries(interfaces, 8);
    // B-2 never answers and A-10 answers after 300 ms, which is past the 200 ms before the group
    // copy. Together with the prompt devices this covers one copy, two copies with a reply, and
    // two copies without.
    ASSERT_TRUE(CamsimControl({{"cmd", "silence"}, {"device", "B-2"}, {"what", "command"}})
                    .value("ok", false));
    ASSERT_TRUE(
        CamsimControl({{"cmd", "slow"}, {"device", "A-10"}, {"delay_ms", 300}}).value("ok", false));
    // One query and what must come of it. The position in `cases` serves as the query's tag, and
    // sent_to lists the destinations in sending order.
    struct Case {
        const char* id;
        const char* address;
        bool answered;
        const char* reply_holds;
        std::vector<std::string> sent_to;
        const char* from;  // the source address, or "" when unbound
    };
    // A-100 is asked under an address outside both subnets, so its socket stays unbound and no
    // source address is expected. Its reply still holds the real address, 192.168.77.200.
    const std::vector<Case> cases = {
        {"A-9",
         "192.168.77.209",
         true,
         "ethip=192.168.77.209;",
         {"255.255.255.255:8002"},
         "192.168.77.5"},
        {"B-1", "10.77.0.201", true, "ethip=10.77.0.201;", {"255.255.255.255:8002"}, "10.77.0.7"},
        {"A-100", "172.16.0.1", true, "ethip=192.168.77.200;", {"255.255.255.255:8002"}, ""},
        {"B-2",
         "10.77.0.202",
         false,
         "",
         {"255.255.255.255:8002", "230.230.230.230:8002"},
         "10.77.0.7"},
        // Its answer to the broadcast comes in the second wait, after the group copy.
        {"A-10",
         "192.168.77.210",
         true,
         "ethip=192.168.77.210;",
         {"255.255.255.255:8002", "230.230.230.230:8002"},
         "192.168.77.5"},
    };
    // Starts all queries before the first Wait, then collects until each has finished. `done` must
    // be empty on entry, since its size decides when to stop. The ASSERT leaves only this lambda,
    // and it keeps a Wait that brings nothing from looping forever.
    const auto run = [&](std::vector<discovery::ILivenessQueries::Finished>& done) {
        for (size_t i = 0; i < cases.size(); ++i)
            queries.Begin(i, cases[i].id, cases[i].address, "ethcfg -act list");
        while (done.size() < cases.size()) {
            const size_t before = done.size();
            queries.Wait(done);
            ASSERT_GT(done.size(), before) << "Wait returned with queries in flight";
        }
    };
    std::vector<discovery::ILivenessQueries::Finished> done;
    const auto started = std::chrono::steady_clock::now();
    run(done);
    // One after the other, A-10's 300 ms would add to B-2's two full waits. Side by side the total
    // is about that of the slowest query.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(700))
        << "the waits run side by side";
    std::map<std::string, std::string> port_of;
    for (const auto& f : done) {
        // Queries finish in their own order, so the tag and not the position in `done` leads back
        // to the case.
        const Case& c = cases[f.tag];
        EXPECT_EQ(f.answered, c.answered) << c.id;
        if (c.answered) {
            EXPECT_NE(f.reply.find(c.reply_holds), std::string::npos) << c.id << f.reply;
        }
        const auto sent = ReceivedSinceMark({{"kind", "command"}, {"id", c.id}}, c.sent_to.size());
        ASSERT_EQ(sent.size(), c.sent_to.size()) << c.id;
        for (size_t k = 0; k < sent.size(); ++k) {
            EXPECT_EQ(sent[k]["to"], c.sent_to[k]) << c.id;
            EXPECT_EQ(sent[k]["payload"], std::string("RZMMETHOD * KVT/1.0\r\nID=") + c.id +
                                              "#RzmCmd=ethcfg -act list#");
            EXPECT_EQ(sent[k]["from"], sent[0]["from"]) << c.id << ": both copies from one socket";
        }
        const std::string from = sent[0]["from"];
        // An empty `from` marks the unbound query, whose source address and port are left
        // unchecked here.
        if (*c.from != 0) {
            ASSERT_EQ(from.rfind(std::string(c.from) + ":", 0), 0u) << c.id << " " << from;
            const int port = std::stoi(from.substr(from.find(':') + 1));
            EXPECT_GE(port, 30'000);
            EXPECT_LE(port, 62'767);
        }
        // emplace refuses a key that is already there, so a second query from the same address and
        // port fails the check, and the message can still name the first user.
        EXPECT_TRUE(port_of.emplace(from, c.id).second)
            << c.id << " and " << port_of[from] << " share " << from;
    }

    // Again, while A-10's late answer to its group copy may still be on its way: every reply
    // is its own device's, and the sockets of the answered queries serve again.
    ASSERT_TRUE(
        CamsimControl({{"cmd", "slow"}, {"device", "A-10"}, {"delay_ms", 0}}).value("ok", false));
    // Taken after the first round, so that the end of the test can show that the second round with
    // the same queries opened no more.
    const size_t open = queries.OpenSockets();
    // A new mark makes the log checks start at the second round; without it A-9's datagram from
    // the first would be counted too. Marks are compared as whole strings, so the old line no
    // longer matches. B-2 is still silent and takes its two waits again.
    CamsimControl({{"cmd", "mark"}, {"text", mark + "-again"}});
    mark += "-again";
    done.clear();
    run(done);
    for (const auto& f : done) {
        const Case& c = cases[f.tag];
        if (c.answered) {
            EXPECT_NE(f.reply.find(c.reply_holds), std::string::npos) << c.id << f.reply;
        }
    }
    const auto again = ReceivedSinceMark({{"kind", "command"}, {"id", "A-9"}});
    ASSERT_EQ(again.size(), 1u);
    // port_of holds the sources of the first round, so a hit means that A-9's query went out from
    // a socket opened then, whichever query had used it.
    EXPECT_EQ(port_of.count(again[0]["from"]), 1u) << "an answered query's socket serves again";
    EXPECT_LE(queries.OpenSockets(), open) << "no socket more than the queries at once need";
}

// SendCommand waits for no reply, so success is proved at the other end: the datagram in camsim's
// log and the setting it changed in the simulated device.
TEST_F(DiscoveryNet, SendCommandIsOneBroadcastDatagram) {
    command::Broadcaster broadcaster(command::kGroupAddress, command::kCommandPort, interfaces);
    ASSERT_TRUE(broadcaster.SendCommand("B-2", command::EthcfgSetDhcp(1), "10.77.0.202"));
    loop.Run(300);
    const auto sent = ReceivedSinceMark({{"kind", "command"}, {"id", "B-2"}});
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["payload"],
              "RZMMETHOD * KVT/1.0\r\nID=B-2#RzmCmd=ethcfg -act set -ethdhcp 1#");
    EXPECT_EQ(sent[0]["from"].get<std::string>().rfind("10.77.0.7:", 0), 0u)
        << "a command leaves from the interface in the device's subnet";
    const json state = CamsimControl({{"cmd", "get"}, {"device", "B-2"}});
    EXPECT_EQ(state.at("devices").at(0).at("settings").at("ethcfg").at("ethdhcp"), 1)
        << state.dump(1);
}

// With a 300 ms delay the first wait ends empty at 200 ms, the group copy goes out, and the answer
// to the broadcast arrives about 100 ms into the second wait.
TEST_F(DiscoveryNet, SlowReplyIsTakenInTheSecondWaitAfterTheGroupCopy) {
    command::Broadcaster broadcaster(command::kGroupAddress, command::kCommandPort, interfaces);
    ASSERT_TRUE(
        CamsimControl({{"cmd", "slow"}, {"device", "A-10"}, {"delay_ms", 300}}).value("ok", false));
    std::string reply;
    EXPECT_TRUE(broadcaster.QueryCommand("A-10", "192.168.77.210", "version -act list", reply));
    const auto sent = ReceivedSinceMark({{"kind", "command"}, {"id", "A-10"}}, 2);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0]["to"], "255.255.255.255:8002");
    EXPECT_EQ(sent[1]["to"], "230.230.230.230:8002");
    EXPECT_EQ(sent[1]["payload"], sent[0]["payload"]);

    // At 700 ms the answer comes after both waits, so the query fails. The caller's string must
    // then keep its old content, which the "untouched" value shows.
    ASSERT_TRUE(
        CamsimControl({{"cmd", "slow"}, {"device", "A-10"}, {"delay_ms", 700}}).value("ok", false));
    reply = "untouched";
    EXPECT_FALSE(broadcaster.QueryCommand("A-10", "192.168.77.210", "version -act list", reply));
    EXPECT_EQ(reply, "untouched");
}

// Checks both sides of the limit: 2049 bytes are dropped and leave the caller's string alone,
// while 2048 bytes are accepted in full.
TEST_F(DiscoveryNet, ReplyLongerThan2048BytesCountsAsNoReply) {
    command::Broadcaster broadcaster(command::kGroupAddress, command::kCommandPort, interfaces);
    ASSERT_TRUE(CamsimControl(
                    {{"cmd", "garbage"}, {"device", "B-1"}, {"mode", "oversized"}, {"size", 2049}})
                    .value("ok", false));
    std::string reply = "untouched";
    EXPECT_FALSE(broadcaster.QueryCommand("B-1", "10.77.0.201", "version -act list", reply));
    EXPECT_EQ(reply, "untouched");
    ASSERT_TRUE(CamsimControl(
                    {{"cmd", "garbage"}, {"device", "B-1"}, {"mode", "oversized"}, {"size", 2048}})
                    .value("ok", false));
    EXPECT_TRUE(broadcaster.QueryCommand("B-1", "10.77.0.201", "version -act list", reply));
    EXPECT_EQ(reply.size(), 2048u);
}

// The kernel refuses a datagram over 65 507 bytes (EMSGSIZE): a send failure, nothing goes
// out, and the caller is not told that the device is silent.
TEST_F(DiscoveryNet, CommandOverTheDatagramLimitIsASendFailureNotNoReply) {
    command::Broadcaster broadcaster(command::kGroupAddress, command::kCommandPort, interfaces);
    // 18 characters of command and 70 000 of filler make 70 018 bytes before the envelope, well
    // over the limit.
    const std::string too_long = "version -act list " + std::string(70'000, 'x');
    std::string reply = "untouched";
    EXPECT_FALSE(broadcaster.QueryCommand("A-9", "192.168.77.209", too_long, reply));
    EXPECT_EQ(broadcaster.LastStatus(), command::ChannelStatus::kSendFailed);
    EXPECT_EQ(broadcaster.LastSendError(), EMSGSIZE);
    EXPECT_EQ(reply, "untouched");
    // SendCommand takes the command before the address, the reverse of QueryCommand; all three are
    // text, so a swap would compile.
    EXPECT_FALSE(broadcaster.SendCommand("A-9", too_long, "192.168.77.209"));
    EXPECT_EQ(broadcaster.LastStatus(), command::ChannelStatus::kSendFailed);
    loop.Run(100);
    // An expected count of 0 skips the polling, since there is nothing to wait for; the fixed
    // pause still gives an unwanted datagram time to show up.
    EXPECT_TRUE(ReceivedSinceMark({{"kind", "command"}, {"id", "A-9"}}, 0).empty());

    // The counterpart on the same broadcaster: this datagram is sent, but no device has the ID.
    // The status must change from the earlier send failure to no reply.
    EXPECT_FALSE(broadcaster.QueryCommand("NOSUCH", "192.168.77.209", "version -act list", reply));
    EXPECT_EQ(broadcaster.LastStatus(), command::ChannelStatus::kNoReply);
}

TEST_F(DiscoveryNet, StrayDatagramsOnTheReplyPortDoNotStopDiscovery) {
    ASSERT_EQ(search.StartSearchReceiver(), 1);
    loop.Run(800);
    ASSERT_EQ(table.RowCount(), 7);
    // Emptied so that the seven rows expected at the end can only come from replies read after the
    // first search.
    table.Clear();
    for (const char* kind : {"empty", "oversized"})
        ASSERT_TRUE(CamsimControl({{"cmd", "inject"}, {"to", "192.168.77.5:2010"}, {"kind", kind}})
                        .value("ok", false));
    loop.Run(200);
    search.SearchDevices();
    loop.Run(800);
    EXPECT_EQ(table.RowCount(), 7) << "the receive loop still runs after the stray datagrams";
    // One empty and one oversized datagram were injected, and each must be counted as dropped.
    EXPECT_EQ(search.DroppedDatagrams(), 2u);
}

// Runs the same scenario for both ways of querying, so that a device leaves after the same number
// of missed passes in each.
TEST_F(DiscoveryNet, DeviceThatStopsAnsweringLeavesThroughLiveness) {
    ASSERT_EQ(search.StartSearchReceiver(), 1);
    loop.Run(800);
    // The window's poll, whose queries wait side by side on its thread, and one whose
    // queries each block a thread.
    for (const bool side_by_side : {true, false}) {
        SCOPED_TRACE(side_by_side ? "side by side" : "blocking");
        // The first round removes A-9, so the second has to search again to get it back before the
        // poll can lose it anew.
        if (table.RowCount() != 7) {
            search.SearchDevices();
            loop.Run(800);
        }
        ASSERT_EQ(table.RowCount(), 7);
        const auto visible = [] { return true; };
        auto poller = side_by_side
                          ? std::make_unique<discovery::CLivenessPoller>(
                                table, loop, platform::SystemClock(),
                                std::make_unique<command::CQueryMultiplexer>(interfaces), visible)
                          : std::make_unique<discovery::CLivenessPoller>(
                                table, loop, platform::SystemClock(),
                                command::MakeQueryFunction(interfaces), visible);
        ASSERT_TRUE(CamsimControl({{"cmd", "silence"}, {"device", "A-9"}, {"what", "command"}})
                        .value("ok", false));
        // Clears what the view logged while devices were being listed, so the comparison below
        // sees only what the polling caused.
        view.log.clear();
        // Passes are driven by hand, and RunPending handles what each one queued on the loop. A-9
        // must survive three missed passes and go on the fourth; the comparison demands both, as
        // it fails when the device leaves early and when it stays.
        for (int pass = 1; pass <= 4; ++pass) {
            poller->PollDeviceLiveness();
            loop.RunPending();
            EXPECT_EQ(Find("A-9") == nullptr, pass == 4) << "pass " << pass;
        }
        EXPECT_EQ(table.RowCount(), 6);
        EXPECT_EQ(view.log, (std::vector<std::string>{"192.168.77.209 Offline"}));
        // Every other device answered every pass on its address.
        EXPECT_EQ(Find("DUAL")->Address, "192.168.77.241");
        EXPECT_EQ(Find("WIFI")->MissedPolls, 0);
        // Cleared inside the loop, because A-9 must answer again before the next round starts.
        ASSERT_TRUE(CamsimControl({{"cmd", "faults"}, {"clear", true}, {"device", "*"}})
                        .value("ok", false));
    }
}

}  // namespace
