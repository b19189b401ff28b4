// The SDK's login and configuration calls against camsim's RTSP control service, both in
// this process, on loopback: a device alone on its RTSP port answers there on any address.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include "RtspPeers.h"
#include "common/platform/Clock.h"
#include "sdk/internal/LoginTarget.h"
#include "sdk/qx_net.h"
#include "tests/support/CamsimHost.h"
#include "tools/camsim/RtspMedia.h"

namespace {

using json = nlohmann::json;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Two devices on RTSP ports of their own, and two that share a port but have addresses
// this host does not own, so a connection there reaches neither.
class QxNetCamsim : public ::testing::Test {
protected:
    // If an assertion fails in here, GoogleTest skips the test body but still runs TearDown, so
    // TearDown must cope with m_camsim still being null.
    void SetUp() override {
        ASSERT_EQ(QX_NET_Init(), QX_OK);
        // The ports have to be chosen before the fleet is written, because the JSON copies their
        // numbers; the tests then reach the devices through the same array.
        for (auto& port : m_ports) port = sdktest::ClosedPort();
        // The index into m_ports picks the device: 0 is CAM1, 1 is CAM2, 2 is the pair sharing one
        // port and 3 is CAM5. What is left out matters too: CAM2 names no upgrade port and CAM5 no
        // user or password, so tests that expect 8008 or log in as admin/admin depend on camsim's
        // defaults.
        const json fleet = {
            {"devices",
             {{{"id", "CAM1"},
               {"ip", "192.168.77.10"},
               {"rtsp_port", m_ports[0]},
               {"mode", "main:2,sub:1"},
               {"rtsp", {{"user", "admin"}, {"password", "one:pw"}, {"upgrade_port", 9123}}}},
              {{"id", "CAM2"},
               {"ip", "192.168.77.11"},
               {"rtsp_port", m_ports[1]},
               {"rtsp", {{"user", "op"}, {"password", "two"}, {"auth", "basic"}}}},
              {{"count", 2}, {"subnet", "192.168.78.10/24"}, {"rtsp_port", m_ports[2]}},
              {{"id", "CAM5"},
               {"ip", "192.168.77.15"},
               {"rtsp_port", m_ports[3]},
               {"mode", "main:2,sub:1"},
               {"rtsp", {{"video", {"h264", "h265"}}, {"audio", "pcmu"}}}}}}};
        m_camsim = std::make_unique<testsupport::CamsimHost>(fleet);
        ASSERT_EQ(m_camsim->Error(), "");
    }
    // The time-out is set without a handle, so a value such as the 300 ms of one test would carry
    // over into the next one if it were not put back here.
    void TearDown() override {
        QX_NET_SetTimeout(QX_NET_DEFAULT_TIMEOUT_MS);
        m_camsim.reset();
    }

    // Logs in on loopback, where only the port tells the devices apart. A mismatch is recorded
    // with EXPECT, since ASSERT cannot be used in a function that returns a value; the test goes
    // on, so callers that need the login must check the handle themselves.
    QX_HANDLE Login(uint16_t port, const char* user, const char* password, int expected = QX_OK) {
        QX_NET_LOGIN_INFO info{};
        // The record starts zeroed and each copy stops one byte short of its array, so the text
        // stays NUL-terminated even when it is cut.
        std::strncpy(info.szUserName, user, sizeof(info.szUserName) - 1);
        std::strncpy(info.szPassword, password, sizeof(info.szPassword) - 1);
        std::strncpy(info.szAddress, "127.0.0.1", sizeof(info.szAddress) - 1);
        info.wPort = port;
        info.nLoginValue = QX_LOGIN_VALUE;
        QX_HANDLE handle = QX_INVALID_HANDLE;
        EXPECT_EQ(QX_NET_Login(&handle, &info), expected) << port << " " << user;
        return handle;
    }

    json Control(const json& command) { return m_camsim->Control(command); }

    // Returns a copy of the device's RTSP state as it is now. A test must call this again after
    // each change it wants to see. If the answer lists no device, at(0) throws and the test fails
    // with that exception.
    json DeviceRtsp(const char* id) {
        const json answer = Control({{"cmd", "get"}, {"device", id}});
        return answer.value("devices", json::array()).at(0).at("rtsp");
    }

    std::array<uint16_t, 4> m_ports{};
    std::unique_ptr<testsupport::CamsimHost> m_camsim;
};

// Every row is a separate login, and a successful one is logged out before the next, so no row
// depends on a session left by an earlier one.
TEST_F(QxNetCamsim, EachDeviceTakesOnlyItsOwnLoginWithItsScheme) {
    struct Case {
        size_t device;
        const char* user;
        const char* password;
        int expected;
    };
    // The first value indexes m_ports. The rows swap the two devices' passwords both ways, so
    // credentials shared across the fleet would show up as an unexpected success.
    const Case cases[] = {
        {0, "admin", "one:pw", QX_OK},        // Digest
        {0, "admin", "two", QX_ERR_AUTH},     // the other device's password
        {0, "Admin", "one:pw", QX_ERR_AUTH},  // user names are exact
        {0, "admin", "", QX_ERR_AUTH},
        {1, "op", "two", QX_OK},  // Basic, as that device asks
        {1, "op", "one:pw", QX_ERR_AUTH},
        {2, "admin", "admin", QX_ERR_IO},  // no device there: closed at once
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.device) + " " + c.user + "/" + c.password);
        const QX_HANDLE handle = Login(m_ports[c.device], c.user, c.password, c.expected);
        // The handle must agree with the return code: valid exactly when the login succeeded, and
        // still invalid after any refusal.
        EXPECT_EQ(handle != QX_INVALID_HANDLE, c.expected == QX_OK);
        if (handle != QX_INVALID_HANDLE) {
            EXPECT_EQ(QX_NET_Logout(handle), QX_OK);
        }
    }
}

