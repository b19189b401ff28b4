// The real player against camsim's live video in this process, on loopback: the channel
// list comes from the device, records of both codecs pass ffprobe, and an alarm reaches
// the host.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <thread>
#include <vector>

#include "common/platform/Clock.h"
#include "common/platform/PostTarget.h"
#include "sdk/qx_net.h"
#include "sembrix/RealPlayer.h"
#include "tests/support/CamsimHost.h"
#include "tests/support/Sandbox.h"

namespace {

using json = nlohmann::json;
using std::chrono::milliseconds;

// Packets of the video stream and the container's duration, as ffprobe reads the file.
struct Probed {
    int packets = -1;
    double duration = -1;
};
Probed Probe(const std::string& path) {
    Probed probed;
    const std::string command =
        "ffprobe -v error -count_packets -select_streams v:0 -show_entries "
        "stream=nb_read_packets:format=duration -of default=nw=1:nk=1 '" +
        path + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return probed;
    if (std::fscanf(pipe, "%d %lf", &probed.packets, &probed.duration) != 2) probed = Probed{};
    ::pclose(pipe);
    return probed;
}

// The host's window: keeps the messages posted to it.
class HostWindow : public platform::PostTarget {
public:
    bool Post(platform::WindowMessage message) override {
        std::lock_guard lock(m_mutex);
        m_messages.push_back(std::move(message));
        m_changed.notify_all();
        return true;
    }
    std::optional<platform::WindowMessage> WaitFor(uint32_t number, milliseconds limit) {
        std::unique_lock lock(m_mutex);
        std::optional<platform::WindowMessage> found;
        m_changed.wait_for(lock, limit, [&] {
            for (const auto& message : m_messages)
                if (message.message == number) found = message;
            return found.has_value();
        });
        return found;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<platform::WindowMessage> m_messages;
};

// One camera: H.264 on "main", H.265 on "sub", G.711 audio beside both.
json CameraFleet(uint16_t port) {
    return {{"devices",
             {{{"id", "CAM1"},
               {"ip", "192.168.77.10"},
               {"rtsp_port", port},
               {"mode", "main:2,sub:1"},
               {"rtsp",
                {{"user", "admin"},
                 {"password", "pw"},
                 {"video", {"h264", "h265"}},
                 {"audio", "pcmu"}}}}}}};
}

TEST(RealPlayerCamsim, AnAlarmReachesTheHostWhoseAlarmRecordHoldsThePreRecord) {
    testsupport::Sandbox sandbox;
    const uint16_t port = testsupport::FreeTcpPort();
    testsupport::CamsimHost camsim(CameraFleet(port));
    ASSERT_EQ(camsim.Error(), "");
    HostWindow window;
    CRealPlayer player;
    ASSERT_EQ(player.StartPlay(0, "admin", "pw", "127.0.0.1", port, 0, &window, ""), kPlayStarted);
    ASSERT_EQ(player.SetPreRecord(1, 3), 1);
    // The buffer fills past its first trim: at least one group of pictures stays.
    std::this_thread::sleep_for(milliseconds(3500));

    // Raised until the player's alarm channel has its poll up.
    const std::string text = "Motion DATE=2027-01-02 10:00:00;zone 3";
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    json raised;
    do {
        raised =
            camsim.Control({{"cmd", "alarm"}, {"device", "CAM1"}, {"type", 8}, {"text", text}});
        ASSERT_TRUE(raised.value("ok", false)) << raised.dump();
        if (raised.value("polls", 0) == 0) std::this_thread::sleep_for(milliseconds(50));
    } while (raised.value("polls", 0) == 0 && std::chrono::steady_clock::now() < limit);
    ASSERT_EQ(raised.value("polls", 0), 1);

    // The host gets the text as its own copy, cut after the date's ";", from this player.
    const auto alarm = window.WaitFor(WM_SEMBRIX_ALARM, milliseconds(3000));
    ASSERT_TRUE(alarm.has_value());
    EXPECT_EQ(alarm->wParam, reinterpret_cast<uintptr_t>(&player));
    EXPECT_EQ(alarm->text, "Motion DATE=2027-01-02 10:00:00;");

    // ... and starts an alarm record, which begins with the seconds before the alarm.
    const std::string path = (sandbox / "alarm" / "record.mp4").string();
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(player.StartRecord(path.c_str()), 1);
    std::this_thread::sleep_for(milliseconds(1000));
    EXPECT_EQ(player.StopRecord(), 1);
    const double live_s =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    player.Clear();
    ASSERT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(std::system(("ffprobe -v error -i '" + path + "' >/dev/null 2>&1").c_str()), 0);
    const Probed probed = Probe(path);
    // A second at least from before the start. The buffer of 75 video frames trims a group
    // only once it holds one and a half groups counted with the audio between (two audio
    // packets a frame here): up to about 112 video frames.
    EXPECT_GE(probed.packets, static_cast<int>(live_s * 25) + 20) << live_s;
    EXPECT_LE(probed.packets, static_cast<int>(live_s * 25) + 140) << live_s;
    EXPECT_GE(probed.duration, live_s + 0.8);
}

// Both codecs, with the camera's audio beside: the record of each passes ffprobe with its
// frames, starting at a key frame with its parameter sets.
TEST(RealPlayerCamsim, PlaysAndRecordsEitherCodecThatFfprobeReads) {
    testsupport::Sandbox sandbox;
    const uint16_t port = testsupport::FreeTcpPort();
    testsupport::CamsimHost camsim(CameraFleet(port));
    ASSERT_EQ(camsim.Error(), "");
    const struct {
        const char* channel;
        int32_t codec;
        const char* name;
    } cases[] = {{"main", QX_CODEC_H264, "h264"}, {"sub", QX_CODEC_H265, "hevc"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.channel);
        CRealPlayer player;
        ASSERT_EQ(player.StartPlay(0, "admin", "pw", "127.0.0.1", port, 0, nullptr, c.channel),
                  kPlayStarted);
        EXPECT_EQ(player.GetChannelCount(), 2);
        EXPECT_EQ(player.GetStreamInfo().nCodec, c.codec);
        // Started between key frames: the file still starts at one.
        std::this_thread::sleep_for(milliseconds(300));
        const std::string path = (sandbox / (std::string(c.channel) + ".mp4")).string();
        ASSERT_EQ(player.StartRecord(path.c_str()), 1);
        std::this_thread::sleep_for(milliseconds(2500));
        EXPECT_EQ(player.StopRecord(), 1);
        player.Clear();
        ASSERT_TRUE(std::filesystem::exists(path));
        EXPECT_GE(std::filesystem::file_size(path), 10240u);
        EXPECT_EQ(std::system(("ffprobe -v error -i '" + path + "' >/dev/null 2>&1").c_str()), 0);
        // About 2.5 s at 25 frames/s reached the file, less what came before its first key
        // (up to a second).
        const Probed probed = Probe(path);
        EXPECT_GE(probed.packets, 33);
        EXPECT_LE(probed.packets, 66);
        FILE* pipe = ::popen(("ffprobe -v error -select_streams v:0 -show_entries "
                              "stream=codec_name -of csv=p=0 '" +
                              path + "'")
                                 .c_str(),
                             "r");
        ASSERT_NE(pipe, nullptr);
        char codec[32] = {};
        EXPECT_EQ(std::fscanf(pipe, "%31s", codec), 1);
        ::pclose(pipe);
        EXPECT_STREQ(codec, c.name);
        // Every frame decodes: the first is a key frame with its sets.
        const std::string decode = "ffmpeg -v error -xerror -i '" + path + "' -f null - 2>&1";
        EXPECT_EQ(std::system(decode.c_str()), 0);
    }
}

// The net-status reports a player raised: (handle, status).
struct Statuses {
    std::mutex mutex;
    std::vector<std::pair<QX_HANDLE, int>> seen;
    static int OnStatus(QX_HANDLE handle, tagLIVE_NET_STAT status, void* user) {
        auto* self = static_cast<Statuses*>(user);
        std::lock_guard lock(self->mutex);
        self->seen.emplace_back(handle, status);
        return 0;
    }
    std::vector<std::pair<QX_HANDLE, int>> Seen() {
        std::lock_guard lock(mutex);
        return seen;
    }
};

// The SDK's time-out for one test, so a stalled stream's open fails soon.
struct SdkTimeout {
    explicit SdkTimeout(uint32_t ms) { QX_NET_SetTimeout(ms); }
    ~SdkTimeout() { QX_NET_SetTimeout(QX_NET_DEFAULT_TIMEOUT_MS); }
};

bool WaitStreaming(CRealPlayer& player) {
    for (int i = 0; i < 150 && player.IsStreaming() == 0; ++i)
        std::this_thread::sleep_for(milliseconds(20));
    return player.IsStreaming() != 0;
}

// A camera that goes silent with its connection open: 3000 ms of the player's clock
// without a frame still count as running, one more restarts the stream in the same call
// with status 4 (the open fails while the camera stays silent); once it sends again the
// next start plays.
TEST(RealPlayerCamsim, ACameraSilentForThreeSecondsIsRestartedWithStatusFour) {
    const uint16_t port = testsupport::FreeTcpPort();
    testsupport::CamsimHost camsim(CameraFleet(port));
    ASSERT_EQ(camsim.Error(), "");
    platform::VirtualClock clock;
    Statuses statuses;
    CRealPlayer player(clock);
    player.SetNetstatCallback(&Statuses::OnStatus, &statuses);
    auto start = [&] {
        return player.StartPlay(0, "admin", "pw", "127.0.0.1", port, 0, nullptr, "");
    };
    ASSERT_EQ(start(), kPlayStarted);
    ASSERT_TRUE(WaitStreaming(player));
    const QX_HANDLE login = player.GetDevHandle();
    const json stalled = camsim.Control({{"cmd", "stall"}, {"device", "CAM1"}});
    ASSERT_EQ(stalled.value("streams", 0), 1) << stalled.dump();
    std::this_thread::sleep_for(milliseconds(300));  // what was on its way has arrived

    clock.Advance(200);
    EXPECT_EQ(start(), kPlayRunning);
    EXPECT_EQ(player.IsStreaming(), 1);
    clock.Advance(1);
    EXPECT_EQ(start(), kPlayRunning);
    EXPECT_EQ(player.IsStreaming(), 0) << "no frame for more than 200 ms";
    clock.Advance(CRealPlayer::kNoDataRestartMs - 201);
    EXPECT_EQ(start(), kPlayRunning);
    EXPECT_TRUE(statuses.Seen().empty());
    {
        SdkTimeout timeout(1500);
        clock.Advance(1);
        EXPECT_EQ(start(), -1);
    }
    EXPECT_EQ(statuses.Seen(),
              (std::vector<std::pair<QX_HANDLE, int>>{{login, LIVE_NET_STAT_NO_DATA}}));
    EXPECT_EQ(player.GetStreamHandle(), QX_INVALID_HANDLE);
    EXPECT_EQ(player.GetDevHandle(), login) << "the login stays";

    ASSERT_TRUE(
        camsim.Control({{"cmd", "stall"}, {"device", "CAM1"}, {"on", false}}).value("ok", false));
    EXPECT_EQ(start(), kPlayStarted);
    EXPECT_TRUE(WaitStreaming(player));
    player.Clear();
}

// A recorder stream waits 10 000 ms of the player's clock; with the stream checker off it
// is never restarted for lack of data.
TEST(RealPlayerCamsim, ARecorderStreamWaitsTenSecondsAndNotAtAllWithoutTheChecker) {
    const uint16_t port = testsupport::FreeTcpPort();
    const json fleet = {{"devices",
                         {{{"id", "NVR1"},
                           {"ip", "192.168.77.20"},
                           {"rtsp_port", port},
                           {"recorder",
                            {{"channels", json::array({{{"name", "Gate"}}})},
                             {"users", json::array({{{"name", "admin"},
                                                     {"password", "adm"},
                                                     {"rights", 0xFFFFFFFFu}}})}}}}}}};
    testsupport::CamsimHost camsim(fleet);
    ASSERT_EQ(camsim.Error(), "");
    NVR_NET_LOGIN_INFO info{};
    std::strncpy(info.szAddress, "127.0.0.1", sizeof(info.szAddress) - 1);
    info.wPort = port;
    info.nLoginValue = QX_LOGIN_VALUE;
    std::strncpy(info.szUserName, "admin", sizeof(info.szUserName) - 1);
    std::strncpy(info.szPassword, "adm", sizeof(info.szPassword) - 1);
    QX_HANDLE device = QX_INVALID_HANDLE;
    ASSERT_EQ(NVR_NET_Login(&device, &info), QX_OK);

    for (const int checker : {1, 0}) {
        SCOPED_TRACE(checker);
        platform::VirtualClock clock;
        HostWindow window;
        CRealPlayer player(clock);
        player.SetStreamCheckerFlag(checker);
        auto start = [&] {
            return player.StartPlayNvr(device, "media=0/channel=0&level=0", "admin", "adm",
                                       "127.0.0.1", port, 0, &window);
        };
        ASSERT_EQ(start(), kPlayStarted);
        ASSERT_TRUE(WaitStreaming(player));
        ASSERT_EQ(camsim.Control({{"cmd", "stall"}, {"device", "NVR1"}}).value("streams", 0), 1);
        std::this_thread::sleep_for(milliseconds(300));
        clock.Advance(CRealPlayer::kNvrNoDataRestartMs);
        EXPECT_EQ(start(), kPlayRunning);
        SdkTimeout timeout(1500);
        clock.Advance(checker != 0 ? 1 : 60'000);
        if (checker != 0) {
            EXPECT_EQ(start(), -1) << "restarted, and the silent recorder's stream does not open";
            EXPECT_TRUE(window.WaitFor(WM_SEMBRIX_NVR_RESTART, milliseconds(0)).has_value());
            EXPECT_EQ(player.GetStreamHandle(), QX_INVALID_HANDLE);
        } else {
            EXPECT_EQ(start(), kPlayRunning);
            EXPECT_FALSE(window.WaitFor(WM_SEMBRIX_NVR_RESTART, milliseconds(0)).has_value());
            EXPECT_NE(player.GetStreamHandle(), QX_INVALID_HANDLE);
        }
        ASSERT_TRUE(camsim.Control({{"cmd", "stall"}, {"device", "NVR1"}, {"on", false}})
                        .value("ok", false));
        player.StopPlay();
    }
    EXPECT_EQ(NVR_NET_Logout(device), QX_OK);
}

}  // namespace
