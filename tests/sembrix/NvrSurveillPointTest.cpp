// The recorder point against camsim's recorder in this process, on loopback (run under
// scripts/netns): the block size tables and input kinds, rights, the PTZ table, level
// switches, playback control and the position thread, refused logins, status messages.

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "common/platform/Base64.h"
#include "sdk/qx_net.h"
#include "sembrix/NvrSurveillPoint.h"
#include "tests/support/CamsimHost.h"
#include "tests/support/LogCapture.h"

namespace {

using json = nlohmann::json;
using std::chrono::milliseconds;
using Steady = std::chrono::steady_clock;

constexpr auto kWait = milliseconds(10000);

// A message window: keeps every message posted to it.
class Window : public platform::PostTarget {
public:
    // The lock is released before the notify, so a woken waiter does not run straight into it.
    bool Post(platform::WindowMessage message) override {
        {
            std::lock_guard lock(m_mutex);
            m_messages.push_back(message);
        }
        m_cv.notify_all();
        return true;
    }
    // Looks through the messages already kept before it waits, so one posted earlier counts too.
    // Messages are not removed: a second call for the same number finds the same first message
    // again. `found` is left alone on a timeout.
    bool WaitFor(uint32_t message, milliseconds limit, platform::WindowMessage* found = nullptr) {
        std::unique_lock lock(m_mutex);
        return m_cv.wait_for(lock, limit, [&] {
            for (const auto& m : m_messages) {
                if (m.message != message) continue;
                if (found != nullptr) *found = m;
                return true;
            }
            return false;
        });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<platform::WindowMessage> m_messages;
};

// For states that can be asked but give no signal. The condition is tested before the clock, so it
// runs at least once even with a limit of 0; after that it is tried about every 20 ms.
template <typename Pred>
bool Eventually(Pred pred, milliseconds limit = kWait) {
    const auto until = Steady::now() + limit;
    while (!pred()) {
        if (Steady::now() > until) return false;
        std::this_thread::sleep_for(milliseconds(20));
    }
    return true;
}

// A point made by CreateNvrSurveillPoint goes back through its matching function instead of
// `delete`. unique_ptr does not call this for a null pointer.
struct PointDeleter {
    void operator()(CNvrSurveillPoint* point) const { DestoryNvrSurveillPoint(point); }
};
using Point = std::unique_ptr<CNvrSurveillPoint, PointDeleter>;

class NvrPoint : public ::testing::Test {
protected:
    // Each test gets a recorder of its own on a free port, so counters, rights and failure
    // settings do not carry over from one test to the next.
    void SetUp() override {
        m_port = testsupport::FreeTcpPort();
        m_camsim = std::make_unique<testsupport::CamsimHost>(testsupport::RecorderFleet(m_port));
        ASSERT_EQ(m_camsim->Error(), "");
    }

    // Sets the point up without logging in; the tests call Login or StartPreview themselves. The
    // struct starts zeroed, so fields not named here are 0. The default channel 2 comes back in
    // the PTZ and read checks.
    Point MakePoint(const char* user, const char* password, int channel = 2) {
        Point point(CreateNvrSurveillPoint());
        surveillpoint_info_t info{};
        std::strcpy(info.szDeviceName, "recorder");
        std::strcpy(info.szAddress, "127.0.0.1");
        std::strcpy(info.szUserName, user);
        std::strcpy(info.szPassword, password);
        info.nPort = m_port;
        info.wNvrPort = m_port;
        info.nNvrChannel = channel;
        info.nKeepChannelName = 1;
        point->SetDeviceInfo(&info);
        return point;
    }
    // A point on `channel` of the recorder, started on `media` and drawing into `video`.
    Point StartedPoint(int channel, const char* media, Window& video) {
        Point point = MakePoint("admin", "adm", channel);
        point->SetVideoWndHandle(&video);
        point->SetChannel(media);
        EXPECT_EQ(point->StartPreview(), 1);
        return point;
    }
    // Without an argument it reads the recorder's state, with an object it changes a setting. The
    // tests take a null result as a failed request.
    json Recorder(const json& set = nullptr) { return m_camsim->Recorder("NVR1", set); }
    // The first playback the recorder is running, or null JSON if there is none. Callers test
    // is_null() for "nothing was played".
    json Playback() {
        const json playbacks = Recorder().value("playbacks", json::array());
        return playbacks.empty() ? json() : playbacks.at(0);
    }
    // A running total, so tests take it before a call and compare afterwards. It is 0 while the
    // recorder has reported no read.
    uint64_t Reads() { return Recorder().at("reads").value("count", uint64_t{0}); }
    uint64_t Writes() { return Recorder().at("writes").value("count", uint64_t{0}); }