TEST_F(QxNetCamsim, ChannelListAndUpgradePortComeFromTheDevice) {
    const QX_HANDLE handle = Login(m_ports[0], "admin", "one:pw");
    ASSERT_NE(handle, QX_INVALID_HANDLE);
    QX_CHANNEL_LIST list{};
    // The length works both ways. Going in, 0 is accepted as no stated size, while a nonzero size
    // below the record's is refused, as the end of this test shows. Coming out, it is the number
    // of bytes filled in.
    uint32_t length = 0;
    ASSERT_EQ(QX_NET_GetConfig(handle, "", CMD_GetChannelList, &list, &length), QX_OK);
    EXPECT_EQ(length, sizeof(list));
    // The fleet gives CAM1 the mode "main:2,sub:1", which must come back as two names in that
    // order, with the next slot left empty.
    EXPECT_EQ(list.dwCount, 2u);
    EXPECT_STREQ(list.szChannel[0], "main");
    EXPECT_STREQ(list.szChannel[1], "sub");
    EXPECT_STREQ(list.szChannel[2], "");

    QX_COMMUNICATION_PORT ports{};
    length = 0;
    ASSERT_EQ(QX_NET_GetConfig(handle, "", CMD_GetCommunicationPort, &ports, &length), QX_OK);
    EXPECT_EQ(ports.dwUpgradePort, 9123u);

    // A buffer smaller than the record is refused before anything is sent.
    length = sizeof(ports) - 1;
    EXPECT_EQ(QX_NET_GetConfig(handle, "", CMD_GetCommunicationPort, &ports, &length),
              QX_ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(QX_NET_Logout(handle), QX_OK);
}

TEST_F(QxNetCamsim, SettingsRoundTripAndReachTheDevice) {
    const QX_HANDLE handle = Login(m_ports[1], "op", "two");  // Basic on every call too
    ASSERT_NE(handle, QX_INVALID_HANDLE);

    // Five different values, so two fields swapped on the way out or back cannot cancel each other
    // unnoticed.
    QX_COLOR_INFO_S color{};
    color.nBrightness = 10;
    color.nContrast = 20;
    color.nSaturation = 30;
    color.nHue = 40;
    color.nSharpness = 255;
    ASSERT_EQ(QX_NET_SetConfig(handle, "stream1", CMD_SetColorInfo, &color, sizeof(color)), QX_OK);
    QX_COLOR_INFO_S read{};
    uint32_t length = 0;
    ASSERT_EQ(QX_NET_GetConfig(handle, "stream1", CMD_GetColorInfo, &read, &length), QX_OK);
    EXPECT_EQ(std::memcmp(&read, &color, sizeof(color)), 0);

    // All or nothing: one value out of the device's range changes none.
    QX_COLOR_INFO_S bad = color;
    // The brightness of 99 is the probe here: it differs from the stored 10, so reading 10
    // afterwards proves that the refusal caused by the hue of 300 also held back the other fields.
    bad.nBrightness = 99;
    bad.nHue = 300;
    EXPECT_EQ(QX_NET_SetConfig(handle, "", CMD_SetColorInfo, &bad, sizeof(bad)), QX_ERR_FAILED);
    ASSERT_EQ(QX_NET_GetConfig(handle, "", CMD_GetColorInfo, &read, &length), QX_OK);
    EXPECT_EQ(read.nBrightness, 10);

    const auto now = static_cast<uint32_t>(platform::SystemClock().WallSeconds());
    // Sets the device an hour slow on purpose. The time sync that follows carries the present
    // time, so an offset near zero at the end can only come from the sync; had it been ignored,
    // the offset would be about 3600 seconds.
    const QX_SYSTEM_TIME clock{8, now - 3600};
    ASSERT_EQ(QX_NET_SetConfig(handle, "", CMD_SetSystemTime, &clock, sizeof(clock)), QX_OK);
    const QX_TIME_SYNC sync{56, now, 29, 0, "ntp.lan", 123, 6};
    ASSERT_EQ(QX_NET_SetConfig(handle, "stream2", CMD_SetTimeSync, &sync, sizeof(sync)), QX_OK);
    const uint8_t start = 1;
    ASSERT_EQ(QX_NET_SetConfig(handle, "", CMD_UpdateFile, &start, 1), QX_OK);

    // From here the check goes through camsim's own control interface instead of the SDK, so a
    // mistake made the same way in the SDK's writing and reading would still be seen.
    const json rtsp = DeviceRtsp("CAM2");
    EXPECT_EQ(rtsp["color"]["sharpness"], 255);
    EXPECT_EQ(rtsp["ntp_server"], "ntp.lan");
    EXPECT_EQ(rtsp["timesync"]["param_a"], 29);
    EXPECT_EQ(rtsp["timesync"]["param_c"], 6);
    EXPECT_EQ(rtsp["upgrade_start"], 1);
    // The clock offset sits beside the "rtsp" object, not inside it, so DeviceRtsp cannot supply
    // it. The 5 seconds leave room for the time the calls take and for rounding to whole seconds.
    const json device = Control({{"cmd", "get"}, {"device", "CAM2"}})["devices"][0];
    EXPECT_LE(std::abs(device["clock_offset_s"].get<int64_t>()), 5);  // the time sync came last
    EXPECT_EQ(QX_NET_Logout(handle), QX_OK);
}

TEST_F(QxNetCamsim, PtzPointingAndTalkReachTheDevice) {
    const QX_HANDLE handle = Login(m_ports[0], "admin", "one:pw");
    ASSERT_NE(handle, QX_INVALID_HANDLE);
    json rtsp = DeviceRtsp("CAM1");
    // A device that has had no command yet shows -1, which differs from the 0 that StopTalk leaves
    // behind, so "never told" and "told to stop" can be told apart.
    EXPECT_EQ(rtsp["ptz"]["action"], -1);
    EXPECT_EQ(rtsp["talk_enable"], -1);

    // Both this record and the stop record further down begin with 16, yet the device shows action
    // 3 here and 16 there. The action therefore follows the command: CMD_PtzFirst + 2 gives 3, and
    // CMD_PtzLast gives 16.
    const QX_PTZ_CONTROL move{16, 3, 0, 7};
    ASSERT_EQ(QX_NET_PtzControl(handle, CMD_PtzFirst + 2, &move, sizeof(move)), QX_OK);
    QX_PTZ_PRESET preset{};
    preset.nPreset = 12;
    ASSERT_EQ(QX_NET_PtzControl(handle, CMD_PtzCallPreset, &preset, sizeof(preset)), QX_OK);
    ASSERT_EQ(QX_NET_Position3D(handle, 1, 640, 480, 10, 20, 100, 50), QX_OK);
    ASSERT_EQ(QX_NET_StartTalk(handle, nullptr, nullptr), QX_OK);
    rtsp = DeviceRtsp("CAM1");
    // Comparing whole objects also catches a missing or an additional key. The preset of 12 stands
    // beside the action, value and speed of the move, so calling a preset must leave those three
    // as they were.
    EXPECT_EQ(rtsp["ptz"], json({{"action", 3}, {"value", 3}, {"speed", 7}, {"preset", 12}}));
    EXPECT_EQ(rtsp["position3d"], json({{"mode", 1},
                                        {"window_width", 640},
                                        {"window_height", 480},
                                        {"x", 10},
                                        {"y", 20},
                                        {"width", 100},
                                        {"height", 50}}));
    EXPECT_EQ(rtsp["talk_enable"], 1);

    // The last command wins; the other device saw none of it.
    const QX_PTZ_CONTROL stop{16, 0, 0, 7};
    ASSERT_EQ(QX_NET_PtzControl(handle, CMD_PtzLast, &stop, sizeof(stop)), QX_OK);
    ASSERT_EQ(QX_NET_StopTalk(handle), QX_OK);
    rtsp = DeviceRtsp("CAM1");
    EXPECT_EQ(rtsp["ptz"]["action"], 16);
    EXPECT_EQ(rtsp["ptz"]["value"], 0);
    EXPECT_EQ(rtsp["talk_enable"], 0);
    // CAM2 still shows the -1 of an untouched device, which proves that the commands went only to
    // the device behind this login.
    EXPECT_EQ(DeviceRtsp("CAM2")["ptz"]["action"], -1);
    EXPECT_EQ(QX_NET_Logout(handle), QX_OK);
}

// What a live stream's callbacks saw.
struct StreamSink {
    // Guards every field below except the condition variable. The callbacks fill the sink while
    // the test thread waits, so the test takes this lock before it looks inside. The sink is
    // handed over as a bare pointer and has to outlive the stream, and the login too where that
    // was given the pointer.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::vector<uint8_t>> frames;
    // Alarm frames: type and bytes as given (the text with its NUL).
    std::vector<std::pair<int32_t, std::string>> alarms;
    std::vector<std::vector<uint8_t>> audio;
    // Overwritten by every call of OnFrame, whatever the type, so it holds the description that
    // came with the latest video, audio or alarm frame.
    tagQX_STREAM_INFO info{};
    int lost = 0;

    // The tests pass this function for both callbacks of QX_NET_StartStream, so the type alone
    // decides where the bytes go. They are copied under the lock, and the sink never keeps the
    // caller's pointer.
    static int OnFrame(QX_HANDLE, int32_t type, const unsigned char* data, uint32_t length,
                       uint64_t, const tagQX_STREAM_INFO* info, void* user) {
        auto* self = static_cast<StreamSink*>(user);
        std::lock_guard lock(self->mutex);
        if (type == QX_FRAME_VIDEO) self->frames.emplace_back(data, data + length);
        if (type == QX_FRAME_AUDIO) self->audio.emplace_back(data, data + length);
        // The string is built from the length and not up to the first NUL, so the terminator sent
        // with the text is kept and can be checked.
        if (QX_IsAlarmFrameType(type))
            self->alarms.emplace_back(type,
                                      std::string(reinterpret_cast<const char*>(data), length));
        self->info = *info;
        self->changed.notify_all();
        return 0;
    }
    static int OnStatus(QX_HANDLE, tagLIVE_NET_STAT status, void* user) {
        auto* self = static_cast<StreamSink*>(user);
        std::lock_guard lock(self->mutex);
        if (status == LIVE_NET_STAT_CONNECTION_LOST) ++self->lost;
        self->changed.notify_all();
        return 0;
    }
    // Sleeps until a callback makes the condition true or the limit passes, and returns the
    // condition's last result. The condition runs with the mutex held, so it may read the fields
    // directly but must not lock, and the caller must not hold the lock either.
    template <typename Done>
    bool WaitFor(milliseconds limit, Done done) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, limit, done);
    }
};

