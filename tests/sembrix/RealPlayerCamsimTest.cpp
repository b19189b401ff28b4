// The real player against camsim's live video in this process, on loopback: the channel
// list comes from the device, and a few seconds of record pass ffprobe.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <thread>

#include "common/platform/Clock.h"
#include "sembrix/RealPlayer.h"
#include "tests/support/CamsimHost.h"
#include "tests/support/Sandbox.h"

namespace {

using json = nlohmann::json;
using std::chrono::milliseconds;

TEST(RealPlayerCamsim, PlaysAndRecordsACameraThatFfprobeReads) {
    testsupport::Sandbox sandbox;
    const uint16_t port = testsupport::FreeTcpPort();
    testsupport::CamsimHost camsim(json{{"devices",
                                         {{{"id", "CAM1"},
                                           {"ip", "192.168.77.10"},
                                           {"rtsp_port", port},
                                           {"mode", "main:2,sub:1"},
                                           {"rtsp", {{"user", "admin"}, {"password", "pw"}}}}}}});
    ASSERT_EQ(camsim.Error(), "");

    {
        CRealPlayer player;
        ASSERT_EQ(player.StartPlay(0, "admin", "pw", "127.0.0.1", port, 0, nullptr, ""),
                  kPlayStarted);
        const std::string path = (sandbox / "cam.mp4").string();
        ASSERT_EQ(player.StartRecord(path.c_str()), 1);
        std::this_thread::sleep_for(milliseconds(2500));
        EXPECT_EQ(player.StopRecord(), 1);
        player.Clear();
        ASSERT_TRUE(std::filesystem::exists(path));
        EXPECT_GE(std::filesystem::file_size(path), 10240u);
        const std::string probe = "ffprobe -v error -i '" + path + "' >/dev/null 2>&1";
        EXPECT_EQ(std::system(probe.c_str()), 0);
        // About 2.5 s at 25 frames/s reached the file, not just its first key frame.
        const std::string count =
            "ffprobe -v error -count_packets -select_streams v:0 "
            "-show_entries stream=nb_read_packets -of csv=p=0 '" +
            path + "'";
        FILE* pipe = ::popen(count.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        int packets = 0;
        EXPECT_EQ(std::fscanf(pipe, "%d", &packets), 1);
        ::pclose(pipe);
        EXPECT_GE(packets, 40);
        EXPECT_LE(packets, 80);
    }
}

}  // namespace
