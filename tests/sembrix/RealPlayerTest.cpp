// The real player against GStreamer's RTSP server on loopback: login, play, records from the
// first key frame, short records deleted, the pre-record table, and records started and
// stopped while frames flow.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/platform/Clock.h"
#include "common/platform/PostTarget.h"
#include "sembrix/RealPlayer.h"
#include "tests/sdk/StreamPeers.h"
#include "tests/support/LogCapture.h"
#include "tests/support/Sandbox.h"

namespace {

using std::chrono::milliseconds;

constexpr char kPassword[] = "pw";

// The server offers no channel list, so the test hands the player its one channel.
class TestRealPlayer : public CRealPlayer {
public:
    TestRealPlayer() = default;
    explicit TestRealPlayer(platform::Clock& clock) : CRealPlayer(clock) {}
    void KnowChannel(const char* name) { m_arrChannel.emplace_back(name); }
    void SetWindow(HWND window) { m_hWnd = window; }
};

// Keeps what is posted to it.
class MessageWindow : public platform::PostTarget {
public:
    bool Post(platform::WindowMessage message) override {
        std::lock_guard lock(m_mutex);
        m_messages.push_back(std::move(message));
        return true;
    }
    std::vector<platform::WindowMessage> Take() {
        std::lock_guard lock(m_mutex);
        return std::exchange(m_messages, {});
    }

private:
    std::mutex m_mutex;
    std::vector<platform::WindowMessage> m_messages;
};

// Collects stop reports as the type, a blank and the path, for example "Manual /tmp/x.mp4". The
// mutex covers paths because a report may arrive on a thread other than the one that compares
// them.
struct RecordStops {
    std::mutex mutex;
    std::vector<std::string> paths;
    // user is the pointer handed to SetRecordStopCallback. The RecordStops object must outlive the
    // player, so the test declares it first.
    static void OnStop(CString, CString, CString, CString, CString type, CString path, void* user) {
        auto* self = static_cast<RecordStops*>(user);
        std::lock_guard lock(self->mutex);
        self->paths.push_back(type.Str() + " " + path.Str());
    }
};

bool ProbeClean(const std::string& path) {
    const std::string command = "ffprobe -v error -i '" + path + "' >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

TEST(RealPlayer, LongUserNameIsCutTo31CharactersWithItsLogLine) {
    // The server knows only the first 31 of these 40 characters as its account, so the login
    // succeeds only if the player cuts the name at exactly that length.
    const std::string user(40, 'u');
    sdktest::GstMediaServer server(user.substr(0, 31), kPassword, {"/cam=h264"});
    ASSERT_TRUE(server.Ready()) << server.Error();
    // The capture starts before the player does, so the line logged during StartPlay is counted.
    testsupport::LogCapture log;
    TestRealPlayer player;
    player.KnowChannel("cam");
    EXPECT_EQ(
        player.StartPlay(0, user.c_str(), kPassword, "127.0.0.1", server.Port(), 0, nullptr, ""),
        kPlayStarted);
    EXPECT_EQ(log.Count("Username or password is too long"), 1);
    EXPECT_EQ(player.GetCurChannel(), "cam");
    EXPECT_EQ(player.GetStreamInfo().nCodec, QX_CODEC_H264);
    // A second call while frames arrive is the running answer.
    EXPECT_EQ(
        player.StartPlay(0, user.c_str(), kPassword, "127.0.0.1", server.Port(), 0, nullptr, ""),
        kPlayRunning);
}

// Keeps the network states in the order they were reported, so a test can check both which ones
// came and that none came twice.
struct Statuses {
    std::mutex mutex;
    std::vector<int> seen;
    static int OnStatus(QX_HANDLE, tagLIVE_NET_STAT status, void* user) {
        auto* self = static_cast<Statuses*>(user);
        std::lock_guard lock(self->mutex);
        self->seen.push_back(status);
        return 0;
    }
    // Returns a copy made under the lock, so the caller can compare it while further reports
    // arrive.
    std::vector<int> Seen() {
        std::lock_guard lock(mutex);
        return seen;
    }
};

// The stream ends; at most 3000 ms without data is still running, a tick more restarts
// the stream with status 4 (and here fails, the server being gone).
// Alarm frames (a single bit from 4 to 4096) post the text, cut after the ";" that follows a
// "DATE" past its first character, as the window's own copy naming the player; other types
// post nothing, nor does a player without a window.
TEST(RealPlayer, AlarmFramesPostTheirTextCutAfterTheDate) {
    struct Case {
        int32_t type;
        std::string data;  // as the callback hands it, NUL included or not
        bool posted;
        const char* text;
    };
    const Case cases[] = {
        {8, std::string("Motion DATE=2027-01-02 10:00:00;zone 3\0", 39), true,
         "Motion DATE=2027-01-02 10:00:00;"},
        {4, std::string("a;b DATE=1;c;d\0", 15), true, "a;b DATE=1;"},
        {4096, std::string("DATE=1;at the front\0", 20), true, "DATE=1;at the front"},
        {16, std::string("Motion DATE=1 without end\0", 26), true, "Motion DATE=1 without end"},
        {32, std::string("no NUL"), true, "no NUL"},
        {64, std::string("\0", 1), true, ""},
        {2048, std::string("cut at NUL\0tail", 15), true, "cut at NUL"},
        {3, std::string("x\0", 2), false, ""},
        {12, std::string("x\0", 2), false, ""},
        {8192, std::string("x\0", 2), false, ""},
        {0, std::string("x\0", 2), false, ""},
    };
    MessageWindow window;
    TestRealPlayer player;
    player.SetWindow(&window);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(CRealPlayer::OnStreamFunc(
                      1, c.type, reinterpret_cast<const unsigned char*>(c.data.data()),
                      static_cast<uint32_t>(c.data.size()), 0, nullptr, &player),
                  0);
        const auto messages = window.Take();
        if (!c.posted) {
            EXPECT_TRUE(messages.empty());
            continue;
        }
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].message, WM_SEMBRIX_ALARM);
        EXPECT_EQ(messages[0].wParam, reinterpret_cast<uintptr_t>(&player));
        EXPECT_EQ(messages[0].text, c.text);
    }
    EXPECT_EQ(player.IsStreaming(), 1) << "an alarm frame counts as streaming";
    TestRealPlayer windowless;
    const std::string text("Motion\0", 7);
    CRealPlayer::OnStreamFunc(1, 8, reinterpret_cast<const unsigned char*>(text.data()), 7, 0,
                              nullptr, &windowless);
    EXPECT_TRUE(window.Take().empty());
}

