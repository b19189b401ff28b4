// The read-out of many devices through the channel: several at once, each in its order.

#include <gtest/gtest.h>

#include <atomic>
#include <map>

#include "lorvex/operations/ConfigReadoutOperation.h"
#include "tests/support/FakeDeviceChannel.h"

namespace operations {
namespace {

using testsupport::FakeDeviceChannel;

// The number in the ID is the index in the vector, which the tests use to get from a recorded call
// back to its copy. Even indexes are "grain" and odd ones "hisi", so both families occur in any
// fleet of two or more. Addresses start at 130, which leaves room for 126 devices.
std::vector<discovery::DeviceInfo> Fleet(size_t count) {
    std::vector<discovery::DeviceInfo> copies;
    for (size_t i = 0; i < count; ++i) {
        discovery::DeviceInfo copy;
        copy.ID = "CAM" + std::to_string(i);
        copy.IP = copy.Address = "192.168.77." + std::to_string(130 + i);
        copy.Solution = i % 2 == 0 ? "grain" : "hisi";
        copies.push_back(copy);
    }
    return copies;
}

// One text answers every query of the read-out, so it holds the fields of all of them together.
// Its cpu field is deliberately empty.
const char* kReply =
    "[Success]Clock_Info#CPU-756#cpu=;maxheight=1080;sensor=SC2235;lensIRCut=1;ethdhcp=1;"
    "inenable=1;lampfrequency=0;danale_id=DN;status=1;profile=1;level=20;bIDREnable=0;";

// Nine devices with four at a time force the queries of different devices to overlap, while CAM4
// stays silent among them.
TEST(ReadConfigurations, ReadsEveryDeviceInItsOwnOrderSeveralAtOnce) {
    FakeDeviceChannel channel;
    std::vector<discovery::DeviceInfo> copies = Fleet(9);
    for (const auto& copy : copies)
        if (copy.ID != "CAM4") channel.Answer(copy.ID, kReply);
    RunControl control;
    control.parallel = 4;
    std::atomic<int> progressed{0};
    control.progress = [&](const DeviceResult&) { ++progressed; };
    const auto results =
        ReadConfigurations(channel, copies, control, command::NameLanguage::kEnglish);

    ASSERT_EQ(results.size(), copies.size());
    // CAM4 is counted too: progress is reported for a device that failed, so the total is 9 and
    // not 8.
    EXPECT_EQ(progressed.load(), 9);
    // Queries of different devices may interleave in any way, so they are grouped by ID first;
    // only the order within one device is fixed.
    std::map<std::string, std::vector<std::string>> asked;
    for (const auto& call : channel.Calls(FakeDeviceChannel::Kind::kQuery)) {
        EXPECT_EQ(call.address, copies[static_cast<size_t>(std::stoi(call.id.substr(3)))].Address);
        asked[call.id].push_back(call.text);
    }
    for (size_t i = 0; i < copies.size(); ++i) {
        const auto& copy = copies[i];
        SCOPED_TRACE(copy.ID);
        EXPECT_EQ(results[i].id, copy.ID);
        // The same device alone shows the order the read-out asks in.
        FakeDeviceChannel alone;
        // The lone channel answers for CAM4 as well, though the shared one did not. Equal lists
        // for CAM4 therefore also show that a silent device is asked the same queries as one that
        // replies.
        alone.Answer(copy.ID, kReply);
        std::vector<discovery::DeviceInfo> one = Fleet(9);
        ReadConfigurations(alone, one, RunControl{}, command::NameLanguage::kEnglish);
        std::vector<std::string> order;
        // The other eight copies are silent here but are still asked, so their calls are filtered
        // out.
        for (const auto& call : alone.Calls(FakeDeviceChannel::Kind::kQuery))
            if (call.id == copy.ID) order.push_back(call.text);
        EXPECT_EQ(asked[copy.ID], order);
        if (copy.ID == "CAM4") {
            EXPECT_EQ(results[i].status, Status::kNoReply);
            EXPECT_EQ(copy.Cpu, "");
            continue;
        }
        EXPECT_EQ(results[i].status, Status::kSucceeded);
        EXPECT_EQ(copy.EthDhcp, 1);
        EXPECT_EQ(copy.LampFrequency, 0);
        EXPECT_EQ(copy.P2pId, "DN");
        // The reply is the same for both families, but only a grain copy gets a CPU name from it.
        EXPECT_EQ(copy.Cpu, copy.IsGrain() ? "8135S" : "");
    }
}

// A copy with ConfigDone set counts as read already: it gets no traffic and its result stays
// kNotReached, while its neighbours are read as usual.
TEST(ReadConfigurations, SkipsReadCopiesAndStopsWhenCancelled) {
    FakeDeviceChannel channel;
    channel.AnswerAll(kReply);
    std::vector<discovery::DeviceInfo> copies = Fleet(3);
    copies[1].ConfigDone = 1;
    auto results =
        ReadConfigurations(channel, copies, RunControl{}, command::NameLanguage::kEnglish);
    EXPECT_EQ(results[1].status, Status::kNotReached);
    EXPECT_EQ(results[0].status, Status::kSucceeded);
    for (const auto& call : channel.Calls()) EXPECT_NE(call.id, "CAM1");

    // A stop during a device's read-out ends it without further traffic.
    FakeDeviceChannel stopping;
    stopping.AnswerAll(kReply);
    std::atomic<bool> stop{false};
    // The flag goes up inside the very first query. A call count of 1 then proves that neither the
    // next query of that device nor the next device was started.
    stopping.OnCall([&](const FakeDeviceChannel::Call&) { stop = true; });
    RunControl control;
    control.stop = &stop;
    std::vector<discovery::DeviceInfo> more = Fleet(3);
    results = ReadConfigurations(stopping, more, control, command::NameLanguage::kEnglish);
    EXPECT_EQ(stopping.Calls().size(), 1u);
    EXPECT_EQ(results[1].status, Status::kNotReached);
    EXPECT_EQ(results[2].status, Status::kNotReached);
}

}  // namespace
}  // namespace operations
