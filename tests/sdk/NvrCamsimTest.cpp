// The SDK's recorder calls against camsim's recorder in this process, on loopback: login,
// configuration blocks, live and recorded streams, playback control, cancel and loss.

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "common/platform/Base64.h"
#include "sdk/qx_net.h"
#include "tests/support/CamsimHost.h"

namespace {

using json = nlohmann::json;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Logs in to a simulated recorder through the SDK's C calls and checks each result twice where it
// can: by what the SDK returns, and by what the recorder itself reports as JSON. The fixture
// starts a new recorder on its own port for every test and builds the login records. Sink is the
// receiving end of the callbacks: they count frames and losses under its mutex and wake the test
// thread, which waits on those counts. The SDK gets only the Sink's address, so a Sink has to
// outlive the login and the streams that use it.
struct Sink {
    std::mutex mutex;
    std::condition_variable changed;
    int frames = 0;
    int lost = 0;
    QX_HANDLE lost_handle = QX_INVALID_HANDLE;

    static int OnFrame(QX_HANDLE, int32_t type, const unsigned char*, uint32_t, uint64_t,
                       const tagQX_STREAM_INFO*, void* user) {
        auto* self = static_cast<Sink*>(user);
        std::lock_guard lock(self->mutex);
        // Only video counts, so a wait for a number of frames can't be met by other frame types.
        if (type == QX_FRAME_VIDEO) ++self->frames;
        self->changed.notify_all();
        return 0;
    }
    static int OnStatus(QX_HANDLE handle, tagLIVE_NET_STAT status, void* user) {
        auto* self = static_cast<Sink*>(user);
        std::lock_guard lock(self->mutex);
        // Other statuses wake the waiting thread but leave the counters alone.
        if (status == LIVE_NET_STAT_CONNECTION_LOST) {
            ++self->lost;
            self->lost_handle = handle;
        }
        self->changed.notify_all();
        return 0;
    }
    // The predicate runs with the mutex held, so it must read the fields directly: calling
    // Frames() in it would lock the same mutex twice. It is tested before the first wait, so
    // events that came earlier count, and the result is false only if it still fails when the
    // limit is reached.
    template <typename Pred>
    bool WaitFor(milliseconds limit, Pred pred) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, limit, pred);
    }
    int Frames() {
        std::lock_guard lock(mutex);
        return frames;
    }
};

// Owns the recorder for one test; members are destroyed after TearDown, so the recorder is still
// running while the test body logs out.
class NvrCamsim : public ::testing::Test {
protected:
    void SetUp() override {
        // The port is picked first because both the recorder's fleet description and the login
        // records need it.
        m_port = testsupport::FreeTcpPort();
        m_camsim = std::make_unique<testsupport::CamsimHost>(testsupport::RecorderFleet(m_port));
        // A fatal failure here keeps the test body from running against a recorder that didn't
        // start.
        ASSERT_EQ(m_camsim->Error(), "");
    }
    // The time-out is set without a handle and so outlasts a login. Two tests change it, to 1500
    // and 20000 ms; putting the default back here, which also happens after a failed ASSERT, keeps
    // it out of the next test.
    void TearDown() override { QX_NET_SetTimeout(QX_NET_DEFAULT_TIMEOUT_MS); }