// The NAL unit types of an Annex B frame, and whether every unit has a 4-byte start code.
std::vector<int> NalTypes(const std::vector<uint8_t>& frame, bool& four_byte_codes) {
    std::vector<int> types;
    // Starts out true only for a frame longer than a start code, so an empty or tiny frame reports
    // false even though the loop finds nothing to object to.
    four_byte_codes = frame.size() > 4;
    // Looks for 00 00 01 and then at the byte before it. With 00 00 00 01 67, nothing matches at
    // 0; at 1 the pattern fits, the byte before is zero, and 0x67 & 0x1F gives type 7. The bound i
    // + 3 keeps the header byte inside the frame.
    for (size_t i = 0; i + 3 < frame.size(); ++i) {
        if (frame[i] != 0 || frame[i + 1] != 0 || frame[i + 2] != 1) continue;
        // A pattern at the very start of the frame has no byte in front of it, so it can only be a
        // 3-byte code.
        if (i == 0 || frame[i - 1] != 0) four_byte_codes = false;
        types.push_back(frame[i + 3] & 0x1F);
        // Together with the loop's own step this moves three bytes on, to the unit's header, so
        // the same start code is not counted twice.
        i += 2;
    }
    return types;
}

TEST_F(QxNetCamsim, LiveStreamStartsAtAKeyFrameWithItsSetsAndACutIsReported) {
    StreamSink sink;
    // The record is filled in by hand because the Login helper sets no status callback, and the
    // loss of the connection is reported through the login's callback, not the stream's.
    QX_NET_LOGIN_INFO login{};
    std::strcpy(login.szUserName, "admin");
    std::strcpy(login.szPassword, "one:pw");
    std::strcpy(login.szAddress, "127.0.0.1");
    login.wPort = m_ports[0];
    login.nLoginValue = QX_LOGIN_VALUE;
    login.pfnNetStatus = &StreamSink::OnStatus;
    login.pUser = &sink;
    QX_HANDLE handle = QX_INVALID_HANDLE;
    ASSERT_EQ(QX_NET_Login(&handle, &login), QX_OK);

    QX_HANDLE stream = QX_INVALID_HANDLE;
    tagQX_STREAM_INFO info{};
    // Taken before the stream is opened, so the time measured includes the opening. Thirty frames
    // at 25 a second span 29 gaps of 40 ms, or 1160 ms, which is why more than 1000 ms is
    // expected; frames sent in one burst would arrive sooner.
    const auto start = Clock::now();
    ASSERT_EQ(QX_NET_StartStream(&stream, handle, "sub", 0, &StreamSink::OnFrame, &info,
                                 &StreamSink::OnFrame, &sink),
              QX_OK);
    EXPECT_EQ(info.nCodec, QX_CODEC_H264);
    EXPECT_EQ(info.nWidth, 320);
    EXPECT_EQ(info.nHeight, 240);
    EXPECT_NEAR(info.dFrameRate, 25.0, 0.5);
    EXPECT_EQ(info.nAudioCodec, QX_AUDIO_NONE);
    // Real-time pacing: 30 frames take over a second, well under two.
    ASSERT_TRUE(sink.WaitFor(milliseconds(5000), [&] { return sink.frames.size() >= 30; }));
    EXPECT_GT(Clock::now() - start, milliseconds(1000));
    {
        // The lock lives only in this block. WaitFor takes the same mutex again further down, and
        // holding it until then would block both that call and the callbacks.
        std::lock_guard lock(sink.mutex);
        // A key frame: SPS, PPS, then its slices; any other frame: slices only.
        auto is_key = [](const std::vector<int>& types) {
            // The size is tested first so that the two indexed reads stay in range. In H.264, 7 is
            // an SPS, 8 a PPS and 5 a slice of an IDR picture, so {7, 8, 5, 5} counts as a key
            // frame and {7, 8} alone does not.
            return types.size() >= 3 && types[0] == 7 && types[1] == 8 &&
                   std::all_of(types.begin() + 2, types.end(), [](int t) { return t == 5; });
        };
        bool four = false;
        EXPECT_TRUE(is_key(NalTypes(sink.frames.front(), four)));
        int keys = 0;
        for (const auto& frame : sink.frames) {
            const auto types = NalTypes(frame, four);
            EXPECT_TRUE(four);
            ASSERT_FALSE(types.empty());
            if (is_key(types)) {
                ++keys;
            } else {
                EXPECT_TRUE(std::all_of(types.begin(), types.end(), [](int t) { return t == 1; }))
                    << ::testing::PrintToString(types);
            }
        }
        EXPECT_GE(keys, 1);
        EXPECT_LE(keys, 2);  // one a second
        EXPECT_EQ(sink.info.nWidth, 320);
        EXPECT_EQ(sink.lost, 0);
    }

    // The device reports how many streams it cut. Exactly one shows that the session was open
    // until now, so the loss awaited next is the result of this command.
    const json cut = Control({{"cmd", "cut"}, {"device", "CAM1"}});
    EXPECT_EQ(cut.value("streams", 0), 1) << cut.dump();
    EXPECT_TRUE(sink.WaitFor(milliseconds(5000), [&] { return sink.lost > 0; }));
    // Stopping must still succeed after the connection is gone: the handle belongs to the caller
    // until it is stopped.
    EXPECT_EQ(QX_NET_StopStream(handle, stream), QX_OK);
    EXPECT_EQ(QX_NET_Logout(handle), QX_OK);
}