    uint16_t m_port = 0;
    std::unique_ptr<testsupport::CamsimHost> m_camsim;
};

// The size is given on purpose: the blocks contain zero bytes, at which a string made from the
// pointer alone would end.
std::string Bytes(const void* data, size_t size) {
    return std::string(static_cast<const char*>(data), size);
}

// Compares three things for each read: the result, whether the recorder was asked, and the size
// and input it received. The caller's buffer may be larger than the block, but the size sent is
// the block's own.
TEST_F(NvrPoint, ReadBlocksAreCheckedAndSentWithTheirOwnSizeAndInput) {
    Point point = MakePoint("admin", "adm");
    ASSERT_EQ(point->Login(), 1);
    const int32_t channel = 2;
    const std::array<uint8_t, 20> block20{1,  2,  3,  4,  5,  6,  7,  8,  9,  10,
                                          11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
    // One call and its expected effect. `result` is what the caller sees, the two sent_ fields are
    // what the recorder reports afterwards.
    struct Case {
        const char* what;
        long command;
        const void* input;
        long input_length;
        long output_size;
        int result;
        long sent_size;          // -1: nothing reaches the recorder
        std::string sent_input;  // as the recorder got it
    };
    // What the recorder is expected to receive when a block takes a channel but the caller's input
    // is missing or has the wrong length.
    const std::string zero4(4, '\0');
    // The first two rows frame a limit: 1179 bytes are refused, while a buffer of 2000 goes out as
    // 1180. An input of the wrong length is replaced by zeros of the right length and the call
    // still succeeds: 3 bytes become 4 zeros, 19 bytes become 20.
    const Case cases[] = {
        {"one byte short", 0x50000012, &channel, 4, 1179, 0, -1, ""},
        {"room to spare", 0x50000012, &channel, 4, 2000, 1, 1180, Bytes(&channel, 4)},
        {"exactly the size", 0x50000001, nullptr, 0, 132, 1, 132, ""},
        {"no input for a block without", 0x50000003, &channel, 4, 28, 1, 28, ""},
        {"a channel of the wrong length", 0x50000007, &channel, 3, 196, 1, 196, zero4},
        {"no channel given", 0x50000033, nullptr, 0, 4, 1, 4, zero4},
        {"a 20-byte block", 0x50000017, block20.data(), 20, 8, 1, 8, Bytes(block20.data(), 20)},
        {"a 20-byte block cut short", 0x50000017, block20.data(), 19, 8, 1, 8,
         std::string(20, '\0')},
        {"the caller's size", 0x50000020, nullptr, 0, 77, 1, 77, ""},
        {"the user list", 0x50000023, nullptr, 0, 1024, 1, 1024, ""},
        {"unknown block", 0x50000099, nullptr, 0, 100, 0, -1, ""},
        {"a write block", 0x60000007, nullptr, 0, 400, 0, -1, ""},
    };
    std::array<uint8_t, 2000> output{};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::LogCapture log;
        const uint64_t before = Reads();
        long returned = -1;
        // The method takes a plain void pointer, so the cast drops the const of the table's
        // inputs.
        EXPECT_EQ(point->NVRGetConfig(c.command, const_cast<void*>(c.input), c.input_length,
                                      output.data(), c.output_size, &returned),
                  c.result);
        // A failure writes exactly one line, a success none. The log capture is new for each row,
        // so the count belongs to this call.
        EXPECT_EQ(log.Count("CNvrSurveillPoint::NVRGetConfig failed"), c.result == 0 ? 1 : 0);
        const json reads = Recorder().at("reads");
        // For a refused call the unchanged count is the whole check. The size and input shown by
        // the recorder would still be those of an earlier read.
        if (c.sent_size < 0) {
            EXPECT_EQ(reads.value("count", uint64_t{0}), before);
            continue;
        }
        EXPECT_EQ(reads.value("count", uint64_t{0}), before + 1);
        EXPECT_EQ(reads.value("size", -1L), c.sent_size);
        EXPECT_EQ(platform::Base64Decode(reads.value("input", "")), c.sent_input);
    }
    // Null output or returned-length pointers fail before the recorder is asked.
    const uint64_t before = Reads();
    long returned = 0;
    EXPECT_EQ(point->NVRGetConfig(0x50000001, nullptr, 0, nullptr, 132, &returned), 0);
    EXPECT_EQ(point->NVRGetConfig(0x50000001, nullptr, 0, output.data(), 132, nullptr), 0);
    EXPECT_EQ(Reads(), before);
    // A refusal by the recorder fails too.
    ASSERT_FALSE(Recorder({{"failing", {"0x50000001"}}}).is_null());
    // The arguments are correct, so the failure comes from the recorder, which was told just
    // before to refuse this command.
    EXPECT_EQ(point->NVRGetConfig(0x50000001, nullptr, 0, output.data(), 132, &returned), 0);
}

// Writes are stricter than reads: a longer buffer is refused as well, where a read would accept
// it.
TEST_F(NvrPoint, WriteBlocksNeedTheirExactLength) {
    Point point = MakePoint("admin", "adm");
    ASSERT_EQ(point->Login(), 1);
    struct Case {
        long command;
        long length;
        bool data;
        int result;
    };
    // For 0x60000007 the lengths 196 and 204 on either side of 200 fail. 0x60000034 takes 5 bytes
    // but not 0. The last rows are an unknown command, a missing buffer and a read command handed
    // to the write call.
    const Case cases[] = {
        {0x60000007, 196, true, 0},  {0x60000007, 200, true, 1},  {0x60000007, 204, true, 0},
        {0x60000012, 1184, true, 1}, {0x60000012, 1180, true, 0}, {0x60000002, 44, true, 1},
        {0x60000034, 0, true, 0},    {0x60000034, 5, true, 1},    {0x60000026, 112, true, 1},
        {0x60000099, 8, true, 0},    {0x60000003, 28, false, 0},  {0x50000003, 28, true, 0},
    };
    std::array<uint8_t, 2000> data{};
    data[0] = 1;  // channel 1 where a block takes one
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.command) + "/" + std::to_string(c.length));
        testsupport::LogCapture log;
        const uint64_t before = Writes();
        EXPECT_EQ(point->NVRSetConfig(c.command, c.data ? data.data() : nullptr, c.length, nullptr,
                                      0, nullptr),
                  c.result);
        EXPECT_EQ(log.Count("CNvrSurveillPoint::NVRSetConfig failed"), c.result == 0 ? 1 : 0);
        const json writes = Recorder().at("writes");
        // A refused write must leave the recorder's count where it was, so the check has to happen
        // before anything is sent.
        EXPECT_EQ(writes.value("count", uint64_t{0}), before + (c.result == 1 ? 1 : 0));
        if (c.result == 1) {
            EXPECT_EQ(writes.value("length", -1L), c.length);
        }
    }
}

