#include <gtest/gtest.h>

#include <array>

#include "common/platform/VirtualUiLoop.h"
#include "lorvex/discovery/DeviceSearch.h"
#include "lorvex/discovery/DeviceTable.h"
#include "lorvex/i18n/MessageTable.h"
#include "tests/discovery/FakeListView.h"

namespace discovery {
namespace {

using testsupport::FakeListView;

DeviceInfo Reply(const std::string& id, const std::string& ip) {
    DeviceInfo r;
    r.ID = id;
    r.IP = ip;
    r.Address = ip;
    return r;
}

class DeviceTableTest : public ::testing::Test {
protected:
    DeviceTableTest()
        : clock(0xFFFF0000u),  // ticks wrap during the longer tests
          table(view, clock, [](uint32_t id) { return i18n::Messages().GetMessage(id, 0); }) {}

    void Add(const std::string& id, const std::string& ip) {
        DeviceInfo r = Reply(id, ip);
        r.LastSeen = clock.TickMs();
        table.UpdateDevice(r);
    }

    platform::VirtualClock clock;
    FakeListView view;
    CDeviceTable table;
};

TEST(CompareIPv4, ComparesNumericallyAndRejectsWhatDoesNotParse) {
    struct Case {
        const char* a;
        const char* b;
        int expected;
    };
    const std::array cases = {
        Case{"192.168.1.10", "192.168.1.9", 1},
        Case{"192.168.1.9", "192.168.1.10", -1},
        Case{"10.0.0.1", "10.0.0.1", 0},
        Case{"10.0.0.1:80", "10.0.0.1", 0},  // what follows the fourth number is ignored
        Case{"300.0.0.1", "10.0.0.1", 1},    // no range is enforced
        Case{"", "10.0.0.1", -1},
        Case{"10.0.0.1", "", -1},
        Case{"10.0.0", "10.0.0.1", -1},
        Case{"10.0.0.1", "abc", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CompareIPv4(c.a, c.b), c.expected) << c.a << " vs " << c.b;
}

TEST_F(DeviceTableTest, NewDevicesGoInNumericAddressOrder) {
    Add("A", "192.168.1.2");
    Add("C", "192.168.1.20");
    Add("B", "192.168.1.10");
    Add("X", "not an address");  // parses as nothing: goes to the top
    EXPECT_EQ(view.Column(kColIp), (std::vector<std::string>{"not an address", "192.168.1.2",
                                                             "192.168.1.10", "192.168.1.20"}));
    EXPECT_EQ(view.log.back(), "Found new device (not an address)");
    EXPECT_EQ(view.device_count, 4);
    EXPECT_EQ(table.DevConfig("B").ConfigDone, 0);
}

TEST_F(DeviceTableTest, ReplyForListedIdUpdatesInPlace) {
    Add("A", "192.168.1.2");
    Add("B", "192.168.1.10");
    view.log.clear();
    table.Row(0)->Upgrading = 1;
    Add("A", "192.168.1.50");  // new address, same ID
    EXPECT_EQ(table.RowCount(), 2);
    EXPECT_EQ(view.Cell(0, kColIp), "192.168.1.50");
    EXPECT_TRUE(view.log.empty()) << "no 'Found new device' for a known ID";
    EXPECT_EQ(table.Row(0)->Upgrading, 1) << "the row keeps its own upgrade state";
}

TEST_F(DeviceTableTest, DiscoveryCopyKeepsLearnedEncoderSizes) {
    Add("A", "192.168.1.2");
    table.DevConfig("A").MainVencSize = 5;
    table.DevConfig("A").SubVencSize = 1;
    table.DevConfig("A").Cpu = "hi3518";
    Add("A", "192.168.1.2");  // search replies carry -1
    EXPECT_EQ(table.DevConfig("A").MainVencSize, 5);
    EXPECT_EQ(table.DevConfig("A").SubVencSize, 1);
    EXPECT_EQ(table.DevConfig("A").Cpu, "hi3518");
}

TEST_F(DeviceTableTest, WritesDiscoveryCellsAndUpperCasesConfig) {
    DeviceInfo r = Reply("A", "192.168.1.2");
    r.Name = "Kap\xC4\xB1 \xFF";  // valid UTF-8 then a stray byte
    r.Config = "abc1";
    r.RtspPort = "554";
    table.UpdateDevice(r);
    EXPECT_EQ(view.Cell(0, kColName), "Kap\xC4\xB1 \xEF\xBF\xBD");
    EXPECT_EQ(view.Cell(0, kColRtsp), "554");
    EXPECT_EQ(table.Row(0)->Config, "ABC1");
}

TEST_F(DeviceTableTest, UpgradeProgressAndEnd) {
    // An nxp device shows its progress and leaves the upgrade at 100.
    DeviceInfo nxp = Reply("N", "10.0.0.2");
    nxp.Solution = "nxp";
    table.UpdateDevice(nxp);
    table.Row(0)->Upgrading = 1;
    nxp.Update = "42";
    table.UpdateDevice(nxp);
    EXPECT_EQ(view.Cell(0, kColStatus), "Progress 42%");
    nxp.Update = "100";
    table.UpdateDevice(nxp);
    EXPECT_EQ(view.Cell(0, kColStatus), "Progress 100%");
    EXPECT_EQ(table.Row(0)->Upgrading, 0);

    // A grain device in the upgrade map ends it when it reports 0.
    const std::string upgrading =
        "Device-ID:G\r\nDevice-IP:10.0.0.3\r\nDevice-Solution:grain\r\n"
        "Device-Update:35\r\n";
    OnSearchReply(table, upgrading, clock.TickMs());
    ASSERT_EQ(table.RowCount(), 2);
    EXPECT_EQ(table.Row(1)->Upgrading, 1);
    EXPECT_EQ(table.Upgrading().count("G"), 1u);
    OnSearchReply(
        table, "Device-ID:G\r\nDevice-IP:10.0.0.3\r\nDevice-Solution:grain\r\nDevice-Update:0\r\n",
        clock.TickMs());
    EXPECT_EQ(table.Row(1)->Upgrading, 0);
    EXPECT_EQ(view.Cell(1, kColStatus), "Succeeded to update.");
    EXPECT_EQ(table.Upgrading().count("G"), 0u);
}

TEST_F(DeviceTableTest, TimeoutSweepFollowsAutoRefreshAndUpgrade) {
    Add("idle", "10.0.0.1");
    Add("upgrading", "10.0.0.2");
    table.Row(1)->Upgrading = 1;

    clock.Advance(100'000);
    table.OnDeviceTimeoutTimer(/*auto_refresh=*/false, 10);
    EXPECT_EQ(table.RowCount(), 2) << "without automatic refresh only upgrades time out";

    // With automatic refresh every 10 s, silence of more than 20 s removes the idle one.
    table.OnDeviceTimeoutTimer(/*auto_refresh=*/true, 10);
    ASSERT_EQ(table.RowCount(), 1);
    EXPECT_EQ(table.Row(0)->ID, "upgrading");
    EXPECT_EQ(view.log.back(), "Device (10.0.0.1) time out");

    clock.Advance(140'000);  // 240 s of silence exactly: not more than
    table.OnDeviceTimeoutTimer(true, 10);
    EXPECT_EQ(table.RowCount(), 1);
    clock.Advance(1);
    table.OnDeviceTimeoutTimer(true, 10);
    EXPECT_EQ(table.RowCount(), 0);
    EXPECT_EQ(view.removed_buttons, (std::vector<std::string>{"idle", "upgrading"}));
}

TEST_F(DeviceTableTest, AutoRefreshLimitIsExclusive) {
    Add("A", "10.0.0.1");
    clock.Advance(20'000);
    table.OnDeviceTimeoutTimer(true, 10);
    EXPECT_EQ(table.RowCount(), 1);
    clock.Advance(1);
    table.OnDeviceTimeoutTimer(true, 10);
    EXPECT_EQ(table.RowCount(), 0);
}

// Timer 103 removes exactly the devices that did not answer since the refresh, however
// fast they answered and however late the timer fires.
TEST_F(DeviceTableTest, RefreshTimeoutKeepsEveryDeviceThatAnswered) {
    platform::VirtualUiLoop loop(clock);
    loop.SetLateness(30);
    constexpr int kTimerRefreshTimeout = 103;
    loop.SetTimerHandler([&](int id) {
        if (id != kTimerRefreshTimeout) return;
        loop.KillTimer(kTimerRefreshTimeout);
        table.OnRefreshTimeout();
    });
    Add("instant", "10.0.0.1");
    Add("early", "10.0.0.2");
    Add("late", "10.0.0.3");
    Add("silent", "10.0.0.4");
    Add("liveness", "10.0.0.5");
    view.log.clear();

    // The refresh: ticks reset, timer armed; one device answers in the same millisecond.
    table.BeginRefresh();
    loop.SetTimer(kTimerRefreshTimeout, 10'000);
    Add("instant", "10.0.0.1");
    loop.AdvanceBy(20);
    Add("early", "10.0.0.2");
    loop.AdvanceBy(9'000);
    Add("late", "10.0.0.3");
    table.ApplyLivenessResult("liveness", false, true);
    loop.AdvanceBy(2'000);

    EXPECT_FALSE(loop.TimerActive(kTimerRefreshTimeout));
    std::vector<std::string> ids;
    for (int i = 0; i < table.RowCount(); ++i) ids.push_back(table.Row(i)->ID);
    EXPECT_EQ(ids, (std::vector<std::string>{"instant", "early", "late", "liveness"}));
    EXPECT_EQ(view.log, (std::vector<std::string>{"Device (10.0.0.4) time out"}));
}

TEST_F(DeviceTableTest, LivenessResultsCountMissesAndPickTheAnsweringAddress) {
    DeviceInfo both = Reply("W", "10.0.0.8");
    both.WifiIP = "10.0.1.8";
    both.NetType = "2";
    table.UpdateDevice(both);
    Add("U", "10.0.0.9");
    table.Row(1)->Upgrading = 1;

    table.ApplyLivenessResult("W", false, true);
    EXPECT_EQ(table.Row(0)->Address, "10.0.1.8");
    table.ApplyLivenessResult("W", true, true);
    EXPECT_EQ(table.Row(0)->Address, "10.0.0.8");

    for (int miss = 1; miss <= 3; ++miss) {
        table.ApplyLivenessResult("W", false, false);
        table.ApplyLivenessResult("U", false, false);
    }
    EXPECT_EQ(table.RowCount(), 2);
    EXPECT_EQ(table.Row(0)->MissedPolls, 3);
    table.ApplyLivenessResult("U", false, false);  // fourth miss of an upgrading device
    table.ApplyLivenessResult("W", false, false);  // fourth miss
    ASSERT_EQ(table.RowCount(), 1);
    EXPECT_EQ(table.Row(0)->ID, "U");
    EXPECT_EQ(table.Row(0)->MissedPolls, 0);
    EXPECT_EQ(view.log.end()[-2], "10.0.0.9 Offline");
    EXPECT_EQ(view.log.back(), "10.0.0.8 Offline");
}

TEST_F(DeviceTableTest, ReorderKeepsRecordsWithRowsAndRefusesNonPermutations) {
    Add("A", "10.0.0.1");
    Add("B", "10.0.0.2");
    Add("C", "10.0.0.3");
    table.ReorderRows({2, 0, 1});
    EXPECT_EQ(table.Row(0)->ID, "C");
    EXPECT_EQ(table.Row(1)->ID, "A");
    table.ReorderRows({0, 0, 1});  // not a permutation: nothing changes, nothing is lost
    EXPECT_EQ(table.Row(0)->ID, "C");
    EXPECT_EQ(table.Row(2)->ID, "B");
}

TEST_F(DeviceTableTest, ClearEmptiesRowsButKeepsMaps) {
    Add("A", "10.0.0.1");
    table.DevConfig("A").MainVencSize = 3;
    table.Clear();
    EXPECT_EQ(table.RowCount(), 0);
    EXPECT_TRUE(view.cells.empty());
    EXPECT_EQ(table.DevConfig("A").MainVencSize, 3);
    EXPECT_EQ(table.LastSeen().count("A"), 1u);
}

}  // namespace
}  // namespace discovery