    // The record starts zeroed and each copy stops one byte short of its field, so the texts stay
    // terminated even when cut. Without a sink the status callback and its user pointer remain
    // null.
    NVR_NET_LOGIN_INFO Record(const char* user, const char* password, Sink* sink = nullptr) {
        NVR_NET_LOGIN_INFO info{};
        std::strncpy(info.szAddress, "127.0.0.1", sizeof(info.szAddress) - 1);
        info.wPort = m_port;
        info.nLoginValue = QX_LOGIN_VALUE;
        std::strncpy(info.szUserName, user, sizeof(info.szUserName) - 1);
        std::strncpy(info.szPassword, password, sizeof(info.szPassword) - 1);
        if (sink != nullptr) {
            info.pfnNetStatus = &Sink::OnStatus;
            info.pUser = sink;
        }
        return info;
    }
    QX_HANDLE Login(const char* user = "admin", const char* password = "adm",
                    Sink* sink = nullptr) {
        const NVR_NET_LOGIN_INFO info = Record(user, password, sink);
        QX_HANDLE handle = QX_INVALID_HANDLE;
        // An ASSERT can't be used in a function that returns a value, so a failed login is
        // recorded here and the test goes on with whatever handle it got.
        EXPECT_EQ(NVR_NET_Login(&handle, &info), QX_OK) << user;
        return handle;
    }
    // Asks the recorder anew on each call and gives its first playback, or a null JSON when none
    // runs. Reading a field of a null JSON with value() throws, so callers need a running playback
    // or must test is_null() first.
    json Playback() {
        const json playbacks = m_camsim->Recorder("NVR1").value("playbacks", json::array());
        return playbacks.empty() ? json() : playbacks.at(0);
    }

    uint16_t m_port = 0;
    std::unique_ptr<testsupport::CamsimHost> m_camsim;
};

TEST_F(NvrCamsim, LoginsByUserAndRefusals) {
    struct Case {
        const char* user;
        const char* password;
        int expected;
    };
    // The rows show that a password counts only for its own user (guest with admin's fails) and
    // that user names are case-sensitive (Admin fails).
    const Case cases[] = {
        {"admin", "adm", QX_OK},        {"guest", "gst", QX_OK},
        {"guest", "adm", QX_ERR_AUTH},  {"Admin", "adm", QX_ERR_AUTH},
        {"nobody", "adm", QX_ERR_AUTH},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.user) + "/" + c.password);
        const NVR_NET_LOGIN_INFO info = Record(c.user, c.password);
        QX_HANDLE handle = QX_INVALID_HANDLE;
        EXPECT_EQ(NVR_NET_Login(&handle, &info), c.expected);
        // The handle must be set exactly when the login succeeds, never alongside an error.
        EXPECT_EQ(handle != QX_INVALID_HANDLE, c.expected == QX_OK);
        if (handle != QX_INVALID_HANDLE) {
            EXPECT_EQ(NVR_NET_Logout(handle), QX_OK);
        }
    }

    // A recorder handle is no camera login: the camera calls, its logout included, refuse
    // it and leave it working.
    const QX_HANDLE handle = Login();
    QX_COLOR_INFO_S color{};
    uint32_t length = 0;
    EXPECT_EQ(QX_NET_GetConfig(handle, "", CMD_GetColorInfo, &color, &length), QX_ERR_BAD_HANDLE);
    EXPECT_EQ(QX_NET_Logout(handle), QX_ERR_BAD_HANDLE);
    int32_t recording = 0;
    int32_t channel = 0;
    uint32_t returned = 0;
    // This read comes after the refused camera logout, so its success shows that the refusal
    // didn't close the recorder login.
    EXPECT_EQ(
        NVR_NET_GetNvrConfig(handle, NVR_CMD_GetRecordState, &channel, 4, &recording, 4, &returned),
        QX_OK);
    EXPECT_EQ(recording, 1);
    EXPECT_EQ(NVR_NET_Logout(handle), QX_OK);
    // The first logout retires the handle, so a second one finds nothing to close.
    EXPECT_EQ(NVR_NET_Logout(handle), QX_ERR_BAD_HANDLE);

    ASSERT_FALSE(m_camsim->Recorder("NVR1", {{"refuse_login", true}}).is_null());
    const NVR_NET_LOGIN_INFO info = Record("admin", "adm");
    // Starts as something other than the invalid handle, so the check below shows that a refused
    // login overwrites it.
    QX_HANDLE refused = 1;
    EXPECT_EQ(NVR_NET_Login(&refused, &info), QX_ERR_AUTH);
    EXPECT_EQ(refused, QX_INVALID_HANDLE);
}