// Starts with a user without rights, then grants them on the recorder and goes on with the same
// login. The PTZ table after that depends on the rights granted in between.
TEST_F(NvrPoint, TheGuardedBlockAndPtzFollowTheUsersRights) {
    Point point = MakePoint("guest", "gst");
    ASSERT_EQ(point->Login(), 1);
    std::array<uint8_t, 12> guarded{};
    {
        testsupport::LogCapture log;
        const uint64_t before = Writes();
        EXPECT_EQ(point->NVRSetConfig(0x60000010, guarded.data(), 12, nullptr, 0, nullptr), 0);
        // A call refused for lack of rights does not write the usual failure line; it writes one
        // with the user and the rights found.
        EXPECT_EQ(log.Count("CNvrSurveillPoint::NVRSetConfig failed"), 0);
        EXPECT_EQ(log.Count("user = guest,  auth = 0"), 1);
        EXPECT_EQ(Writes(), before);
        EXPECT_EQ(point->DealPtz(0x40000001, 40, 1), 0);
        EXPECT_EQ(Recorder().at("ptz").value("count", -1), 0);
    }
    // 0x0C is 8 + 4. There is no new Login call after it, so the point has to notice the changed
    // rights by itself.
    ASSERT_FALSE(Recorder({{"rights", {{"guest", 0x0C}}}}).is_null());
    EXPECT_EQ(point->NVRSetConfig(0x60000010, guarded.data(), 12, nullptr, 0, nullptr), 1);

    struct Case {
        int command;
        int speed;
        int value;
        int action;
        int speed1;
        int speed2;
    };
    // Speeds and values are cut to their low byte: 0x1F0 goes out as 0xF0, and 0x1207 as 0x07. For
    // 0x40000010 the value chooses the action, 15 for 1 and 16 for 0. For 0x40000003 a value of 0
    // sends action 255 without speeds. Some commands use the second speed, some both and some
    // none.
    const Case cases[] = {
        {0x4000000F, 0x133, 0x1207, 14, 0x07, 0},  // preset-like: first byte from the value
        {0x4000000F, 20, 0, 14, 0, 0},
        {0x40000010, 20, 1, 15, 0, 0},
        {0x40000010, 20, 0, 16, 0, 0},
        {0x40000003, 20, 0, 255, 0, 0},  // value 0 stops
        {0x40000001, 0x1F0, 1, 0, 0, 0xF0},
        {0x40000002, 33, 1, 1, 0, 33},
        {0x40000003, 33, 1, 2, 0, 33},
        {0x40000004, 33, 1, 3, 0, 33},
        {0x40000005, 44, 1, 10, 44, 44},
        {0x40000006, 44, 1, 12, 44, 44},
        {0x40000007, 44, 1, 11, 44, 44},
        {0x40000008, 44, 1, 13, 44, 44},
        {0x40000009, 44, 1, 7, 0, 0},
        {0x4000000A, 44, 1, 6, 0, 0},
        {0x4000000B, 44, 1, 5, 0, 0},
        {0x4000000C, 44, 1, 4, 0, 0},
        {0x4000000D, 44, 1, 9, 0, 0},
        {0x4000000E, 44, 1, 8, 0, 0},
        {0x40000011, 44, 1, 0, 0, 0},
    };
    // Starts at 0 because the call refused for missing rights did not reach the recorder.
    int count = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.command) + " " + std::to_string(c.value));
        EXPECT_EQ(point->DealPtz(c.command, c.speed, c.value), 1);
        ++count;
        // Compares the whole object, so a second command sent for one call would show in `count`.
        EXPECT_EQ(Recorder().at("ptz"), json({{"channel", 2},
                                              {"action", c.action},
                                              {"speed1", c.speed1},
                                              {"speed2", c.speed2},
                                              {"count", count}}));
    }
    // Refused by the recorder: logged.
    ASSERT_FALSE(Recorder({{"failing", {"0x60000013"}}}).is_null());
    testsupport::LogCapture log;
    EXPECT_EQ(point->DealPtz(0x40000001, 20, 1), 0);
    EXPECT_EQ(log.Count("NVR ptz failed"), 1);
}

