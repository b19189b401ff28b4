/*
 * Checks the device table against a recording list view and a virtual clock, so that time-outs of
 * minutes run at once and to the exact millisecond. Devices enter either as ready records through
 * UpdateDevice or as reply text through OnSearchReply, and the tests then compare the table's
 * rows, its per-ID entries and what reached the view. They cover row order, updates in place,
 * upgrades, the ways a device leaves and what is remembered afterwards. A randomised run compares
 * the row order with a simple model.
 */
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

// Sets only the ID and the addresses. The other fields keep their defaults, as in a reply that
// does not mention them, and LastSeen is not stamped.
DeviceInfo Reply(const std::string& id, const std::string& ip) {
    DeviceInfo r;
    r.ID = id;
    r.IP = ip;
    r.Address = ip;
    return r;
}

class DeviceTableTest : public ::testing::Test {
protected:
    // The clock starts 65,536 ms before a 32-bit tick counter returns to zero. A test that
    // advances 100,000 ms crosses that point, so the present tick is then smaller than LastSeen
    // and only an unsigned difference gives the true silence.
    DeviceTableTest()
        : clock(0xFFFF0000u),  // ticks wrap during the longer tests
          table(view, clock, [](uint32_t id) { return i18n::Messages().GetMessage(id, 0); }) {}

    // Stamps the reply with the present tick, which the time-out tests need as their starting
    // point. UpdateDevice takes no time of its own, so a record passed to it directly has to carry
    // one if its age matters.
    void Add(const std::string& id, const std::string& ip) {
        DeviceInfo r = Reply(id, ip);
        r.LastSeen = clock.TickMs();
        table.UpdateDevice(r);
    }

    // The table is built with references to the clock and the view, so both must stay declared
    // before it: members are constructed in this order and destroyed in reverse.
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
    // The two additions above have logged their own lines, so the log is emptied to make the check
    // for silence below meaningful.
    view.log.clear();
    table.Row(0)->Upgrading = 1;
    Add("A", "192.168.1.50");  // new address, same ID
    EXPECT_EQ(table.RowCount(), 2);
    // The row stays at index 0 although .50 is now above the .10 below it. An update never moves a
    // row, so the address order holds only until a device changes its address.
    EXPECT_EQ(view.Cell(0, kColIp), "192.168.1.50");
    EXPECT_TRUE(view.log.empty()) << "no 'Found new device' for a known ID";
    EXPECT_EQ(table.Row(0)->Upgrading, 1) << "the row keeps its own upgrade state";
}

// A search reply does not know these values, so they must not overwrite what was learned from the
// device by other means. Here -1 and an unset Cpu leave 5, 1 and "hi3518" in place.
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
    // The byte 0xFF cannot occur in UTF-8. It is replaced by U+FFFD, the bytes EF BF BD, while the
    // valid two-byte letter before it passes through unchanged.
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
    // The upgrade is started by hand here, because the first reply carried no progress for this
    // device.
    table.Row(0)->Upgrading = 1;
    nxp.Update = "42";
    table.UpdateDevice(nxp);
    EXPECT_EQ(view.Cell(0, kColStatus), "Progress 42%");
    nxp.Update = "100";
    table.UpdateDevice(nxp);
    EXPECT_EQ(view.Cell(0, kColStatus), "Progress 100%");
    // The flag falls in the same update that shows 100, so the last progress text stays in the
    // cell.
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
    // The report of 0 clears the flag, the status and the map entry together. If the entry stayed,
    // a later 0 could be taken for the end of another upgrade.
    EXPECT_EQ(table.Row(1)->Upgrading, 0);
    EXPECT_EQ(view.Cell(1, kColStatus), "Succeeded to update.");
    EXPECT_EQ(table.Upgrading().count("G"), 0u);
}

TEST_F(DeviceTableTest, TimeoutSweepFollowsAutoRefreshAndUpgrade) {
    Add("idle", "10.0.0.1");
    Add("upgrading", "10.0.0.2");
    table.Row(1)->Upgrading = 1;

    // Both devices have now been silent for 100 s. That is beyond the 20 s limit of an idle device
    // but within the 240 s allowed to an upgrading one.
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
    // Each row that times out also has its button removed from the view, in the order the rows
    // left.
    EXPECT_EQ(view.removed_buttons, (std::vector<std::string>{"idle", "upgrading"}));
}