TEST_F(NvrCamsim, BlocksAreWrittenAndReadBackPerChannel) {
    const QX_HANDLE handle = Login();
    // A write of 0x60000007 is the channel and the 196 bytes that 0x50000007 reads back.
    std::array<uint8_t, 200> write{};
    // The first four bytes are the channel, low byte first: 2, 0, 0, 0. The loop then gives bytes
    // 4 to 199 their own index, all different, so a block shifted by even one byte would fail the
    // comparison.
    write[0] = 2;
    for (size_t i = 4; i < write.size(); ++i) write[i] = static_cast<uint8_t>(i);
    ASSERT_EQ(NVR_NET_SetNvrConfig(handle, 0x60000007, write.data(), 200, nullptr, 0, nullptr),
              QX_OK);
    std::array<uint8_t, 400> read{};
    uint32_t returned = 0;
    int32_t channel = 2;
    ASSERT_EQ(NVR_NET_GetNvrConfig(handle, 0x50000007, &channel, 4, read.data(), 196, &returned),
              QX_OK);
    EXPECT_EQ(returned, 196u);
    EXPECT_EQ(std::memcmp(read.data(), write.data() + 4, 196), 0);
    channel = 1;  // another channel's copy is untouched
    ASSERT_EQ(NVR_NET_GetNvrConfig(handle, 0x50000007, &channel, 4, read.data(), 196, &returned),
              QX_OK);
    // The buffer still held 4 here from channel 2's block, so a zero shows that this read filled
    // it with channel 1's own data.
    EXPECT_EQ(read[0], 0);
    // The recorder files the block under the code that reads it, 0x50000007, and the channel,
    // although it was written as 0x60000007. What it stores is the 196 bytes without the channel
    // in front.
    const json blocks = m_camsim->Recorder("NVR1").at("blocks");
    EXPECT_EQ(platform::Base64Decode(blocks.value("0x50000007/2", "")),
              std::string(reinterpret_cast<const char*>(write.data()) + 4, 196));

    // The user list: the count, then 112-byte entries with the rights at 104.
    NVR_USER_LIST users{};
    ASSERT_EQ(NVR_NET_GetNvrConfig(handle, NVR_CMD_GetUserList, nullptr, 0, &users, sizeof(users),
                                   &returned),
              QX_OK);
    // The length covers the entries in use: 4 + 2 * 112 = 228 bytes for two users.
    EXPECT_EQ(returned, 4u + 2 * 112);
    EXPECT_EQ(users.dwCount, 2u);
    EXPECT_STREQ(users.users[1].szUserName, "guest");
    EXPECT_EQ(users.users[0].dwRights, 0xFFFFFFFFu);
    // Guest starts with no rights at all, which the PTZ test builds on.
    EXPECT_EQ(users.users[1].dwRights, 0u);

    struct Refusal {
        const char* what;
        uint32_t block;
        uint32_t input_length;
        uint32_t size;
        int expected;
    };
    // Each row breaks one condition. Room of 1179 is a single byte short of the 1180-byte block,
    // and the row without a channel offers the full 1180, so size can't be what refuses it.
    const Refusal refusals[] = {
        {"unknown block", 0x50000099, 0, 64, QX_ERR_NOT_SUPPORTED},
        {"room below the block", 0x50000012, 4, 1179, QX_ERR_FAILED},
        {"channel missing", 0x50000012, 0, 1180, QX_ERR_FAILED},
        {"channel out of range", 0x50000033, 4, 4, QX_ERR_FAILED},
    };
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.what);
        std::array<uint8_t, 2000> out{};
        // Only the last row's block gets channel 7, the one out of range; the others use channel
        // 0, so their channel isn't the reason they fail.
        int32_t input = r.block == 0x50000033 ? 7 : 0;
        EXPECT_EQ(NVR_NET_GetNvrConfig(handle, r.block, r.input_length != 0 ? &input : nullptr,
                                       r.input_length, out.data(), r.size, &returned),
                  r.expected);
        // The variable came in holding 228 from the user list, so the first refusal shows that a
        // failed read sets it to zero.
        EXPECT_EQ(returned, 0u);
    }
    // 196 bytes is the block without its channel; a write has to be the full 200.
    EXPECT_EQ(NVR_NET_SetNvrConfig(handle, 0x60000007, write.data(), 196, nullptr, 0, nullptr),
              QX_ERR_FAILED);
    // A missing output buffer is reported as a bad argument, unlike the refusals above, which
    // concern the block's size or channel.
    EXPECT_EQ(NVR_NET_GetNvrConfig(handle, NVR_CMD_GetUserList, nullptr, 0, nullptr, 0, &returned),
              QX_ERR_INVALID_ARG);

    // A block the recorder is told to fail.
    ASSERT_FALSE(m_camsim->Recorder("NVR1", {{"failing", {"0x60000003"}}}).is_null());
    std::array<uint8_t, 28> general{};
    EXPECT_EQ(NVR_NET_SetNvrConfig(handle, 0x60000003, general.data(), 28, nullptr, 0, nullptr),
              QX_ERR_FAILED);
    EXPECT_EQ(NVR_NET_Logout(handle), QX_OK);
}