// The NAL unit types of an Annex B frame of either codec, each behind a 4-byte start code.
std::vector<int> UnitTypes(int32_t codec, const std::vector<uint8_t>& frame,
                           bool& four_byte_codes) {
    std::vector<int> types;
    four_byte_codes = frame.size() > 4;
    for (size_t i = 0; i + 3 < frame.size(); ++i) {
        if (frame[i] != 0 || frame[i + 1] != 0 || frame[i + 2] != 1) continue;
        if (i == 0 || frame[i - 1] != 0) four_byte_codes = false;
        // The codecs keep the type in different bits of the header byte. H.264 uses the low five;
        // H.265 uses the six below the top bit, so 0x40 gives 32 and 0x26 gives 19.
        types.push_back(codec == QX_CODEC_H264 ? frame[i + 3] & 0x1F : (frame[i + 3] >> 1) & 0x3F);
        i += 2;
    }
    return types;
}

TEST_F(QxNetCamsim, BothCodecsArriveWithSetsBeforeEveryKeyFrameAndTheAudioBeside) {
    struct Case {
        const char* channel;
        int32_t codec;
        std::vector<int> sets;  // in front of every key frame, in this order
        std::vector<int> key_slices, other_slices;
    };
    // The channels take their codecs from the order of CAM5's "video" list. For H.265, 32, 33 and
    // 34 are the VPS, SPS and PPS, 19 and 20 are IDR slices, and 0 and 1 are ordinary trailing
    // slices.
    const Case cases[] = {
        {"main", QX_CODEC_H264, {7, 8}, {5}, {1}},
        {"sub", QX_CODEC_H265, {32, 33, 34}, {19, 20}, {0, 1}},
    };
    const QX_HANDLE handle = Login(m_ports[3], "admin", "admin");
    ASSERT_NE(handle, QX_INVALID_HANDLE);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channel);
        StreamSink sink;
        QX_HANDLE stream = QX_INVALID_HANDLE;
        tagQX_STREAM_INFO info{};
        ASSERT_EQ(QX_NET_StartStream(&stream, handle, c.channel, 0, &StreamSink::OnFrame, &info,
                                     &StreamSink::OnFrame, &sink),
                  QX_OK);
        EXPECT_EQ(info.nCodec, c.codec);
        EXPECT_EQ(info.nWidth, 320);
        EXPECT_EQ(info.nHeight, 240);
        // Two seconds: at least two key frames.
        ASSERT_TRUE(sink.WaitFor(milliseconds(6000), [&] { return sink.frames.size() >= 52; }));
        // The stream is stopped before the lock is taken, so the vectors no longer grow while they
        // are judged. The other order could hang if stopping has to wait for a callback that is
        // itself waiting for the mutex.
        EXPECT_EQ(QX_NET_StopStream(handle, stream), QX_OK);
        std::lock_guard lock(sink.mutex);
        auto in = [](const std::vector<int>& set, int type) {
            return std::find(set.begin(), set.end(), type) != set.end();
        };
        int keys = 0;
        for (size_t i = 0; i < sink.frames.size(); ++i) {
            bool four = false;
            const auto types = UnitTypes(c.codec, sink.frames[i], four);
            EXPECT_TRUE(four) << i;
            ASSERT_FALSE(types.empty()) << i;
            // The last unit decides, because a key frame begins with its parameter sets and only
            // its end is sure to be a slice.
            const bool key = in(c.key_slices, types.back());
            if (i == 0) {
                EXPECT_TRUE(key) << "the first frame is a key frame";
            }
            if (key) {
                ++keys;
                // Must come before std::equal, which reads as many types as there are sets without
                // knowing where the frame ends. It also demands at least one slice: {32, 33, 34,
                // 19} has four units against three sets and passes.
                ASSERT_GT(types.size(), c.sets.size()) << i;
                EXPECT_TRUE(std::equal(c.sets.begin(), c.sets.end(), types.begin()))
                    << i << ": " << ::testing::PrintToString(types);
                for (size_t t = c.sets.size(); t < types.size(); ++t)
                    EXPECT_TRUE(in(c.key_slices, types[t])) << i;
            } else {
                for (const int type : types)
                    EXPECT_TRUE(in(c.other_slices, type)) << i << ": " << type;
            }
        }
        EXPECT_GE(keys, 2);
        // G.711 in 20 ms packets: about 50 a second, beside the 25 pictures, and from the
        // start, while the pictures wait for the first key frame (up to a second).
        EXPECT_GE(sink.audio.size(), sink.frames.size() * 3 / 2);
        // With 52 pictures the count must lie between 78 and 174. Two packets per picture make
        // 104; up to a second of sound before the first key frame adds about 50, and the remaining
        // 20 are slack.
        EXPECT_LE(sink.audio.size(), sink.frames.size() * 2 + 70);
        // G.711 carries 8000 samples a second at one byte each, so 20 ms are 160 bytes.
        for (const auto& packet : sink.audio) EXPECT_EQ(packet.size(), 160u);
        EXPECT_EQ(info.nAudioCodec, QX_AUDIO_G711U);
        EXPECT_EQ(sink.info.nAudioCodec, QX_AUDIO_G711U);
    }
    EXPECT_EQ(QX_NET_Logout(handle), QX_OK);
}

