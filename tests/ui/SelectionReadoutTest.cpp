/*
 * Checks how the panel for a selected device is filled from its discovery record and up to three
 * text queries. FakeDevice stands in for the connection: it logs each sentence and answers from a
 * map. ReadSelection gathers the results, and SelectionTexts and SelectionChecks turn them into
 * control ids with values. The first query decides whether the others are sent at all.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "lorvex/ui/SelectionReadout.h"

namespace ui {
namespace {

struct FakeDevice {
    std::map<std::string, std::string> replies;
    std::vector<std::string> asked;
    // The returned function holds a pointer to this object, so the device must stay alive and in
    // place while the query is used.
    command::ConfigQuery Query() {
        return [this](const std::string& sentence) -> std::optional<std::string> {
            // Logged before the lookup, so sentences that get no reply count as asked.
            asked.push_back(sentence);
            const auto it = replies.find(sentence);
            if (it == replies.end()) return std::nullopt;
            return it->second;
        };
    }
};

// Only the solution varies between tests. The ports have no counterpart in the scripted replies,
// so they can reach the panel only from here.
discovery::DeviceInfo Record(const char* solution) {
    discovery::DeviceInfo r;
    r.ID = "CAM1";
    r.Address = "192.168.77.131";
    r.Solution = solution;
    r.RtspPort = "554";
    r.WebPort = "8080";
    return r;
}

// A reply is a success marker followed by key=value pairs, each ended by a semicolon. The name
// with non-ASCII letters has to come through unchanged.
const std::map<std::string, std::string> kAnswers = {
    {"ethcfg -act list",
     "[Success]ethip=192.168.77.131;ethmask=255.255.255.0;ethgw=192.168.77.1;ethdhcp=0;"},
    {"osdcfg -act list", "[Success]timeen=1;bpsen=0;nameen=1;name=北门 Kapı;"},
    {"version -act list", "[Success]devname=Gate;devtype=IPC-B;"},
};

TEST(SelectionReadout, FillsThePanelFromThreeQueries) {
    FakeDevice device{kAnswers, {}};
    const SelectionReadout r = ReadSelection(Record("nxp"), device.Query());
    EXPECT_EQ(device.asked, (std::vector<std::string>{"ethcfg -act list", "osdcfg -act list",
                                                      "version -act list"}));
    EXPECT_EQ(SelectionTexts(r), (std::vector<ControlText>{{1128, "192.168.77.131"},
                                                           {1129, "255.255.255.0"},
                                                           {1130, "192.168.77.1"},
                                                           {1132, "554"},
                                                           {1133, "8080"},
                                                           {1149, "北门 Kapı"},
                                                           {1142, "IPC-B"},
                                                           {1144, "Gate"}}));
    // The one cleared box, 1139, follows bpsen=0 in the reply.
    EXPECT_EQ(SelectionChecks(r),
              (std::vector<ControlCheck>{{1139, false}, {1140, true}, {1138, true}}));
    // Whether the bit rate switch can be used is separate from whether it is ticked: it is enabled
    // here although the device reports bpsen=0.
    EXPECT_TRUE(r.bps_enabled);
}

TEST(SelectionReadout, StopsWithoutAnAddressAndSkipsWhatFailed) {
    struct Case {
        const char* dropped;       // the sentence that gets no reply
        const char* unsuccessful;  // the sentence whose reply lacks the marker
        std::vector<std::string> asked;
        bool network, osd, identity;
    };
    // Each case sets exactly one of the two sentences. Losing the address reply ends the readout
    // after one query, while losing a later one leaves just its own part empty.
    const std::vector<Case> cases = {
        {"ethcfg -act list", nullptr, {"ethcfg -act list"}, false, false, false},
        {nullptr, "ethcfg -act list", {"ethcfg -act list"}, false, false, false},
        {"osdcfg -act list",
         nullptr,
         {"ethcfg -act list", "osdcfg -act list", "version -act list"},
         true,
         false,
         true},
        {nullptr,
         "version -act list",
         {"ethcfg -act list", "osdcfg -act list", "version -act list"},
         true,
         true,
         false},
    };
    for (const auto& c : cases) {
        // A new device for each case, because the replies are edited and the log grows.
        FakeDevice device{kAnswers, {}};
        if (c.dropped != nullptr) device.replies.erase(c.dropped);
        // The failed reply still holds a well-formed address, so a readout that ignored the marker
        // would fill in the network part and be caught.
        if (c.unsuccessful != nullptr) device.replies[c.unsuccessful] = "[Failed]ethip=1.2.3.4;";
        const SelectionReadout r = ReadSelection(Record("hisi"), device.Query());
        const char* which = c.dropped != nullptr ? c.dropped : c.unsuccessful;
        EXPECT_EQ(device.asked, c.asked) << which;
        EXPECT_EQ(r.network.has_value(), c.network) << which;
        EXPECT_EQ(r.osd.has_value(), c.osd) << which;
        EXPECT_EQ(r.identity.has_value(), c.identity) << which;
        // The check boxes come from the display reply alone, so without it there are none to set.
        EXPECT_EQ(SelectionChecks(r).empty(), !c.osd) << which;
    }
}

TEST(SelectionReadout, BitRateSwitchIsOffForGrainAndAnyka) {
    for (const auto& [solution, enabled] : std::vector<std::pair<const char*, bool>>{
             {"grain", false}, {"anyka", false}, {"nxp", true}, {"mstar", true}, {"", true}}) {
        // With an empty map even the address query fails, so the flag must be set regardless of
        // how far the readout gets. An empty solution leaves the switch on.
        FakeDevice device;  // nothing answers: the switch is decided by the record alone
        EXPECT_EQ(ReadSelection(Record(solution), device.Query()).bps_enabled, enabled) << solution;
    }
}

}  // namespace
}  // namespace ui