TEST_F(NvrCamsim, PtzBlocksNeedTheRightAndAreRecorded) {
    const QX_HANDLE guest = Login("guest", "gst");
    // The four leading values differ from one another, so two swapped fields would show in the
    // recorder's record below.
    NVR_PTZ_CONTROL ptz{1, 10, 33, 44, 0};
    EXPECT_EQ(NVR_NET_SetNvrConfig(guest, NVR_CMD_SetPtz, &ptz, sizeof(ptz), nullptr, 0, nullptr),
              QX_ERR_AUTH);
    // The fallback of -1 keeps a missing count apart from a true zero: the refused command must
    // not have been recorded.
    EXPECT_EQ(m_camsim->Recorder("NVR1").at("ptz").value("count", -1), 0);

    // The right is granted while guest is logged in, and the next write succeeds on the same
    // handle, so rights are not fixed at login.
    ASSERT_FALSE(m_camsim->Recorder("NVR1", {{"rights", {{"guest", 0x08}}}}).is_null());
    EXPECT_EQ(NVR_NET_SetNvrConfig(guest, NVR_CMD_SetPtz, &ptz, sizeof(ptz), nullptr, 0, nullptr),
              QX_OK);
    const json record = m_camsim->Recorder("NVR1").at("ptz");
    // The whole object is compared, so an extra key would fail too. The count is 1 after two
    // attempts because only the permitted one was recorded.
    EXPECT_EQ(record,
              json({{"channel", 1}, {"action", 10}, {"speed1", 33}, {"speed2", 44}, {"count", 1}}));
    EXPECT_EQ(NVR_NET_Logout(guest), QX_OK);
}