TEST_F(NvrPoint, AUserListOfMoreThanNineIsReadUpToNine) {
    json users = json::array();
    // Twelve users, of which u2 and u10 have the right 8. One lies within the first nine, the
    // other beyond them.
    for (int i = 0; i < 12; ++i)
        users.push_back({{"name", "u" + std::to_string(i)},
                         {"password", "pw"},
                         {"rights", static_cast<unsigned>(i == 2 || i == 10 ? 8 : 0)}});
    ASSERT_FALSE(Recorder({{"users", users}}).is_null());
    {
        Point point = MakePoint("u2", "pw");
        ASSERT_EQ(point->Login(), 1);
        testsupport::LogCapture log;
        EXPECT_EQ(point->DealPtz(0x40000001, 20, 1), 1);
        // The list is cut with a message, and the entries that were read stay in use: u2 is found
        // with its rights.
        EXPECT_EQ(log.Count("user list reports 12 users, reading 9"), 1);
        EXPECT_EQ(log.Count("user = u2,  auth = 8"), 1);
    }
    // An entry past the ninth is never read: its rights are not taken.
    Point point = MakePoint("u10", "pw");
    // The login itself succeeds for u10, since the recorder checks it. What is missing are the
    // rights the point looks up in the list.
    ASSERT_EQ(point->Login(), 1);
    testsupport::LogCapture log;
    // The return value is left unchecked here; the test is about which entry was used, and the log
    // shows that.
    point->DealPtz(0x40000001, 20, 1);
    EXPECT_EQ(log.Count("user = u10"), 0);
}