// The stream ends; at most 3000 ms without data is still running, a tick more restarts
// the stream with status 4 (and here fails, the server being gone).
TEST(RealPlayer, ThreeSecondsWithoutDataRestartTheStream) {
    sdktest::GstMediaServer server("viewer", kPassword, {"/cam=h264"});
    ASSERT_TRUE(server.Ready()) << server.Error();
    // The no-data limit is measured on this clock, so the test crosses it with Advance instead of
    // waiting. The sleeps below are real time, which the network needs.
    platform::VirtualClock clock;
    Statuses statuses;
    TestRealPlayer player(clock);
    player.KnowChannel("cam");
    player.SetNetstatCallback(&Statuses::OnStatus, &statuses);
    ASSERT_EQ(player.StartPlay(0, "viewer", kPassword, "127.0.0.1", server.Port(), 0, nullptr, ""),
              kPlayStarted);
    // Waits up to 100 x 20 ms = 2 s for the first frames; the assertion after the loop tells a
    // timeout from success.
    for (int i = 0; i < 100 && player.IsStreaming() == 0; ++i)
        std::this_thread::sleep_for(milliseconds(20));
    ASSERT_EQ(player.IsStreaming(), 1);
    server.Kill();
    // Up to 150 x 20 ms = 3 s of real time for the player to notice the lost server. The virtual
    // clock stands still meanwhile, so the no-data limit is not reached here.
    for (int i = 0; i < 150 && statuses.Seen().empty(); ++i)
        std::this_thread::sleep_for(milliseconds(20));
    EXPECT_EQ(statuses.Seen(), std::vector<int>{LIVE_NET_STAT_CONNECTION_LOST});

    // This puts the gap at exactly kNoDataRestartMs, the largest one that still counts as running.
    clock.Advance(CRealPlayer::kNoDataRestartMs);
    EXPECT_EQ(player.StartPlay(0, "viewer", kPassword, "127.0.0.1", server.Port(), 0, nullptr, ""),
              kPlayRunning);
    // The two answers differ on purpose: no frames come any more, yet StartPlay still reports a
    // running play until the limit is passed.
    EXPECT_EQ(player.IsStreaming(), 0);
    clock.Advance(1);
    EXPECT_EQ(player.StartPlay(0, "viewer", kPassword, "127.0.0.1", server.Port(), 0, nullptr, ""),
              -1);
    EXPECT_EQ(statuses.Seen(),
              (std::vector<int>{LIVE_NET_STAT_CONNECTION_LOST, LIVE_NET_STAT_NO_DATA}));
    // The failed restart gives up the stream handle but not the device handle.
    EXPECT_EQ(player.GetStreamHandle(), QX_INVALID_HANDLE);
    EXPECT_NE(player.GetDevHandle(), QX_INVALID_HANDLE) << "the login stays for the next try";
}

