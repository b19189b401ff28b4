// The additional-function apply over a fake channel: which steps run for which flags, what
// each device is sent, and what counts as its failure.

#include <gtest/gtest.h>

#include "lorvex/operations/AdditionalFunctionApply.h"
#include "tests/support/FakeDeviceChannel.h"

namespace operations {
namespace {

using testsupport::FakeDeviceChannel;

// The mix picks out which devices a step addresses: SOC is the only target with the third field
// set, and CAM2 alone already has type NVR and a lens value of 2. A setting sent "where it
// differs" therefore reaches a different subset of the three for each field.
std::vector<AffiTarget> Devices() {
    return {{{"CAM", "192.168.77.130", false}, "IPC", 0},
            {{"SOC", "192.168.77.131", true}, "IPC", 0},
            {{"CAM2", "192.168.77.132", false}, "NVR", 2}};
}

// Flattens the recorded calls to "ID ? text" for a query and "ID ! text" for the other kinds.
// Comparing the whole list then checks the device, the order and the way of sending in one step.
std::vector<std::string> Sent(const FakeDeviceChannel& channel) {
    std::vector<std::string> lines;
    for (const auto& call : channel.Calls())
        lines.push_back(call.id + (call.kind == FakeDeviceChannel::Kind::kQuery ? " ? " : " ! ") +
                        call.text);
    return lines;
}

const char* kEquip =
    "equipcfg -act set -IRCUT 1 -IRLIGHT 0 -IRCOLOR 0 -ALARMHOST 0 -PTZWIPER 0 -GPS 1";

// SOC is missing from the expected list because the equipment command goes to the other two
// devices only. It still has to report success, since a step that does not concern a device must
// not count against it.
TEST(AdditionalFunctionApply, NoFlagSendsOnlyTheEquipmentCommand) {
    FakeDeviceChannel channel;
    channel.AnswerAll();
    platform::VirtualClock clock;
    AffiApplySettings s;
    s.m_nAffiIrCut = 5;  // normalised to 1
    s.m_nAffiGps = 1;
    const auto results = ApplyAdditionalFunction(channel, clock, Devices(), s, RunControl{});
    EXPECT_EQ(Sent(channel), (std::vector<std::string>{std::string("CAM ! ") + kEquip,
                                                       std::string("CAM2 ! ") + kEquip}));
    for (const auto& r : results) {
        EXPECT_EQ(r.status, Status::kSucceeded) << r.id;
        EXPECT_EQ(r.message_id, kMsgAffiSucceeded);
    }
}

TEST(AdditionalFunctionApply, SensorProfilesEquipmentAndBootSettingsInOrder) {
    FakeDeviceChannel channel;
    channel.AnswerAll();
    platform::VirtualClock clock;
    AffiApplySettings s;
    s.m_nAffiIrCut = 1;
    s.m_nAffiGps = 1;
    s.m_strAffiSensor = "IMX122";
    s.m_bAffiSensorSet = 1;
    s.m_strAffiMaxHeight = "1080";
    s.m_bAffiMaxHeightSet = 1;
    s.m_strAffiDevType = "NVR";
    s.m_bAffiDevTypeChanged = 1;
    s.m_nAffiLensIrCut = 1;
    s.m_bAffiLensChanged = 1;
    // Only entry 3 is changed, so code 3 alone is expected to differ: {1, 2, 0} goes out as
    // profile 1, level 30 and bIDREnable 0, the middle 2 standing for level 30.
    s.m_affiStreams[3] = {1, 2, 0};
    const uint64_t before = clock.ElapsedMs();
    ApplyAdditionalFunction(channel, clock, Devices(), s, RunControl{});
    std::vector<std::string> expected;
    // The code is the outer loop: CAM and CAM2 both get code 0 before either gets code 1. SOC
    // receives no profile command, which gives 6 x 2 = 12 lines.
    for (int code = 0; code < 6; ++code) {
        const std::string profile =
            code == 3 ? "-profile 1 -level 30 -bIDREnable 0" : "-profile 3 -level 60 -bIDREnable 2";
        for (const char* id : {"CAM", "CAM2"})
            expected.push_back(std::string(id) + " ! veprofile -act set -vesize " +
                               std::to_string(code) + " " + profile);
    }
    expected.push_back(std::string("CAM ! ") + kEquip);
    expected.push_back(std::string("CAM2 ! ") + kEquip);
    const std::string head = "bootargs -act set  -sensor IMX122 -maxheight 1080";
    // The device type goes where it differs; the lens part joins at the first SoC device
    // whose lens differs and stays for the ones after it.
    expected.push_back("CAM ! version -act set -devtype_select 1 -devtype NVR");
    // Within the boot step each device gets its type first, as a plain send, and then its boot
    // settings, as a query whose reply counts. CAM2 is already an NVR, so it gets the query alone.
    expected.push_back("CAM ? " + head);
    expected.push_back("SOC ! version -act set -devtype_select 1 -devtype NVR");
    expected.push_back("SOC ? " + head + "  -lensIRCut  1 ");
    expected.push_back("CAM2 ? " + head + "  -lensIRCut  1 ");
    EXPECT_EQ(Sent(channel), expected);
    // The profile pause falls once per code, not once per send (6 for 12 commands), and the boot
    // pause once per device (3), whether or not a type was sent. The virtual clock moves by just
    // these pauses.
    EXPECT_EQ(clock.ElapsedMs() - before, 6u * kProfileStepPauseMs + 3u * kBootStepPauseMs);
}

// Two kinds of failure meet here: CAM's equipment command cannot be sent, while the boot query
// finds SOC and CAM2 silent.
TEST(AdditionalFunctionApply, FailuresAreTheDevicesOwn) {
    FakeDeviceChannel channel;
    channel.Answer("CAM");  // SOC and CAM2 give no reply to the boot query
    channel.FailSends("CAM");
    platform::VirtualClock clock;
    AffiApplySettings s;
    s.m_bAffiCpuSet = 1;
    const auto results = ApplyAdditionalFunction(channel, clock, Devices(), s, RunControl{});
    // CAM does answer the later boot query, yet its result stays kSendFailed: a later success does
    // not cover an earlier failure.
    EXPECT_EQ(results[0].status, Status::kSendFailed);
    EXPECT_EQ(results[0].message_id, kMsgAffiFailed);
    EXPECT_EQ(results[1].status, Status::kNoReply);
    EXPECT_EQ(results[2].status, Status::kNoReply);
    // The equipment step ended at CAM's failed send: CAM2 was not sent it.
    for (const auto& line : Sent(channel)) EXPECT_NE(line, std::string("CAM2 ! ") + kEquip);
}

// The '#' would open a further field in the datagram, here a second ID. The refusal holds for all
// three devices even though every send and query would have succeeded on this channel.
TEST(AdditionalFunctionApply, ATextThatCannotTravelIsRefusedNotSent) {
    FakeDeviceChannel channel;
    channel.AnswerAll();
    platform::VirtualClock clock;
    AffiApplySettings s;
    s.m_strAffiSensor = "IMX122#ID=OTHER";
    s.m_bAffiSensorSet = 1;
    const auto results = ApplyAdditionalFunction(channel, clock, Devices(), s, RunControl{});
    for (const auto& r : results) EXPECT_EQ(r.status, Status::kRefused) << r.id;
    // Only the boot settings carry the sensor text, so only they must be absent; other steps may
    // still have sent their commands.
    for (const auto& line : Sent(channel)) EXPECT_EQ(line.find("bootargs"), std::string::npos);
}

}  // namespace
}  // namespace operations