TEST_F(NvrPoint, RecordingStateOfTheRecorderChannel) {
    struct Case {
        int channel;
        int recording;
    };
    for (const Case c : {Case{0, 1}, Case{1, 0}, Case{5, 0}}) {
        Point point = MakePoint("admin", "adm", c.channel);
        // A result of 0 therefore does not tell "not recording" from "not logged in". That is why
        // the login is asserted before the second check.
        EXPECT_EQ(point->IsNvrRecording(), 0);  // without a login
        ASSERT_EQ(point->Login(), 1);
        EXPECT_EQ(point->IsNvrRecording(), c.recording) << c.channel;
    }
}

TEST_F(NvrPoint, ARefusedLoginFailsThePlayAndEndsTheThread) {
    Point point = MakePoint("admin", "wrong");
    testsupport::LogCapture log;
    // Called directly, without the play thread, so the result and the log lines belong to a single
    // attempt.
    EXPECT_EQ(point->PlayStream(), -1);
    EXPECT_EQ(point->GetDevHandle(), QX_INVALID_HANDLE);
    EXPECT_EQ(log.Count("CNvrSurveillPoint::Login"), 1);  // also counts "Login ok": none
    EXPECT_EQ(log.Count("CNvrSurveillPoint::StartPreview failed (error = " +
                        std::to_string(QX_ERR_AUTH) + ")"),
              1);
    EXPECT_EQ(log.Count("Login 127.0.0.1 failed"), 1);

    // Through the play loop: a reconnect limit of 0 ends the thread at the second failure.
    Window video;
    point->SetVideoWndHandle(&video);
    point->SetChannel("media=0/channel=0&level=0");
    ASSERT_EQ(point->StartPreview(), 1);
    EXPECT_TRUE(Eventually([&] { return log.Count("Play NVR Stream failed, break play thread"); }));
    EXPECT_TRUE(video.WaitFor(WM_SEMBRIX_POINT_STATUS, kWait));
    // The player stays without a stream: a pause is kept for it, though nothing is sent.
    ASSERT_NE(point->GetRealPlayer(), nullptr);
    EXPECT_EQ(point->VodPause(1), 0);
    EXPECT_EQ(point->IsPause(), 1);
    EXPECT_TRUE(Playback().is_null());
}

TEST_F(NvrPoint, ALoginWhileAnotherIsUnderWayWaitsForItsOutcome) {
    // Shortens the wait for the silent recorder, which the first login sits out in full. The call
    // names no point, so the default is put back at the end for the tests that follow.
    QX_NET_SetTimeout(1000);
    Point point = MakePoint("admin", "adm");
    // The recorder stays up but stops answering, so the login is held open until its timeout
    // instead of failing at once.
    ASSERT_EQ(m_camsim->Control({{"cmd", "silence"}, {"device", "NVR1"}, {"what", "all"}})
                  .value("ok", false),
              true);
    std::thread first([&] { EXPECT_EQ(point->Login(), 0); });
    // The handle is out before the recorder is asked: the first login is under way.
    EXPECT_TRUE(Eventually([&] { return point->GetDevHandle() != QX_INVALID_HANDLE; }));
    // The second call must end with the first one's failure. Returning success because a handle is
    // already there would be wrong, as the login has not been answered.
    EXPECT_EQ(point->Login(), 0);
    first.join();
    // The handle shown during the attempt is taken back after the failure, so the same point can
    // log in again below.
    EXPECT_EQ(point->GetDevHandle(), QX_INVALID_HANDLE);
    ASSERT_EQ(m_camsim->Control({{"cmd", "answer"}, {"device", "NVR1"}}).value("ok", false), true);
    EXPECT_EQ(point->Login(), 1);
    QX_NET_SetTimeout(QX_NET_DEFAULT_TIMEOUT_MS);
}

// Calls the playback controls on a point that was set up but not started. They have to return 0
// without logging in or sending anything on their own.
TEST_F(NvrPoint, DestroyingNullDoesNothingAndVodNeedsAStream) {
    DestoryNvrSurveillPoint(nullptr);
    Point point = MakePoint("admin", "adm");
    EXPECT_EQ(point->VodSetSpeed(QX_PLAY_SPEED_FAST_X2), 0);
    EXPECT_EQ(point->VodSetBackSpeed(QX_PLAY_SPEED_FAST_X2), 0);
    EXPECT_EQ(point->VodSeek(30), 0);
    EXPECT_EQ(point->VodPause(1), 0);
    EXPECT_EQ(point->IsPlayback(), 0);
    EXPECT_EQ(point->GetChannelCount(), 2);
    EXPECT_EQ(point->IsPlayNvr(), 1);
    EXPECT_EQ(point->CallPreset(3), 0);
    EXPECT_EQ(point->GetMaxReconnect(), 0);
    // Nothing reached the recorder.
    EXPECT_EQ(Reads() + Writes(), 0u);
    EXPECT_TRUE(Playback().is_null());
}