TEST(RealPlayer, RecordsPlayableFilesAndDeletesShortOnesStillReportingThem) {
    // Each codec gets a fresh server, sandbox and player, so no file or report carries over from
    // the first pass to the second.
    for (const char* mount : {"/cam=h264-sdp", "/cam=h265"}) {
        SCOPED_TRACE(mount);
        sdktest::GstMediaServer server("viewer", kPassword, {mount});
        ASSERT_TRUE(server.Ready()) << server.Error();
        testsupport::Sandbox sandbox;
        RecordStops stops;
        TestRealPlayer player;
        player.KnowChannel("cam");
        player.SetRecordStopCallback(&RecordStops::OnStop, &stops);
        ASSERT_EQ(
            player.StartPlay(0, "viewer", kPassword, "127.0.0.1", server.Port(), 0, nullptr, ""),
            kPlayStarted);
        EXPECT_EQ(player.SetPreRecord(1, 2), 1);
        // Frames must be flowing before the record starts, and the buffer switched on above gets
        // some of them to hold.
        std::this_thread::sleep_for(milliseconds(700));

        // The folders a and b do not exist yet, so StartRecord has to make them.
        const std::string path = (sandbox / "a/b/long.mp4").string();
        ASSERT_EQ(player.StartRecord(path.c_str()), 1);
        // One record at a time: a second start returns 0, leaves the first record running and
        // creates no file, as checked below.
        EXPECT_EQ(player.StartRecord((sandbox / "other.mp4").string().c_str()), 0);
        std::this_thread::sleep_for(milliseconds(1500));
        EXPECT_GT(player.GetRecordFileSize(), 0);
        EXPECT_EQ(player.StopRecord(), 1);
        // The record is already closed, so there is nothing to stop and the answer is 0.
        EXPECT_EQ(player.StopRecord(), 0);
        EXPECT_FALSE(std::filesystem::exists(sandbox / "other.mp4"));
        ASSERT_TRUE(std::filesystem::exists(path));
        EXPECT_GE(std::filesystem::file_size(path), 10240u);
        EXPECT_TRUE(ProbeClean(path));

        const std::string brief = (sandbox / "brief.mp4").string();
        // Stopped straight after its start, this record is too short to keep. StopRecord still
        // returns 1, and the path still reaches the callback.
        ASSERT_EQ(player.StartRecord(brief.c_str()), 1);
        EXPECT_EQ(player.StopRecord(), 1);
        EXPECT_FALSE(std::filesystem::exists(brief));
        // The player is cleared before the reports are compared, so both are expected to be in by
        // now, in the order the records were stopped.
        player.Clear();
        std::lock_guard lock(stops.mutex);
        EXPECT_EQ(stops.paths, (std::vector<std::string>{"Manual " + path, "Manual " + brief}));
    }
}

// A file size limit makes the writer fail: one report, the record ends, the stream goes on.
TEST(RealPlayer, WriteErrorIsReportedOnceAndEndsOnlyTheRecord) {
    sdktest::GstMediaServer server("viewer", kPassword, {"/cam=h264"});
    ASSERT_TRUE(server.Ready()) << server.Error();
    testsupport::Sandbox sandbox;
    TestRealPlayer player;
    player.KnowChannel("cam");
    std::atomic<int> errors{0};
    player.SetWriteMp4ErrorCallback([](void* user) { ++*static_cast<std::atomic<int>*>(user); },
                                    &errors);
    ASSERT_EQ(player.StartPlay(0, "viewer", kPassword, "127.0.0.1", server.Port(), 0, nullptr, ""),
              kPlayStarted);
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit previous{};
    getrlimit(RLIMIT_FSIZE, &previous);
    rlimit small = previous;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    ASSERT_EQ(player.StartRecord((sandbox / "full.mp4").string().c_str()), 1);
    // Until the writer has failed; a loaded machine may take seconds to fill the 4 KiB.
    for (int i = 0; i < 1000 && errors.load() == 0; ++i)
        std::this_thread::sleep_for(milliseconds(20));
    std::this_thread::sleep_for(milliseconds(500));
    setrlimit(RLIMIT_FSIZE, &previous);
    EXPECT_EQ(errors.load(), 1);
    EXPECT_EQ(player.IsRecording(), 0);
    const auto size = player.GetRecordFileSize();
    std::this_thread::sleep_for(milliseconds(300));
    EXPECT_EQ(player.GetRecordFileSize(), size) << "frames still went to the failed record";
    EXPECT_EQ(player.IsStreaming(), 1) << "the stream went down with the record";
    EXPECT_EQ(player.StopRecord(), 1);
}