TEST_F(NvrCamsim, LiveLevelsStreamAndBadMediaTextsAreRefused) {
    Sink sink;
    const QX_HANDLE handle = Login("admin", "adm", &sink);
    for (const char* media : {"media=0/channel=1&level=0", "media=0/channel=2&level=1"}) {
        SCOPED_TRACE(media);
        QX_HANDLE stream = QX_INVALID_HANDLE;
        tagQX_STREAM_INFO info{};
        // The sink is shared by both streams and its count never restarts, so the second round
        // must measure from here, or the first round's frames would satisfy its wait.
        const int before = sink.Frames();
        ASSERT_EQ(NVR_NET_StartStream(&stream, handle, media, 0, 0, &Sink::OnFrame, &info,
                                      &Sink::OnFrame, &sink),
                  QX_OK);
        EXPECT_EQ(info.nCodec, QX_CODEC_H264);
        EXPECT_EQ(info.nAudioCodec, QX_AUDIO_NONE);  // the recorder sends video only
        EXPECT_TRUE(sink.WaitFor(milliseconds(5000), [&] { return sink.frames >= before + 10; }));
        // Playback control is for recorded video only.
        double position = -1;
        EXPECT_NE(NVR_VOD_GetPlayPos(handle, stream, &position), QX_OK);
        EXPECT_NE(NVR_VOD_SetSpeed(handle, stream, QX_PLAY_SPEED_FAST_X2), QX_OK);
        EXPECT_EQ(NVR_NET_StopStream(handle, stream), QX_OK);
    }
    // In turn: a channel the recorder lacks, a level beyond the two used above, missing fields, a
    // space in place of the ampersand, and an empty text.
    for (const char* media : {"media=0/channel=9&level=0", "media=0/channel=1&level=2", "channel=1",
                              "media=0/channel=1 level=0", ""}) {
        SCOPED_TRACE(media);
        // A value that isn't the invalid handle, so the check shows that a failed open resets it.
        QX_HANDLE stream = 7;
        tagQX_STREAM_INFO info{};
        EXPECT_NE(NVR_NET_StartStream(&stream, handle, media, 0, 0, &Sink::OnFrame, &info,
                                      &Sink::OnFrame, &sink),
                  QX_OK);
        EXPECT_EQ(stream, QX_INVALID_HANDLE);
    }
    // Neither stopping a stream on purpose nor a refused open may be reported as a lost
    // connection.
    EXPECT_EQ(sink.lost, 0);
    EXPECT_EQ(NVR_NET_Logout(handle), QX_OK);
}

