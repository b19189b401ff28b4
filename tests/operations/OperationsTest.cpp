// The device operations on their own: a fake channel, the virtual clock, no window.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "common/platform/Ipv4.h"
#include "lorvex/operations/NetworkOperations.h"
#include "lorvex/operations/ParameterOperations.h"
#include "tests/support/FakeDeviceChannel.h"

namespace operations {
namespace {

using testsupport::FakeDeviceChannel;
using Kind = FakeDeviceChannel::Kind;

std::vector<Target> Targets(const std::vector<std::string>& ids) {
    std::vector<Target> targets;
    for (size_t i = 0; i < ids.size(); ++i)
        targets.push_back({ids[i], "192.168.77." + std::to_string(100 + i), false});
    return targets;
}

// Reduces the results to one column, so that a whole run compares with a plain list in device
// order and a failure prints all of it.
std::vector<Status> Statuses(const std::vector<DeviceResult>& results) {
    std::vector<Status> statuses;
    for (const auto& r : results) statuses.push_back(r.status);
    return statuses;
}

std::vector<uint32_t> Messages(const std::vector<DeviceResult>& results) {
    std::vector<uint32_t> messages;
    for (const auto& r : results) messages.push_back(r.message_id);
    return messages;
}

// value() throws when the text does not parse, so a mistyped address ends the test instead of
// going on as some other number.
uint32_t Ip(const char* text) {
    return platform::ParseIpv4(text).value();
}

TEST(TargetOf, TakesTheIdAndTheAddressFromTheRecord) {
    discovery::DeviceInfo record;
    record.ID = "CAM-1";
    record.IP = "192.168.1.20";
    record.Address = "10.0.0.20";
    record.Solution = "grain";
    // Both addresses are set and differ, which shows that Address wins; IP is only the fallback
    // once Address is empty.
    EXPECT_EQ(TargetOf(record), (Target{"CAM-1", "10.0.0.20", record.IsSocFamily()}));
    record.Address.clear();
    EXPECT_EQ(TargetOf(record).address, "192.168.1.20") << "no reply source known yet";
}

// Each row is one run over several devices. The usable host numbers exclude 1, 217 and 255, and
// the run ends at the first device that cannot be given one or cannot be sent it.
TEST(SetIp, GivesConsecutiveHostNumbersAndStopsWhereTheRunMust) {
    struct Case {
        const char* name;
        const char* start;
        std::vector<std::string> ids;
        std::string failing;  // a device whose datagram cannot be sent
        uint32_t mask;
        std::vector<std::string> sent;  // "ID new-address"
        std::vector<Status> statuses;
        // Messages about the run as a whole, kept apart from the devices' own results; the refused
        // mask gives two of them, in this order.
        std::vector<uint32_t> stop_messages;
        // Where a following run would go on. A number counts as used only when its send succeeded:
        // B fails at 11, so 11 comes back again.
        int next_host;
    };
    const uint32_t mask = Ip("255.255.255.0");
    // In the first row A and B take 215 and 216, 217 is skipped, C takes 218 and the next is 219.
    // In the second, A takes 254, and B finds 255 out of range and stays kNotReached, with 255 as
    // the next host.
    const std::vector<Case> cases = {
        {"217 is left out",
         "192.168.1.215",
         {"A", "B", "C"},
         "",
         mask,
         {"A 192.168.1.215", "B 192.168.1.216", "C 192.168.1.218"},
         {Status::kSucceeded, Status::kSucceeded, Status::kSucceeded},
         {},
         219},
        {"254 is the last",
         "192.168.1.254",
         {"A", "B"},
         "",
         mask,
         {"A 192.168.1.254"},
         {Status::kSucceeded, Status::kNotReached},
         {kMsgInvalidIpRun},
         255},
        {"1 is below the range",
         "192.168.1.1",
         {"A"},
         "",
         mask,
         {},
         {Status::kNotReached},
         {kMsgInvalidIpRun},
         1},
        {"a failed send ends the run",
         "10.0.0.10",
         {"A", "B", "C"},
         "B",
         mask,
         {"A 10.0.0.10", "B 10.0.0.11"},
         {Status::kSucceeded, Status::kSendFailed, Status::kNotReached},
         {kMsgSetIpFailed},
         11},
        {"a null mask is refused",
         "10.0.0.10",
         {"A", "B"},
         "",
         0,
         {},
         {Status::kRefused, Status::kNotReached},
         {kMsgNullIp, kMsgSetIpFailed},
         10},
    };
    for (const Case& c : cases) {
        FakeDeviceChannel channel;
        if (!c.failing.empty()) channel.FailSends(c.failing);
        std::vector<std::string> progressed;
        RunControl control;
        control.progress = [&](const DeviceResult& r) { progressed.push_back(r.id); };
        const IpSetRun run =
            SetIp(channel, Targets(c.ids), {Ip(c.start), c.mask, Ip("192.168.1.1")}, control);
        // The fake channel records a send before failing it, so the failing device's line is part
        // of the expected list.
        EXPECT_EQ(channel.Lines(Kind::kIpSet), c.sent) << c.name;
        EXPECT_EQ(Statuses(run.results), c.statuses) << c.name;
        EXPECT_EQ(run.stop_messages, c.stop_messages) << c.name;
        EXPECT_EQ(run.next_host, c.next_host) << c.name;
        // Devices the run never got to are reported as well, in their order, so a progress display
        // reaches its full count even after an early end.
        EXPECT_EQ(progressed, c.ids) << c.name << ": one progress per device";
        // Exactly once per run, however many devices were sent an address, and also when none was.
        EXPECT_EQ(channel.Flushes(), 1) << c.name << ": the neighbour cache is flushed";
    }
}

TEST(SetIp, SendsTheMaskAndGatewayToTheDevicesPresentAddress) {
    FakeDeviceChannel channel;
    const auto targets = Targets({"A"});
    const IpSetRun run =
        SetIp(channel, targets, {Ip("10.1.2.30"), Ip("255.255.0.0"), Ip("10.1.0.1")});
    ASSERT_EQ(channel.Calls().size(), 1u);
    EXPECT_EQ(channel.Calls()[0],
              (FakeDeviceChannel::Call{Kind::kIpSet, "A", targets[0].address, "10.1.2.30",
                                       "255.255.0.0", "10.1.0.1"}));
    EXPECT_EQ(run.results[0].detail, "10.1.2.30");
}

// These commands are independent of each other, so B's failed send does not stop C. SetIp and
// SetNvr, by contrast, end their run at a failure.
TEST(EnableOperations, SendTheirCommandWithTheSwitchAndReportEachDevice) {
    struct Case {
        EnableSetting setting;
        bool on;
        std::string command;
        uint32_t success;
        uint32_t failure;
    };
    // The switch is the last digit of the command, 1 for on and 0 for off. In each row the success
    // message is one above the failure message, so swapped numbers would show at B.
    const std::vector<Case> cases = {
        {EnableSetting::kDhcp, true, "ethcfg -act set -ethdhcp 1", 10068, 10067},
        {EnableSetting::kIpAdaptive, false, "ethcfg -act set -ipadaen 0", 10062, 10061},
        {EnableSetting::kPtz, false, "capability -act set -ptz 0", 10060, 10059},
        {EnableSetting::kHk32Nvr, true, "hk32chncfg -act set -enable 1", 10075, 10074},
        {EnableSetting::kNightFace, true, "aeawbblccfg -act set -nightfacemode 1", 10077, 10076},
    };
    for (const Case& c : cases) {
        FakeDeviceChannel channel;
        channel.FailSends("B");
        const auto results = SetEnable(channel, Targets({"A", "B", "C"}), c.setting, c.on);
        EXPECT_EQ(channel.Lines(Kind::kSend),
                  (std::vector<std::string>{"A " + c.command, "B " + c.command, "C " + c.command}))
            << c.command;
        EXPECT_EQ(Statuses(results), (std::vector<Status>{Status::kSucceeded, Status::kSendFailed,
                                                          Status::kSucceeded}))
            << c.command;
        EXPECT_EQ(Messages(results), (std::vector<uint32_t>{c.success, c.failure, c.success}))
            << c.command;
    }
}

TEST(RestoreDefaults, AnyReplyCountsAndTheRunSettlesTwoSeconds) {
    platform::VirtualClock clock;
    // With the clock given, the fake channel spends its no-reply wait in virtual time; otherwise
    // B's silence would cost nothing and the sum at the end would not hold.
    FakeDeviceChannel channel(&clock);
    channel.Answer("A", "whatever");
    channel.Answer("C");
    const uint64_t before = clock.ElapsedMs();
    const auto results = RestoreDefaults(channel, clock, Targets({"A", "B", "C"}));
    EXPECT_EQ(Messages(results),
              (std::vector<uint32_t>{kMsgRestored, kMsgRestoreFailed, kMsgRestored}));
    EXPECT_EQ(results[1].status, Status::kNoReply);
    EXPECT_EQ(channel.Lines(Kind::kQuery),
              (std::vector<std::string>{"A sysctrl -act set -cmd 2", "B sysctrl -act set -cmd 2",
                                        "C sysctrl -act set -cmd 2"}));
    // B's missing reply costs one wait, and the settle time is added once for the whole run, not
    // once per device.
    EXPECT_EQ(clock.ElapsedMs() - before, FakeDeviceChannel::kNoReplyWaitMs + kRestoreSettleMs);
}

TEST(RestoreDefaults, AStopLeavesTheRestUntouchedAndCutsTheSettleShort) {
    platform::VirtualClock clock;
    FakeDeviceChannel channel(&clock);
    channel.AnswerAll();
    std::atomic<bool> stop{false};
    channel.OnCall([&](const FakeDeviceChannel::Call& call) {
        // The stop arrives while B is being asked. B's exchange is still completed and counts as a
        // success; C is not started.
        if (call.id == "B") stop = true;
    });
    RunControl control;
    control.stop = &stop;
    const uint64_t before = clock.ElapsedMs();
    const auto results = RestoreDefaults(channel, clock, Targets({"A", "B", "C"}), control);
    EXPECT_EQ(Statuses(results),
              (std::vector<Status>{Status::kSucceeded, Status::kSucceeded, Status::kNotReached}));
    EXPECT_EQ(channel.Calls().size(), 2u);
    // Every device asked has answered, so no reply wait is included and the time that passed is
    // the settle alone, shorter than its full length.
    EXPECT_LT(clock.ElapsedMs() - before, kRestoreSettleMs);
}

// Twelve jobs with a limit of three: each one counts itself in and out, and the highest count seen
// is compared with the limit.
TEST(ForEachTarget, WorksOnAtMostTheAllowedNumberOfDevicesAtOnceAndKeepsTheirOrder) {
    std::vector<std::string> ids;
    for (int i = 0; i < 12; ++i) ids.push_back("D" + std::to_string(i));
    std::atomic<int> running{0};
    std::atomic<int> most{0};
    RunControl control;
    control.parallel = 3;
    size_t progressed = 0;  // never on two threads at once, so a plain counter
    control.progress = [&](const DeviceResult&) { ++progressed; };
    const auto results = ForEachTarget(Targets(ids), control, [&](const Target& target) {
        const int now = ++running;
        int seen = most.load();
        // Raises the maximum without a lock. When another thread got in first,
        // compare_exchange_weak loads the newer maximum into seen, and the loop ends as soon as
        // that is no smaller than now. With now = 2 and a maximum already at 3, nothing is
        // written.
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
        // Keeps each worker busy long enough for others to start; with no pause the devices could
        // finish one by one and the test for more than one at once would fail.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        --running;
        return MakeResult(target, Status::kSucceeded, 1);
    });
    ASSERT_EQ(results.size(), ids.size());
    // Results are placed by the target's position, not by the order in which the workers finish.
    for (size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(results[i].id, ids[i]);
    EXPECT_LE(most.load(), 3);
    EXPECT_GT(most.load(), 1) << "the devices were worked on one by one";
    EXPECT_EQ(progressed, ids.size());
    EXPECT_TRUE(AllSucceeded(results));
}

TEST(PanelAddress, IsCheckedBeforeAnythingIsSent) {
    struct Case {
        const char* address;
        const char* mask;
        const char* gateway;
        uint32_t message;
    };
    // A message of 0 means accepted. A blank before the address passes only when the gateway has
    // the same blank, because their leading parts are compared as text; a blank after the address
    // makes it invalid.
    const std::vector<Case> cases = {
        {"192.168.1.10", "255.255.255.0", "192.168.1.1", 0},
        {" 192.168.1.10", "255.255.255.0", " 192.168.1.1", 0},
        {" 192.168.1.10", "255.255.255.0", "192.168.1.1", kMsgInvalidGateway},  // as text
        {"192.168.1.10 ", "255.255.255.0", "192.168.1.1", kMsgInvalidIp},
        {"192.168.1.256", "255.255.255.0", "192.168.1.1", kMsgInvalidIp},
        {"192.168.1", "255.255.255.0", "192.168.1.1", kMsgInvalidIp},
        {"192.168.1.10", "255.255.255.0", "192.168.2.1", kMsgInvalidGateway},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CheckPanelAddress(c.address, c.mask, c.gateway), c.message)
            << c.address << " / " << c.gateway;
}

TEST(ApplyPortsAndAddress, SucceedOnlyOnAReplyWithSuccess) {
    platform::VirtualClock clock;
    FakeDeviceChannel channel(&clock);
    channel.Answer("A", "[Success]\r\n");
    channel.Answer("B", "[Error] busy\r\n");
    const auto results = ApplyPorts(channel, Targets({"A", "B", "C"}), "554", "80");
    // Silence and a reply without success are told apart: B answered with an error and is kFailed,
    // C did not answer and is kNoReply.
    EXPECT_EQ(Statuses(results),
              (std::vector<Status>{Status::kSucceeded, Status::kFailed, Status::kNoReply}));
    EXPECT_EQ(results[0].message_id, kMsgSuccess);
    // The blank at the end belongs to the command text, so it is compared as well; the address
    // command below ends in the same way.
    EXPECT_EQ(channel.Lines(Kind::kQuery)[0], "A portcfg -act set -rtsp 554 -web 80 ");

    const Target a = Targets({"A"})[0];
    const DeviceResult address =
        ApplyAddress(channel, a, "192.168.1.10", "255.255.255.0", "192.168.1.1");
    EXPECT_TRUE(address.Succeeded());
    EXPECT_EQ(channel.Lines(Kind::kQuery).back(),
              "A ethcfg -act set -ethip 192.168.1.10 -ethmask 255.255.255.0 -ethgw 192.168.1.1 ");
}

// Planning only builds the list of commands and the results; no channel is involved. OTHER and SOC
// get different command sequences from the same values.
TEST(DeviceSetting, QueuesEachDevicesCommandsWithTheirDelaysAndRefusesAnUnsafeStreamName) {
    DeviceSettingValues values;
    values.apply_channels = true;
    values.stream1 = {true, "1/720P", 3, 8192, 25, 25, 0, 0};
    values.stream2 = {true, "1/VGA", 7, 512, 15, 15, 1, 1};
    values.apply_time = true;
    values.time_s = 1'700'000'000;
    std::vector<Target> targets = {{"OTHER", "10.0.0.1", false}, {"SOC", "10.0.0.2", true}};
    const DeviceSettingPlan plan = PlanDeviceSetting(targets, values);
    std::vector<std::string> other;
    std::vector<uint32_t> soc_delays;
    // The plan is one list for all devices, so it is split by device ID here; the order within
    // each device is kept.
    for (const auto& c : plan.commands) {
        if (c.device_id == "OTHER") other.push_back(c.command);
        if (c.device_id == "SOC") soc_delays.push_back(c.delay_ms);
        EXPECT_FALSE(c.command.empty());
    }
    ASSERT_EQ(other.size(), 4u);
    // The stream name is sent in lower case: "1/720P" becomes "1/720p". The 8192, 25 and 25 of
    // stream1 arrive as -bps, -gop and -fps.
    EXPECT_EQ(other[1],
              "enccfg -act set -bps 8192 -gop 25 -fps 25 -brmode 0 -preferfps 0 -chn 1/720p");
    EXPECT_EQ(other[3], "timecfg  -act set -time 1700000000");
    // The first SoC command is followed by a wait of ten seconds and the other three by two
    // seconds each.
    EXPECT_EQ(soc_delays, (std::vector<uint32_t>{10'000, 2'000, 2'000, 2'000}));
    EXPECT_EQ(Messages(plan.results), (std::vector<uint32_t>{kMsgDeviceSet, kMsgDeviceSet}));

    // A stream name that would add a field is never sent, nor queued as an empty command.
    values.stream2.name = "1/VGA#ID=X";
    const DeviceSettingPlan refused = PlanDeviceSetting(targets, values);
    for (const auto& c : refused.commands) EXPECT_NE(c.device_id, "OTHER") << c.command;
    EXPECT_EQ(Statuses(refused.results),
              (std::vector<Status>{Status::kRefused, Status::kSucceeded}));
    EXPECT_FALSE(refused.results[0].detail.empty());
}

// The run ends at B, so C gets no datagram and its result keeps the message number 0, which tells
// it from both success and failure.
TEST(NvrSetting, SendsOneCommandToEveryDeviceAndEndsAtTheFirstFailedSend) {
    FakeDeviceChannel channel;
    channel.FailSends("B");
    const auto results =
        SetNvr(channel, Targets({"A", "B", "C"}), {true, Ip("10.0.0.5"), 9000, 30});
    // The address given as a number is written in dotted form, and the lines must be identical
    // apart from the device ID.
    EXPECT_EQ(
        channel.Lines(Kind::kSend),
        (std::vector<std::string>{
            "A nvrcfg -act set -enable 1 -serveraddr 10.0.0.5 -serverport 9000 -hbeatperiod 30",
            "B nvrcfg -act set -enable 1 -serveraddr 10.0.0.5 -serverport 9000 -hbeatperiod 30"}));
    EXPECT_EQ(Statuses(results),
              (std::vector<Status>{Status::kSucceeded, Status::kSendFailed, Status::kNotReached}));
    EXPECT_EQ(Messages(results), (std::vector<uint32_t>{kMsgNvrSucceeded, kMsgNvrFailed, 0}));
}

TEST(OsdAndName, RefuseWhatCannotTravelAndSendTheRest) {
    FakeDeviceChannel channel;
    channel.AnswerAll();
    const auto targets = Targets({"A", "B"});

    // The limit is 12 characters: this name has 13 and is refused before any traffic, while the
    // one ending in "l" below has exactly 12 and is sent.
    const auto too_long = SetOsdName(channel, targets, true, "abcdefghijklm");
    EXPECT_EQ(Messages(too_long), (std::vector<uint32_t>{kMsgOsdTooLong, kMsgOsdTooLong}));
    EXPECT_TRUE(channel.Calls().empty()) << "13 characters are refused";
    EXPECT_TRUE(AllSucceeded(SetOsdName(channel, targets, true, "abcdefghijkl")));
    EXPECT_EQ(channel.Lines(Kind::kQuery)[0], "A osdcfg -act set -nameen 1 -name \"abcdefghijkl\"");

    const size_t before = channel.Calls().size();
    // The name travels between quotes, so a quote inside it would end it early. Comparing the call
    // count before and after shows that nothing was sent.
    const auto quote = SetOsdName(channel, targets, true, "a\"b");
    EXPECT_EQ(Statuses(quote), (std::vector<Status>{Status::kRefused, Status::kRefused}));
    EXPECT_EQ(channel.Calls().size(), before);

    // The corner is turned into fixed coordinates, 1820 and 1030 for the bottom right. Unlike
    // SetOsdName, this command carries the name without quotes.
    SetOsdPosition(channel, {targets[0]}, OsdCorner::kBottomRight, "Gate");
    EXPECT_EQ(channel.Lines(Kind::kQuery).back(),
              "A osdcfg -act set -nameen 1 -nameleft 1820 -nametop 1030 -name Gate");
    // A letter outside ASCII is no reason to refuse a name; it goes into the command unchanged.
    ApplyDeviceName(channel, {targets[0]}, "Kapı", "IPC");
    EXPECT_EQ(channel.Lines(Kind::kQuery).back(),
              "A version -act set -devname \"Kapı\" -devtype \"IPC\"");
}

TEST(VideoStandard, ReadsTheLampFrequencyAndSendsTheRateOnlyAfterTheStandard) {
    platform::VirtualClock clock;
    FakeDeviceChannel channel(&clock);
    channel.Answer("A", "lampfrequency=0;");
    channel.Answer("B", "lampfrequency=1;");
    const auto targets = Targets({"A", "B", "C"});
    EXPECT_EQ(ReadVideoStandard(channel, targets[0]), 0);
    EXPECT_EQ(ReadVideoStandard(channel, targets[1]), 1);
    // An empty value marks a device that did not reply. It has to differ from 0, which is a
    // genuine reading, as A shows.
    EXPECT_EQ(ReadVideoStandard(channel, targets[2]), std::nullopt);

    // A second channel, so that the queries from the reads above are not mixed with the sends
    // checked below.
    FakeDeviceChannel sending;
    sending.FailSends("B");
    const auto results = SetVideoStandard(sending, targets, 1, 25);
    // B's first command fails, so its rate is not sent, since the rate belongs to the new
    // standard. C is still served with both commands.
    EXPECT_EQ(sending.Lines(Kind::kSend),
              (std::vector<std::string>{
                  "A vicfg -act set -lampfrequency 1", "A devvecfg -id 0 -act set -gop 25 -fps 25",
                  "B vicfg -act set -lampfrequency 1", "C vicfg -act set -lampfrequency 1",
                  "C devvecfg -id 0 -act set -gop 25 -fps 25"}));
    EXPECT_EQ(Messages(results),
              (std::vector<uint32_t>{kMsgVideoStandardSet, kMsgVideoStandardFailed,
                                     kMsgVideoStandardSet}));
}

// The time is a plain send without a reply, so success means only that the datagram went out; B's
// failed send must show up as its own message.
TEST(SyncTime, ReportsAFailedSendInsteadOfTimeSynchronized) {
    FakeDeviceChannel channel;
    channel.FailSends("B");
    const auto results = SyncTime(channel, Targets({"A", "B"}), 1'700'000'123);
    EXPECT_EQ(channel.Lines(Kind::kSend)[0], "A timecfg  -act set -time 1700000123");
    EXPECT_EQ(Messages(results), (std::vector<uint32_t>{kMsgTimeSynchronized, kMsgSendFailed}));
    EXPECT_FALSE(AllSucceeded(results));
}

}  // namespace
}  // namespace operations