TEST_F(DeviceTableTest, AutoRefreshLimitIsExclusive) {
    Add("A", "10.0.0.1");
    // The limit is twice the refresh interval: 2 x 10 s = 20,000 ms. At exactly that age the
    // device stays, and one millisecond more removes it.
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
    // Makes the timer fire 30 ms late, at about 10,030 ms. The outcome must depend on who answered
    // since BeginRefresh, not on an age measured when the timer happens to run.
    loop.SetLateness(30);
    constexpr int kTimerRefreshTimeout = 103;
    loop.SetTimerHandler([&](int id) {
        if (id != kTimerRefreshTimeout) return;
        // Stopped before the work, so one refresh leads to one time-out pass and TimerActive is
        // false at the end.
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
    // Sends no search reply at all. An answer to a liveness query on the second address counts as
    // a sign of life too.
    table.ApplyLivenessResult("liveness", false, true);
    // Takes the time to 11,020 ms, past the due time and the lateness, so the handler has run
    // before the checks.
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
    // The fourth miss logs the device as offline but keeps an upgrading row and starts its count
    // again from 0, whereas an ordinary device is removed. U is handled first, so its line comes
    // before W's in the log.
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
    // Entry i names the old row that moves to row i: {2, 0, 1} turns A, B, C into C, A, B.
    table.ReorderRows({2, 0, 1});
    EXPECT_EQ(table.Row(0)->ID, "C");
    EXPECT_EQ(table.Row(1)->ID, "A");
    // Row 0 appears twice and row 2 not at all, so applying it would duplicate C and lose B. The
    // whole request is refused.
    table.ReorderRows({0, 0, 1});  // not a permutation: nothing changes, nothing is lost
    EXPECT_EQ(table.Row(0)->ID, "C");
    EXPECT_EQ(table.Row(2)->ID, "B");
}

TEST_F(DeviceTableTest, ClearEmptiesRowsAndTheirEntriesButKeepsAnUpgrade) {
    Add("A", "10.0.0.1");
    table.DevConfig("A").MainVencSize = 3;
    Add("U", "10.0.0.2");
    table.Row(1)->Upgrading = 1;
    table.DevConfig("U").MainVencSize = 4;
    table.Clear();
    EXPECT_EQ(table.RowCount(), 0);
    EXPECT_TRUE(view.cells.empty());
    // Looked up with FindDevConfig, which returns null for an absent ID. DevConfig would create
    // the entry and hide the result.
    EXPECT_EQ(table.FindDevConfig("A"), nullptr) << "a device that left takes its entries along";
    EXPECT_EQ(table.LastSeen().count("A"), 0u);
    ASSERT_NE(table.FindDevConfig("U"), nullptr) << "a device in an upgrade comes back";
    EXPECT_EQ(table.FindDevConfig("U")->MainVencSize, 4);
    Add("U", "10.0.0.2");
    EXPECT_EQ(table.DevConfig("U").MainVencSize, 4);
    // The learned size survives the return, but ConfigDone is 0.
    EXPECT_EQ(table.DevConfig("U").ConfigDone, 0);
}

// The rows and their order as the plain walk over the list finds them: every row with the
// ID is updated, else the new one goes before the first row its address is below.
struct ReferenceTable {
    // Simple on purpose, so that it can serve as the measure for the table's faster search. An ID
    // occurs at most once, since a match returns before anything is inserted.
    std::vector<std::pair<std::string, std::string>> rows;  // ID, IP
    void Update(const std::string& id, const std::string& ip) {
        bool matched = false;
        for (auto& row : rows)
            if (row.first == id) {
                row.second = ip;
                matched = true;
            }
        if (matched) return;
        // If no row is above the new address it goes to the end. The comparison below is strict,
        // so among equal addresses the new row goes after the existing ones, and a binary search
        // has to find that same place.
        size_t position = rows.size();
        for (size_t j = 0; j < rows.size(); ++j)
            if (CompareIPv4(ip, rows[j].second) < 0) {
                position = j;
                break;
            }
        rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(position), {id, ip});
    }
};

TEST(DeviceTableOrder, RowsFollowThePlainWalkThroughMovesSortsAndRemovals) {
    struct Case {
        const char* name;
        uint32_t unparsed_in_20;  // replies whose address does not parse, of 20
        uint32_t id_pool;         // 0: every reply a new device
        bool sorts;
        uint32_t seed;
    };
    // Moves, sorts and unparsed addresses break the address order (a walk finds the place);
    // a fleet of new devices keeps it (a binary search finds it).
    const std::array cases = {Case{"mixed", 2, 400, true, 12345},
                              Case{"in order", 0, 0, false, 777}};
    for (const auto& c : cases) {
        platform::VirtualClock clock;
        FakeListView v;
        CDeviceTable t(v, clock, [](uint32_t id) { return i18n::Messages().GetMessage(id, 0); });
        ReferenceTable reference;
        uint32_t seed = c.seed;
        const auto next = [&](uint32_t n) {
            // A linear congruential generator on wrapping 32-bit arithmetic. The low bits of such
            // a generator repeat quickly, so the lowest eight are dropped before the remainder is
            // taken. Fixed seeds make a failing step repeatable. n must not be 0.
            seed = seed * 1103515245u + 12345u;
            return (seed >> 8) % n;
        };
        const auto address = [&]() -> std::string {
            // With 0 the default branch is chosen directly, which also avoids dividing by zero.
            // That branch has only 4 x 60 = 240 addresses, so equal ones turn up and their order
            // is tested as well.
            switch (c.unparsed_in_20 == 0 ? 2 : next(20 / c.unparsed_in_20)) {
                case 0:
                    return "";
                case 1:
                    return "not an address";
                default:
                    return "10.0." + std::to_string(next(4)) + "." + std::to_string(next(60));
            }
        };
        for (int step = 0; step < 6000; ++step) {
            // 0 to 84 is a reply, 85 to 94 a removal, 95 to 98 a sort where the case allows it,
            // and the rest clears the table on every seventh step number. An empty table forces a
            // reply, because choosing a row would call next(0).
            const uint32_t what = next(100);
            if (what < 85 || reference.rows.empty()) {
                const std::string id = c.id_pool == 0 ? "N" + std::to_string(step)
                                                      : "D" + std::to_string(next(c.id_pool));
                // Drawn once and given to both tables. A second draw would give them different
                // addresses.
                const std::string ip = address();
                reference.Update(id, ip);
                t.UpdateDevice(Reply(id, ip));
            } else if (what < 95) {
                const int row =
                    static_cast<int>(next(static_cast<uint32_t>(reference.rows.size())));
                reference.rows.erase(reference.rows.begin() + row);
                t.RemoveDeviceRow(row);
            } else if (what < 99 && c.sorts) {
                // A sort by some column: any permutation.
                std::vector<int> order(reference.rows.size());
                for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
                // A Fisher-Yates shuffle: each position from the last down swaps with one at or
                // below it, so the result is always a permutation and ReorderRows accepts it.
                for (size_t i = order.size(); i > 1; --i)
                    std::swap(order[i - 1], order[next(static_cast<uint32_t>(i))]);
                // The copy is needed because writing the rows in place would overwrite some before
                // they are read.
                auto before = reference.rows;
                for (size_t i = 0; i < order.size(); ++i)
                    reference.rows[i] = before[static_cast<size_t>(order[i])];
                t.ReorderRows(order);
                // ReorderRows moves the records but not the cells of this view, so they are
                // rebuilt from the table. Only the address and ID are filled in, as the checks
                // below read nothing else.
                v.cells.clear();  // the list redraws itself after a sort
                for (int i = 0; i < t.RowCount(); ++i) {
                    v.cells.emplace_back();
                    v.cells.back()[kColIp] = t.Row(i)->IP;
                    v.cells.back()[kColId] = t.Row(i)->ID;
                }
            } else if (step % 7 == 0) {
                reference.rows.clear();
                t.Clear();
            }
            // Checked first because the row indexes below are taken from the reference and must
            // also be valid in the table and the view.
            ASSERT_EQ(t.RowCount(), static_cast<int>(reference.rows.size()))
                << c.name << " step " << step;
            // Spot checks each step, the whole table now and then.
            const size_t checks =
                step % 50 == 0 ? reference.rows.size() : std::min<size_t>(3, reference.rows.size());
            for (size_t k = 0; k < checks; ++k) {
                const size_t i =
                    step % 50 == 0 ? k : next(static_cast<uint32_t>(reference.rows.size()));
                const auto& [id, ip] = reference.rows[i];
                ASSERT_EQ(t.Row(static_cast<int>(i))->ID, id)
                    << c.name << " step " << step << " row " << i;
                ASSERT_EQ(t.Row(static_cast<int>(i))->IP, ip)
                    << c.name << " step " << step << " row " << i;
                ASSERT_EQ(v.Cell(static_cast<int>(i), kColId), id)
                    << c.name << " step " << step << " row " << i;
                ASSERT_EQ(v.Cell(static_cast<int>(i), kColIp), ip)
                    << c.name << " step " << step << " row " << i;
            }
        }
    }
}

// Per-ID entries must not pile up when IDs keep changing. 20 waves of 500 make 10,000 devices,
// each wave silent for 30 s against a limit of 20 s, and afterwards no entry may be left.
TEST_F(DeviceTableTest, LeavingDevicesTakeTheirEntriesAlong) {
    // A flood of distinct IDs that each answer once and time out.
    for (int wave = 0; wave < 20; ++wave) {
        for (int i = 0; i < 500; ++i)
            Add("spoof-" + std::to_string(wave) + "-" + std::to_string(i),
                "10.1." + std::to_string(i / 250) + "." + std::to_string(i % 250));
        clock.Advance(30'000);
        table.OnDeviceTimeoutTimer(/*auto_refresh=*/true, 10);
        ASSERT_EQ(table.RowCount(), 0);
    }
    EXPECT_EQ(table.MapEntries(), 0u);

    // Through every other way out: liveness, a restore (removal), the refresh time-out.
    Add("L", "10.0.0.1");
    Add("R", "10.0.0.2");
    Add("T", "10.0.0.3");
    // Four misses in a row remove L, which makes R row 0 for the next line.
    for (int miss = 0; miss < 4; ++miss) table.ApplyLivenessResult("L", false, false);
    table.RemoveDeviceRow(0);  // R, now first
    table.BeginRefresh();
    clock.Advance(10'000);
    table.OnRefreshTimeout();
    EXPECT_EQ(table.RowCount(), 0);
    EXPECT_EQ(table.MapEntries(), 0u);

    // A lookup of an absent ID, and replies that are not listed, leave nothing for long.
    table.DevConfig("gone").P2pId = "x";
    for (int i = 0; i < 100; ++i)
        OnSearchReply(table,
                      "Device-ID:no-address-" + std::to_string(i) +
                          "\r\nDevice-Solution:grain\r\nDevice-Update:35\r\n",
                      clock.TickMs());
    table.OnDeviceTimeoutTimer(false, 10);
    EXPECT_EQ(table.MapEntries(), 0u);
}

TEST_F(DeviceTableTest, AnUpgradingDeviceThatRebootsIsRecognisedWhenItReturns) {
    OnSearchReply(table,
                  "Device-ID:G\r\nDevice-IP:10.0.0.3\r\nDevice-Solution:grain\r\n"
                  "Device-Update:35\r\n",
                  clock.TickMs());
    table.DevConfig("G").MainVencSize = 2;
    // One millisecond over the 240 s allowed to an upgrade, so the row goes while the upgrade is
    // still remembered.
    clock.Advance(240'001);  // silent while it writes its flash and reboots
    table.OnDeviceTimeoutTimer(false, 10);
    ASSERT_EQ(table.RowCount(), 0);
    OnSearchReply(table,
                  "Device-ID:G\r\nDevice-IP:10.0.0.3\r\nDevice-Solution:grain\r\n"
                  "Device-Update:0\r\n",
                  clock.TickMs());
    ASSERT_EQ(table.RowCount(), 1);
    // The returning device has a new row, so only the remembered upgrade can turn its report of 0
    // into a success.
    EXPECT_EQ(view.Cell(0, kColStatus), "Succeeded to update.");
    EXPECT_EQ(table.DevConfig("G").MainVencSize, 2);

    // What waits for rebooting devices is bounded in number and in time.
    for (size_t i = 0; i < kMaxRetainedUpgrades + 100; ++i) {
        Add("U" + std::to_string(i), "10.2.0.1");
        // The last row is the one just added: the addresses are equal and a new row goes after its
        // equals.
        table.Row(table.RowCount() - 1)->Upgrading = 1;
    }
    // Clears 100 more upgrading devices than may be retained, so the limit has to take effect
    // here.
    table.Clear();
    EXPECT_LE(table.MapEntries(), 2 * kMaxRetainedUpgrades + 2);
    clock.Advance(kRetainUpgradeMs + 1);
    table.OnDeviceTimeoutTimer(false, 10);
    EXPECT_EQ(table.MapEntries(), 0u);
}

TEST_F(DeviceTableTest, SecondDeviceWithTheSameIdIsReportedOncePerAddress) {
    std::vector<std::string> reports;
    table.SetDuplicateIdHandler(
        [&](const std::string& id, const std::string& listed, const std::string& other) {
            reports.push_back(id + " " + listed + " " + other);
        });
    Add("M", "10.0.0.5");
    clock.Advance(3'000);
    // A single change of address looks the same whether a device moved or a second one answered.
    // Only a return to the earlier address tells them apart, and M never goes back.
    Add("M", "10.0.0.6");  // one device moved to a new address: nothing to report
    for (int cycle = 0; cycle < 5; ++cycle) {
        clock.Advance(30'000);
        Add("M", "10.0.0.6");
    }
    EXPECT_TRUE(reports.empty());

    // Two devices answer every search with one ID: one row, reported once.
    Add("S", "10.0.0.8");
    for (int cycle = 0; cycle < 5; ++cycle) {
        // The first .9 looks like a move from .8. When .8 answers again the report names .9 as the
        // listed address and .8 as the other, and later rounds of the same pair stay silent.
        Add("S", "10.0.0.9");
        Add("S", "10.0.0.8");
        clock.Advance(30'000);
    }
    EXPECT_EQ(table.RowCount(), 2);
    EXPECT_EQ(reports, (std::vector<std::string>{"S 10.0.0.9 10.0.0.8"}));
    // A third one is news.
    Add("S", "10.0.0.10");
    Add("S", "10.0.0.8");
    Add("S", "10.0.0.10");
    EXPECT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports.back(), "S 10.0.0.10 10.0.0.8");
}

TEST_F(DeviceTableTest, ABatchGivesTheViewOneUpdate) {
    // Counts the calls and passes log lines and the device count on to the base class, so their
    // contents can be checked too. Placements are only counted.
    class CountingView : public FakeListView {
    public:
        void AddLogLines(const std::vector<std::string>& lines) override {
            ++log_updates;
            FakeListView::AddLogLines(lines);
        }
        void ShowDeviceCount(int count) override {
            ++count_updates;
            FakeListView::ShowDeviceCount(count);
        }
        void PlaceRowButtons() override { ++placements; }
        int log_updates = 0;
        int count_updates = 0;
        int placements = 0;
    } counting;
    CDeviceTable batched(counting, clock,
                         [](uint32_t id) { return i18n::Messages().GetMessage(id, 0); });
    std::vector<std::string> replies;
    for (int i = 0; i < 50; ++i)
        replies.push_back("Device-ID:B" + std::to_string(i) + "\r\nDevice-IP:10.0.0." +
                          std::to_string(50 - i) + "\r\n");
    OnSearchReplies(batched, replies, clock.TickMs());
    EXPECT_EQ(batched.RowCount(), 50);
    EXPECT_EQ(counting.log_updates, 1);
    EXPECT_EQ(counting.count_updates, 1);
    EXPECT_EQ(counting.placements, 1);
    EXPECT_EQ(counting.log.size(), 50u);
    EXPECT_EQ(counting.log.front(), "Found new device (10.0.0.50)") << "in arrival order";
    EXPECT_EQ(counting.device_count, 50);
    EXPECT_EQ(counting.Cell(0, kColIp), "10.0.0.1");
}

}  // namespace
}  // namespace discovery