TEST_F(NvrCamsim, PlaybackPositionFollowsSpeedPauseAndSeeks) {
    Sink sink;
    const QX_HANDLE handle = Login("admin", "adm", &sink);
    // The stall time-out is short, so a pause longer than it shows that a held stream
    // is not taken for lost.
    ASSERT_EQ(QX_NET_SetTimeout(1500), QX_OK);
    QX_HANDLE stream = QX_INVALID_HANDLE;
    tagQX_STREAM_INFO info{};
    ASSERT_EQ(NVR_NET_StartStream(&stream, handle, "channel=0&start=1700000000&media=1", 0, 0,
                                  &Sink::OnFrame, &info, &Sink::OnFrame, &sink),
              QX_OK);
    // Asks the recorder itself, so the channel and start time are known to have survived the trip
    // from the media text.
    ASSERT_EQ(Playback().value("channel", -1), 0);
    EXPECT_EQ(Playback().value("start", 0), 1700000000);
    // Gives -1 if the call fails without touching its output; the failure is also recorded, as a
    // lambda with a result can't use ASSERT.
    auto position = [&] {
        double seconds = -1;
        EXPECT_EQ(NVR_VOD_GetPlayPos(handle, stream, &seconds), QX_OK);
        return seconds;
    };
    // Each step: what to do, how long to play, and the rate the position then moves at:
    // what it moved is checked against the shortest and longest time between the readings.
    struct Step {
        const char* what;
        std::function<int()> action;
        int play_ms;
        double rate;
    };
    // The order matters, since each step inherits the state the one before it left. Resume expects
    // 0.5 because a pause keeps the half speed set earlier, and reverse play comes last because
    // the check after the loop wants the recorder still playing backwards.
    const Step steps[] = {
        {"normal", [] { return QX_OK; }, 1000, 1.0},
        {"x4", [&] { return NVR_VOD_SetSpeed(handle, stream, QX_PLAY_SPEED_FAST_X4); }, 1000, 4.0},
        {"1/2", [&] { return NVR_VOD_SetSpeed(handle, stream, QX_PLAY_SPEED_SLOW_X2); }, 1000, 0.5},
        {"pause", [&] { return NVR_VOD_Pause(handle, stream, 1); }, 2500, 0.0},
        {"resume", [&] { return NVR_VOD_Pause(handle, stream, 0); }, 1000, 0.5},
        {"back x2", [&] { return NVR_VOD_SetBackSpeed(handle, stream, QX_PLAY_SPEED_FAST_X2); },
         1000, -2.0},
    };
    auto seconds = [](Clock::duration span) { return std::chrono::duration<double>(span).count(); };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        ASSERT_EQ(step.action(), QX_OK);
        // By now the position is only about 6 seconds (1 + 4 + 0.5 + 0 + 0.5). The seek to 60
        // tries SetPlayPos during reverse play and leaves ample room to run back. At -2 seconds
        // per second, the tolerance of 0.3 allows 0.15 s between the seek and the reading.
        if (std::string(step.what) == "back x2") {
            ASSERT_EQ(NVR_VOD_SetPlayPos(handle, stream, 60.0), QX_OK);
            EXPECT_NEAR(position(), 60.0, 0.3);
        }
        // Each reading happens at an unknown moment inside its call, so clock readings are taken
        // on both sides of it. The true time between the two positions is at least t2 - t1 and at
        // most t3 - t0.
        const auto t0 = Clock::now();
        const double before = position();
        const auto t1 = Clock::now();
        std::this_thread::sleep_for(milliseconds(step.play_ms));
        const auto t2 = Clock::now();
        const double moved = position() - before;
        const auto t3 = Clock::now();
        const double shortest = step.rate * seconds(t2 - t1);
        const double longest = step.rate * seconds(t3 - t0);
        // With x4, a 1000 ms sleep and 5 ms per call, the bounds are 4.0 and 4.04, so a move from
        // 3.9 to 4.14 passes. A negative rate turns them round (-2.0 and -2.02), hence min and
        // max. While paused both are 0 and only the 0.1 margin is left.
        EXPECT_GE(moved, std::min(shortest, longest) - 0.1);
        EXPECT_LE(moved, std::max(shortest, longest) + 0.1);
    }
    EXPECT_TRUE(Playback().value("back", false));
    EXPECT_EQ(sink.lost, 0);
    EXPECT_GT(sink.Frames(), 20);
    // 11 is no speed the SDK accepts, and it is turned down as an argument.
    EXPECT_EQ(NVR_VOD_SetSpeed(handle, stream, static_cast<QX_PLAY_SPEED_E>(11)),
              QX_ERR_INVALID_ARG);
    EXPECT_EQ(NVR_NET_StopStream(handle, stream), QX_OK);
    // The recorder ends the playback with its connection.
    const auto until = Clock::now() + milliseconds(3000);
    // The recorder learns of the closed connection a little after StopStream returns, so its state
    // is polled for up to three seconds instead of read once.
    while (!Playback().is_null() && Clock::now() < until)
        std::this_thread::sleep_for(milliseconds(20));
    EXPECT_TRUE(Playback().is_null());
    double after = 0;
    // The login is still open here; it is the stopped stream's handle that is no longer known.
    EXPECT_EQ(NVR_VOD_GetPlayPos(handle, stream, &after), QX_ERR_BAD_HANDLE);
    EXPECT_EQ(NVR_NET_Logout(handle), QX_OK);
}

TEST_F(NvrCamsim, ACutStreamIsReportedWithTheDeviceHandle) {
    Sink sink;
    const QX_HANDLE handle = Login("admin", "adm", &sink);
    QX_HANDLE stream = QX_INVALID_HANDLE;
    tagQX_STREAM_INFO info{};
    ASSERT_EQ(NVR_NET_StartStream(&stream, handle, "media=0/channel=0&level=1", 0, 0,
                                  &Sink::OnFrame, &info, &Sink::OnFrame, &sink),
              QX_OK);
    // Waits for the first frame so that the cut hits a stream that is really flowing.
    ASSERT_TRUE(sink.WaitFor(milliseconds(5000), [&] { return sink.frames > 0; }));
    // The reply says how many streams were cut: exactly the one opened here.
    EXPECT_EQ(m_camsim->Control({{"cmd", "cut"}, {"device", "NVR1"}}).value("streams", 0), 1);
    ASSERT_TRUE(sink.WaitFor(milliseconds(5000), [&] { return sink.lost > 0; }));
    // The status callback names the login, not the stream, so an application has to find the
    // affected stream by its device.
    EXPECT_EQ(sink.lost_handle, handle);
    // A lost stream keeps its handle until it is stopped, and stopping it still succeeds.
    EXPECT_EQ(NVR_NET_StopStream(handle, stream), QX_OK);
    EXPECT_EQ(NVR_NET_Logout(handle), QX_OK);
}