// Recognises a restart by the stream handle: a new stream has a new handle, an untouched one keeps
// it. The media text and the level index have to change together with it.
TEST_F(NvrPoint, ALevelSwitchRestartsWithTheLevelsMediaTextAndStays) {
    Point point = MakePoint("admin", "adm", 1);
    Window video;
    Window messages;
    point->SetVideoWndHandle(&video);
    point->SetMsgWnd(&messages);
    point->SetMaxReconnect(3);
    point->SetChannel("media=0/channel=1&level=0");
    ASSERT_EQ(point->StartPreview(), 1);
    ASSERT_TRUE(Eventually([&] { return point->IsPlay() != 0; }));
    EXPECT_EQ(point->GetCurChannel(), "media=0/channel=1&level=0");
    EXPECT_EQ(point->IsPlayback(), 0);
    const QX_HANDLE first = point->GetStreamHandle();

    // A level the recorder lacks leaves the stream as it is.
    for (const unsigned level : {2u, 7u}) {
        SCOPED_TRACE(level);
        point->SwitchChannel(level);
        // That nothing happens cannot be waited for, so the test gives an unwanted restart some
        // time to show.
        std::this_thread::sleep_for(milliseconds(300));
        EXPECT_EQ(point->GetStreamHandle(), first);
        EXPECT_EQ(point->GetCurChannelIndex(), 0);
        EXPECT_EQ(point->GetCurChannel(), "media=0/channel=1&level=0");
    }

    point->SwitchChannel(1);
    // Both parts are needed. IsPlay alone could still speak of the old stream, and the new text
    // alone does not mean that the new stream runs.
    ASSERT_TRUE(Eventually([&] {
        return point->GetCurChannel() == "media=0/channel=1&level=1" && point->IsPlay() != 0;
    }));
    EXPECT_EQ(point->GetCurChannelIndex(), 1);
    const QX_HANDLE second = point->GetStreamHandle();
    EXPECT_NE(second, first);
    // The level holds: no further restarts.
    std::this_thread::sleep_for(milliseconds(500));
    EXPECT_EQ(point->GetStreamHandle(), second);

    // A cut stream reaches the message window with the device handle.
    EXPECT_EQ(m_camsim->Control({{"cmd", "cut"}, {"device", "NVR1"}}).value("streams", 0), 1);
    platform::WindowMessage status;
    // Takes the message itself as well, because its two parameters are checked: the device handle,
    // and the reason as the net status number.
    ASSERT_TRUE(messages.WaitFor(WM_SEMBRIX_NET_STATUS, kWait, &status));
    EXPECT_EQ(status.wParam, point->GetDevHandle());
    EXPECT_EQ(status.lParam, LIVE_NET_STAT_CONNECTION_LOST);
    // The two windows were declared after the point and so are destroyed before it. Clear comes
    // while they still exist.
    point->Clear();
}

TEST_F(NvrPoint, TheIndexFollowsTheLevelOfTheMediaTextTheHostSet) {
    Point point = MakePoint("admin", "adm", 1);
    Window video;
    point->SetVideoWndHandle(&video);
    point->SetMaxReconnect(3);
    point->SetChannel("media=0/channel=1&level=1");
    ASSERT_EQ(point->StartPreview(), 1);
    ASSERT_TRUE(Eventually([&] { return point->IsPlay() != 0; }));
    // SwitchChannel was not called, so the 1 can come just from "level=1" in the media text.
    EXPECT_EQ(point->GetCurChannelIndex(), 1);
    const QX_HANDLE sub = point->GetStreamHandle();
    std::this_thread::sleep_for(milliseconds(300));
    // If the index had stayed at 0, the point would see a level other than the one asked for and
    // restart. The same handle after 300 ms shows that it did not.
    EXPECT_EQ(point->GetStreamHandle(), sub);

    // Goes the other way than the test above, from level 1 back to 0, so level 0 has to count as a
    // real request and not as "nothing chosen".
    point->SwitchChannel(0);
    EXPECT_TRUE(Eventually([&] {
        return point->GetCurChannel() == "media=0/channel=1&level=0" && point->IsPlay() != 0;
    }));
    EXPECT_EQ(point->GetCurChannelIndex(), 0);
    point->Clear();
}