TEST_F(QxNetCamsim, StreamInfoNamesTheG711LawTheCameraSends) {
    struct Case {
        const char* audio;  // the device's setting
        int32_t audioCodec;
        bool alaw;
    };
    const Case cases[] = {{"pcmu", QX_AUDIO_G711U, false}, {"pcma", QX_AUDIO_G711A, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.audio);
        // The law is changed before the stream is opened, because the information checked below is
        // handed out at the opening. Each case logs in afresh, so nothing remembered from the
        // previous law can answer for it.
        ASSERT_TRUE(
            Control(
                {{"cmd", "set"}, {"device", "CAM5"}, {"state", {{"rtsp", {{"audio", c.audio}}}}}})
                .value("ok", false));
        const QX_HANDLE handle = Login(m_ports[3], "admin", "admin");
        ASSERT_NE(handle, QX_INVALID_HANDLE);
        StreamSink sink;
        QX_HANDLE stream = QX_INVALID_HANDLE;
        tagQX_STREAM_INFO info{};
        ASSERT_EQ(QX_NET_StartStream(&stream, handle, "main", 0, &StreamSink::OnFrame, &info,
                                     &StreamSink::OnFrame, &sink),
                  QX_OK);
        EXPECT_EQ(info.nAudioCodec, c.audioCodec);
        ASSERT_TRUE(sink.WaitFor(milliseconds(5000), [&] { return sink.audio.size() >= 10; }));
        EXPECT_EQ(QX_NET_StopStream(handle, stream), QX_OK);
        EXPECT_EQ(QX_NET_Logout(handle), QX_OK);
        std::lock_guard lock(sink.mutex);
        EXPECT_EQ(sink.info.nAudioCodec, c.audioCodec);
        // The tone in the law the info names.
        const std::string& tone = camsim::TestTone(c.alaw);
        // A packet may begin anywhere in the tone, so it is searched for as one unbroken run
        // instead of being compared at a fixed place. Bytes in the other law would not be found,
        // even if the info named the right one.
        for (const auto& packet : sink.audio)
            EXPECT_NE(tone.find(std::string(packet.begin(), packet.end())), std::string::npos);
    }
}