TEST_F(NvrCamsim, ACancelEndsAPendingLoginAndAStreamOpen) {
    ASSERT_TRUE(m_camsim->Control({{"cmd", "silence"}, {"device", "NVR1"}}).value("ok", false));
    // With 20 seconds to wait, a login that ends within one second of the cancel can't have ended
    // by time-out.
    ASSERT_EQ(QX_NET_SetTimeout(20'000), QX_OK);
    const NVR_NET_LOGIN_INFO info = Record("admin", "adm");
    QX_HANDLE handle = QX_INVALID_HANDLE;
    std::atomic<int> result{1};
    // The call blocks until the login is decided, so it needs a thread of its own while this one
    // cancels it.
    std::thread login([&] { result = NVR_NET_Login(&handle, &info); });
    QX_HANDLE pending = QX_INVALID_HANDLE;
    const auto deadline = Clock::now() + milliseconds(3000);
    // The SDK stores a handle in the caller's variable while the login is still pending, and that
    // handle is what a cancel needs. The other thread writes it during this loop, hence the atomic
    // read.
    while ((pending = std::atomic_ref<QX_HANDLE>(handle).load()) == QX_INVALID_HANDLE &&
           Clock::now() < deadline)
        std::this_thread::sleep_for(milliseconds(5));
    ASSERT_NE(pending, QX_INVALID_HANDLE);
    // Gives the login time to get as far as waiting for the recorder's reply.
    std::this_thread::sleep_for(milliseconds(200));
    const auto cancelled_at = Clock::now();
    EXPECT_EQ(NVR_NET_CancelLogin(pending), QX_OK);
    login.join();
    // The clock started just before the cancel, and the join returns only once the login call has,
    // so this bounds the whole reaction.
    EXPECT_LT(Clock::now() - cancelled_at, milliseconds(1000));
    EXPECT_EQ(result.load(), QX_ERR_CANCELLED);
    // The pending handle seen above is taken back, so a cancelled login leaves the caller nothing
    // to log out. The join makes this plain read of the variable valid.
    EXPECT_EQ(handle, QX_INVALID_HANDLE);

    // A stream open that waits on a silent recorder ends the same way.
    ASSERT_TRUE(m_camsim->Control({{"cmd", "answer"}, {"device", "NVR1"}}).value("ok", false));
    // This login needs an answering recorder, so the silence is lifted for it and put back before
    // the stream is opened.
    const QX_HANDLE device = Login();
    ASSERT_TRUE(m_camsim->Control({{"cmd", "silence"}, {"device", "NVR1"}}).value("ok", false));
    Sink sink;
    std::thread open([&] {
        QX_HANDLE stream = QX_INVALID_HANDLE;
        tagQX_STREAM_INFO stream_info{};
        result = NVR_NET_StartStream(&stream, device, "media=0/channel=0&level=0", 0, 0,
                                     &Sink::OnFrame, &stream_info, &Sink::OnFrame, &sink);
    });
    // An open in progress shows no handle to watch for, so a fixed wait lets it reach the
    // recorder.
    std::this_thread::sleep_for(milliseconds(300));
    const auto open_cancelled_at = Clock::now();
    // The same cancel call takes a completed login's handle here and ends the open that is waiting
    // on that device.
    EXPECT_EQ(NVR_NET_CancelLogin(device), QX_OK);
    open.join();
    EXPECT_LT(Clock::now() - open_cancelled_at, milliseconds(1500));
    EXPECT_EQ(result.load(), QX_ERR_CANCELLED);
    // Cancelling the open leaves the login itself in place, and it can be closed normally even
    // though the recorder is still silent.
    EXPECT_EQ(NVR_NET_Logout(device), QX_OK);
}

}  // namespace