TEST(RealPlayer, PreRecordNeedsPlayAndASpanOfOneToAnHour) {
    sdktest::GstMediaServer server("viewer", kPassword, {"/cam=h264"});
    ASSERT_TRUE(server.Ready()) << server.Error();
    TestRealPlayer player;
    player.KnowChannel("cam");
    // Switching on needs a running play, while switching off, on the next line, is accepted
    // without one.
    EXPECT_EQ(player.SetPreRecord(1, 10), 0) << "not playing";
    EXPECT_EQ(player.SetPreRecord(0, 10), 1);
    ASSERT_EQ(player.StartPlay(0, "viewer", kPassword, "127.0.0.1", server.Port(), 0, nullptr, ""),
              kPlayStarted);
    struct Case {
        int enable;
        int seconds;
        int expected;
    };
    // Both ends of the range are tested: 1 and 3600 pass, 0 and 3601 are refused. In the last row
    // the span of 0 does not matter because enable is 0.
    const Case cases[] = {{1, 0, 0}, {1, 3601, 0}, {1, 1, 1}, {1, 3600, 1}, {1, 10, 1}, {0, 0, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(player.SetPreRecord(c.enable, c.seconds), c.expected)
            << c.enable << ", " << c.seconds;
}

// Records opened and closed, and play stopped and started, while the stream thread feeds
// the writer and the buffer: for the thread sanitizer, and no call may hang.
TEST(RealPlayer, RecordAndPlayCanStopWhileFramesFlow) {
    sdktest::GstMediaServer server("viewer", kPassword, {"/cam=h264"});
    ASSERT_TRUE(server.Ready()) << server.Error();
    testsupport::Sandbox sandbox;
    TestRealPlayer player;
    player.KnowChannel("cam");
    for (int round = 0; round < 3; ++round) {
        // Every round must get kPlayStarted, not kPlayRunning, which shows that StopPlay really
        // ended the previous round.
        ASSERT_EQ(
            player.StartPlay(0, "viewer", kPassword, "127.0.0.1", server.Port(), 0, nullptr, ""),
            kPlayStarted);
        player.SetPreRecord(1, 1);
        std::atomic<bool> done{false};
        // Round and counter give each record its own file name. The results are ignored because a
        // start or stop may fall before or after StopPlay, and either answer is then fine.
        std::thread recorder([&] {
            for (int i = 0; !done; ++i) {
                const auto path =
                    sandbox / ("r" + std::to_string(round) + "-" + std::to_string(i) + ".mp4");
                player.StartRecord(path.string().c_str());
                std::this_thread::sleep_for(milliseconds(30));
                player.StopRecord();
            }
        });
        std::this_thread::sleep_for(milliseconds(400));
        // Play stops while the recorder thread is still looping; setting done first would remove
        // the overlap this test is for.
        player.StopPlay();
        done = true;
        // The thread uses done and round by reference, so it must end before the loop body does.
        recorder.join();
        // The recorder's last call was StopRecord, so no record may be open now, even though play
        // stopped in between.
        EXPECT_EQ(player.IsRecording(), 0);
    }
    player.Clear();
}

// A host asks for the stream's size from its own thread while the play thread starts and
// stops the stream: what it reads is one start's whole description (and, for the thread
// sanitizer, no read meets the SDK writing it).
TEST(RealPlayer, TheHostReadsTheStreamInfoWhileStartsWriteIt) {
    sdktest::GstMediaServer server("viewer", kPassword, {"/cam=h264"});
    ASSERT_TRUE(server.Ready()) << server.Error();
    TestRealPlayer player;
    player.KnowChannel("cam");
    std::atomic<bool> done{false};
    std::atomic<int> torn{0};
    std::thread host([&] {
        while (!done) {
            const tagQX_STREAM_INFO info = player.GetStreamInfo();
            if ((info.nWidth == 0) != (info.nCodec == 0)) ++torn;
            (void)player.GetVideoWidth();
            (void)player.GetVideoHeight();
        }
    });
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(
            player.StartPlay(0, "viewer", kPassword, "127.0.0.1", server.Port(), 0, nullptr, ""),
            kPlayStarted);
        player.StopPlay();
    }
    done = true;
    host.join();
    EXPECT_EQ(torn.load(), 0);
    EXPECT_EQ(player.GetStreamInfo().nCodec, QX_CODEC_H264);
    EXPECT_GT(player.GetVideoWidth(), 0);
    player.Clear();
}

}  // namespace