// A camera that takes the session but sends no picture: the open fails at its time-out
// rather than handing out a stream without a size; once it sends, the stream opens.
TEST_F(QxNetCamsim, AStreamWithoutAPictureDoesNotOpen) {
    const QX_HANDLE handle = Login(m_ports[0], "admin", "one:pw");
    ASSERT_NE(handle, QX_INVALID_HANDLE);
    ASSERT_TRUE(Control({{"cmd", "stall"}, {"device", "CAM1"}}).value("ok", false));
    // Bounds the failing open below and stays in force for the second one, which therefore has to
    // get its first picture within 2500 ms.
    QX_NET_SetTimeout(2500);
    StreamSink sink;
    // Starts at a value that is not the invalid handle, so the check after the failed open proves
    // that the call itself wrote QX_INVALID_HANDLE.
    QX_HANDLE stream = 77;
    tagQX_STREAM_INFO info{};
    EXPECT_EQ(QX_NET_StartStream(&stream, handle, "main", 0, &StreamSink::OnFrame, &info,
                                 &StreamSink::OnFrame, &sink),
              QX_ERR_TIMEOUT);
    EXPECT_EQ(stream, QX_INVALID_HANDLE);
    ASSERT_TRUE(Control({{"cmd", "stall"}, {"device", "CAM1"}, {"on", false}}).value("ok", false));
    ASSERT_EQ(QX_NET_StartStream(&stream, handle, "main", 0, &StreamSink::OnFrame, &info,
                                 &StreamSink::OnFrame, &sink),
              QX_OK);
    EXPECT_EQ(info.nWidth, 320);
    EXPECT_EQ(QX_NET_StopStream(handle, stream), QX_OK);
    EXPECT_EQ(QX_NET_Logout(handle), QX_OK);
}