TEST_F(NvrPoint, ALivePointNeverAsksTheRecorderForAPosition) {
    Window video;
    Point point = StartedPoint(1, "media=0/channel=1&level=0", video);
    ASSERT_TRUE(Eventually([&] { return point->IsPlay() != 0; }));
    testsupport::LogCapture log;
    // A live stream has no position to report, so the answer is 0.0.
    EXPECT_EQ(point->VodGetPlayPos(), 0.0);
    // Long enough for two rounds of a thread that reads every 500 ms, so a position thread started
    // by mistake would have shown itself.
    std::this_thread::sleep_for(milliseconds(1200));
    EXPECT_EQ(log.Count("NVR_VOD_GetPlayPos"), 0);
    point->Clear();
}

TEST_F(NvrPoint, PlaybackPositionFollowsSpeedPauseAndTheOffset) {
    Window video;
    // This text has a start time and media=1 in place of a level, and the point reports itself as
    // playback because of it.
    Point point = StartedPoint(0, "channel=0&start=1700000000&media=1", video);
    ASSERT_TRUE(Eventually([&] { return point->IsPlay() != 0 && !Playback().is_null(); }));
    EXPECT_EQ(point->IsPlayback(), 1);

    // The position thread reads the recorder's position every 500 ms.
    point->VodSetPlayPos(60.0);
    point->VodGetPlayPos();
    // The point's value may be one reading old, up to 500 ms at normal speed, so it may lag by 0.8
    // but lead by just 0.1. With the recorder at 2.0, anything from 61.2 to 62.1 passes.
    auto close_to_recorder = [&] {
        const double recorder = Playback().value("position", -1.0);
        const double point_position = point->VodGetPlayPos();
        return point_position >= 60.0 + recorder - 0.8 && point_position <= 60.0 + recorder + 0.1;
    };
    EXPECT_TRUE(Eventually(close_to_recorder, milliseconds(3000)));

    // Recorded seconds per second, over the time between the two readings.
    auto rate = [&](int ms) {
        const auto t0 = Steady::now();
        const double before = Playback().value("position", 0.0);
        std::this_thread::sleep_for(milliseconds(ms));
        const double after = Playback().value("position", 0.0);
        const double elapsed = std::chrono::duration<double>(Steady::now() - t0).count();
        return (after - before) / elapsed;
    };
    ASSERT_EQ(point->VodSetSpeed(QX_PLAY_SPEED_FAST_X4), 1);
    EXPECT_NEAR(rate(1000), 4.0, 0.6);
    ASSERT_EQ(point->VodPause(1), 1);
    EXPECT_EQ(point->IsPause(), 1);
    EXPECT_NEAR(rate(1000), 0.0, 0.05);
    // Paused, the recorder sends nothing; the player keeps the stream.
    const QX_HANDLE stream = point->GetStreamHandle();
    const double held = point->VodGetPlayPos();
    // Longer than two readings of the position thread, so a value that kept moving during the
    // pause would be noticed.
    std::this_thread::sleep_for(milliseconds(1200));
    EXPECT_NEAR(point->VodGetPlayPos(), held, 0.05);
    // A pause must not be taken for a lost stream: a reconnect would bring a new handle.
    EXPECT_EQ(point->GetStreamHandle(), stream);
    ASSERT_EQ(point->VodPause(0), 1);
    // Follows the second at fourfold speed, which left about 4 seconds of recording to run back
    // through.
    ASSERT_EQ(point->VodSetBackSpeed(QX_PLAY_SPEED_FAST_X2), 1);
    EXPECT_NEAR(rate(1000), -2.0, 0.5);
    ASSERT_EQ(point->VodSeek(30), 1);
    // Asks the recorder directly, so this check does not wait for the position thread.
    EXPECT_NEAR(Playback().value("position", 0.0), 30.0, 0.5);
    EXPECT_TRUE(
        Eventually([&] { return point->VodGetPlayPos() < 60.0 + 31.0; }, milliseconds(3000)));

    // Deleting the point stops and joins the position thread at once.
    const auto start = Steady::now();
    // Runs the deleter now instead of at the end of the test, so that the time it takes can be
    // measured.
    point.reset();
    EXPECT_LT(Steady::now() - start, milliseconds(3000));
}

}  // namespace
