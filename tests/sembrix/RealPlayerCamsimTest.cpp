// The real player against camsim's live video in this process, on loopback: the channel
// list comes from the device, records of both codecs pass ffprobe, and an alarm reaches
// the host.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <thread>
#include <vector>

#include "common/platform/Clock.h"
#include "common/platform/PostTarget.h"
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
    // The buffer holds 26 to 75 frames after its trims: a second at least before the start.
    EXPECT_GE(probed.packets, static_cast<int>(live_s * 25) + 20) << live_s;
    EXPECT_LE(probed.packets, static_cast<int>(live_s * 25) + 80) << live_s;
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
        // About 2.5 s at 25 frames/s reached the file, less what came before its first key.
        const Probed probed = Probe(path);
        EXPECT_GE(probed.packets, 40);
        EXPECT_LE(probed.packets, 70);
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

}  // namespace