TEST_F(QxNetCamsim, AlarmTextsArriveWithTheirTypeBesideTheStream) {
    StreamSink sink;
    const QX_HANDLE handle = Login(m_ports[0], "admin", "one:pw");
    ASSERT_NE(handle, QX_INVALID_HANDLE);
    QX_HANDLE stream = QX_INVALID_HANDLE;
    tagQX_STREAM_INFO info{};
    // Raised before the stream: not its business.
    ASSERT_TRUE(Control({{"cmd", "alarm"}, {"device", "CAM1"}, {"type", 4}, {"text", "old"}})
                    .value("ok", false));
    ASSERT_EQ(QX_NET_StartStream(&stream, handle, "main", 0, &StreamSink::OnFrame, &info,
                                 &StreamSink::OnFrame, &sink),
              QX_OK);
    ASSERT_TRUE(sink.WaitFor(milliseconds(5000), [&] { return sink.frames.size() >= 5; }));
    // The alarm channel's poll is held by the device once it is up.
    const auto polled = Clock::now() + milliseconds(5000);
    json answer;
    // Repeats the alarm until the device answers that a poll was waiting for it. From then on the
    // alarm channel is known to be up, and what is raised next must arrive. The deadline keeps a
    // channel that never comes up from looping forever.
    do {
        std::this_thread::sleep_for(milliseconds(50));
        answer = Control({{"cmd", "alarm"},
                          {"device", "CAM1"},
                          {"type", 8},
                          {"text", "Motion DATE=2027-01-02 10:00:00;zone 3"}});
        ASSERT_TRUE(answer.value("ok", false)) << answer.dump();
    } while (answer.value("polls", 0) == 0 && Clock::now() < polled);
    // Catches both ways of going wrong: 0 means the loop ran into its deadline, and more than 1
    // would mean that a single stream holds several polls.
    ASSERT_EQ(answer.value("polls", 0), 1) << answer.dump();
    const struct {
        int type;
        const char* text;
    } raised[] = {{16, "Video loss"}, {4096, "Disk full"}, {4, ""}};
    // Raised back to back, without waiting for a new poll, so alarms that fall between two polls
    // must be kept by the device and delivered in order. The last one has no text and tests the
    // shortest frame, a lone NUL.
    for (const auto& alarm : raised)
        ASSERT_TRUE(
            Control(
                {{"cmd", "alarm"}, {"device", "CAM1"}, {"type", alarm.type}, {"text", alarm.text}})
                .value("ok", false));
    ASSERT_TRUE(sink.WaitFor(milliseconds(5000), [&] { return sink.alarms.size() >= 4; }));
    {
        std::lock_guard lock(sink.mutex);
        // Only what came after the poll went up: the first "Motion" raised may have come
        // before it and is then not delivered, the one it was answered with is.
        ASSERT_GE(sink.alarms.size(), 4u);
        const size_t first = sink.alarms.size() - 4;
        // The lengths count the terminator: this text has 38 characters and arrives as 39 bytes.
        // Building the string from pointer and length takes in the literal's own NUL, which the
        // plain constructor would drop.
        EXPECT_EQ(sink.alarms[first],
                  std::make_pair(8, std::string("Motion DATE=2027-01-02 10:00:00;zone 3", 39)));
        EXPECT_EQ(sink.alarms[first + 1], std::make_pair(16, std::string("Video loss", 11)));
        EXPECT_EQ(sink.alarms[first + 2], std::make_pair(4096, std::string("Disk full", 10)));
        EXPECT_EQ(sink.alarms[first + 3], std::make_pair(4, std::string(1, '\0')));
        for (const auto& [type, text] : sink.alarms) EXPECT_NE(text, std::string("old", 4));
    }
    EXPECT_EQ(QX_NET_StopStream(handle, stream), QX_OK);
    // Stopped: neither the stream nor its alarm channel calls back.
    const size_t seen = sink.alarms.size();
    ASSERT_TRUE(Control({{"cmd", "alarm"}, {"device", "CAM1"}, {"type", 8}, {"text", "late"}})
                    .value("ok", false));
    // Something that must not happen gives no signal to wait for, so the test allows a late
    // callback a fixed time to show itself.
    std::this_thread::sleep_for(milliseconds(300));
    {
        std::lock_guard lock(sink.mutex);
        EXPECT_EQ(sink.alarms.size(), seen);
    }
    EXPECT_EQ(QX_NET_Logout(handle), QX_OK);
}

TEST_F(QxNetCamsim, ChannelsAreCheckedOnBothSides) {
    const QX_HANDLE handle = Login(m_ports[0], "admin", "one:pw");
    ASSERT_NE(handle, QX_INVALID_HANDLE);
    QX_COLOR_INFO_S color{};
    uint32_t length = 0;
    EXPECT_EQ(QX_NET_GetConfig(handle, "main", CMD_GetColorInfo, &color, &length), QX_OK);
    // A well-formed name that the device does not have gets a different code from the malformed
    // names below, so a caller can tell an absent channel from a bad argument.
    EXPECT_EQ(QX_NET_GetConfig(handle, "other", CMD_GetColorInfo, &color, &length),
              QX_ERR_NOT_SUPPORTED);
    // Each name holds a slash, a space or a question mark, characters that would alter the path or
    // query of a request if they were passed on as they are.
    for (const char* channel : {"../main", "main/x", "a b", "main?x=1"})
        EXPECT_EQ(QX_NET_GetConfig(handle, channel, CMD_GetColorInfo, &color, &length),
                  QX_ERR_INVALID_ARG)
            << channel;
    // Commands the library does not carry, and a record too short for its command.
    EXPECT_EQ(QX_NET_GetConfig(handle, "", CMD_SetColorInfo, &color, &length),
              QX_ERR_NOT_SUPPORTED);
    EXPECT_EQ(QX_NET_SetConfig(handle, "", CMD_SetColorInfo, &color, sizeof(color) - 1),
              QX_ERR_INVALID_ARG);
    EXPECT_EQ(QX_NET_Logout(handle), QX_OK);
    // The same call succeeded at the top of this test, so the logout alone makes the handle
    // invalid.
    EXPECT_EQ(QX_NET_GetConfig(handle, "", CMD_GetColorInfo, &color, &length), QX_ERR_BAD_HANDLE);
}

TEST_F(QxNetCamsim, ASilencedDeviceTimesOutAndACancelEndsAPendingCall) {
    const QX_HANDLE handle = Login(m_ports[0], "admin", "one:pw");
    ASSERT_NE(handle, QX_INVALID_HANDLE);
    ASSERT_TRUE(Control({{"cmd", "silence"}, {"device", "CAM1"}}).value("ok", false));

    ASSERT_EQ(QX_NET_SetTimeout(300), QX_OK);
    QX_COLOR_INFO_S color{};
    uint32_t length = 0;
    const auto start = Clock::now();
    EXPECT_EQ(QX_NET_GetConfig(handle, "", CMD_GetColorInfo, &color, &length), QX_ERR_TIMEOUT);
    // Ten times the 300 ms set above: loose enough for a busy machine, yet far below a longer
    // time-out that might have stayed in force.
    EXPECT_LT(Clock::now() - start, milliseconds(3000));
    Login(m_ports[0], "admin", "one:pw", QX_ERR_TIMEOUT);

    // Long enough that the pending call cannot end by itself during the test. Its return within
    // 500 ms of the cancel can then only be the cancel's doing.
    ASSERT_EQ(QX_NET_SetTimeout(20'000), QX_OK);
    std::atomic<int> result{1};
    std::thread call([&] {
        uint32_t n = 0;
        QX_COLOR_INFO_S out{};
        result = QX_NET_GetConfig(handle, "", CMD_GetColorInfo, &out, &n);
    });
    // Gives the thread time to get into its call, since the cancel is meant to meet one that is
    // already waiting.
    std::this_thread::sleep_for(milliseconds(200));
    const auto cancelled_at = Clock::now();
    EXPECT_EQ(QX_NET_CancelLogin(handle), QX_OK);
    // The join comes before the result is read, so the value is the one the call returned and not
    // the initial 1.
    call.join();
    EXPECT_LT(Clock::now() - cancelled_at, milliseconds(500));
    EXPECT_EQ(result.load(), QX_ERR_CANCELLED);

    // The login outlives the cancel: once the device answers again, so do the calls.
    ASSERT_TRUE(Control({{"cmd", "answer"}, {"device", "CAM1"}}).value("ok", false));
    EXPECT_EQ(QX_NET_GetConfig(handle, "", CMD_GetColorInfo, &color, &length), QX_OK);
    // The fleet sets no color for CAM1, so this is camsim's own default, and finding it in the
    // zeroed record shows that a real answer arrived.
    EXPECT_EQ(color.nBrightness, 50);
    EXPECT_EQ(QX_NET_Logout(handle), QX_OK);
}

TEST_F(QxNetCamsim, TheStreamHalfFindsTheLoginsTargetAndItsCancels) {
    const QX_HANDLE handle = Login(m_ports[1], "op", "two");
    ASSERT_NE(handle, QX_INVALID_HANDLE);
    auto target = qxnet::FindLoginTarget(handle);
    ASSERT_TRUE(target);
    EXPECT_EQ(target->address, "127.0.0.1");
    EXPECT_EQ(target->port, m_ports[1]);
    EXPECT_EQ(target->user, "op");
    EXPECT_EQ(target->password, "two");
    // Only a change of the epoch is checked, not its direction or step. Whoever holds a target can
    // remember the value and compare it later to learn that a cancel came in between.
    const uint64_t before = target->cancel_epoch();
    EXPECT_EQ(QX_NET_CancelLogin(handle), QX_OK);
    EXPECT_NE(target->cancel_epoch(), before);
    // Noted again after the cancel, so the next comparison sees the change made by the logout and
    // not the one already made by the cancel.
    const uint64_t cancelled = target->cancel_epoch();
    EXPECT_EQ(QX_NET_Logout(handle), QX_OK);
    EXPECT_NE(target->cancel_epoch(), cancelled);
    // The lookup by handle ends with the logout, while the target obtained earlier can still be
    // read, as the line above does. A stream holding one can thus notice that its login is gone.
    EXPECT_FALSE(qxnet::FindLoginTarget(handle));
    EXPECT_FALSE(qxnet::FindLoginTarget(QX_INVALID_HANDLE));
}

// Six threads make 20 calls each, 60 on either login. The two devices have different upgrade
// ports, so an answer delivered to a call on the other login is counted as wrong.
TEST_F(QxNetCamsim, CallsFromManyThreadsOnOneLoginEachGetTheirOwnAnswer) {
    const QX_HANDLE first = Login(m_ports[0], "admin", "one:pw");
    const QX_HANDLE second = Login(m_ports[1], "op", "two");
    ASSERT_NE(first, QX_INVALID_HANDLE);
    ASSERT_NE(second, QX_INVALID_HANDLE);
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        // The loop variable is captured by value because it moves on while the thread runs.
        // Everything else is taken by reference, which holds because all threads are joined before
        // those variables go away.
        threads.emplace_back([&, t] {
            const QX_HANDLE handle = t % 2 == 0 ? first : second;
            // 9123 is set for CAM1 in the fleet; 8008 is what camsim reports for CAM2, which sets
            // none.
            const uint32_t expected = t % 2 == 0 ? 9123u : 8008u;
            for (int i = 0; i < 20; ++i) {
                QX_COMMUNICATION_PORT ports{};
                uint32_t length = 0;
                if (QX_NET_GetConfig(handle, "", CMD_GetCommunicationPort, &ports, &length) !=
                        QX_OK ||
                    ports.dwUpgradePort != expected)
                    ++wrong;
            }
        });
    }
    // Joining first makes the count final and keeps the logouts below from pulling a handle away
    // from a call still running.
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(QX_NET_Logout(first), QX_OK);
    EXPECT_EQ(QX_NET_Logout(second), QX_OK);
}

}  // namespace
