// A player fed on the stream thread while host threads change it, take snapshots and close
// it: no picture or callback after Close returns.

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

#include "sdk/qx_player.h"
#include "tests/sdk/PlayerFixture.h"

namespace {

// Counts the pictures presented and, apart from them, those that come after the test has set
// `closed`. The members are atomic because delivery can happen on another thread than the one
// reading them.
class ClosingWindow : public platform::PostTarget {
public:
    bool Post(platform::WindowMessage) override { return true; }
    bool Present(std::shared_ptr<const platform::VideoPicture>) override {
        if (closed.load()) late.fetch_add(1);
        shown.fetch_add(1);
        return true;
    }
    std::atomic<bool> closed{false};
    std::atomic<int> late{0};
    std::atomic<int> shown{0};
};

// `user` is the counter of the current round, so it must outlive the player that calls this.
int OnSnap(QX_HANDLE, QX_SNAPSHOT_FORMAT_E, const unsigned char*, uint32_t, void* user) {
    static_cast<std::atomic<int>*>(user)->fetch_add(1);
    return 0;
}

TEST(PlayerConcurrency, CloseWhileFramesFlowEndsEveryDelivery) {
    const testsupport::VideoClip clip =
        sdktest::ClipOrSkip(testsupport::ClipSpec{.frames = 24, .gop = 8});
    if (clip.frames.empty()) return;
    // Where Close falls between two frames differs from run to run, so one round alone would prove
    // little.
    for (int round = 0; round < 6; ++round) {
        ClosingWindow window;
        const tagQX_STREAM_INFO info = clip.Info();
        QX_HANDLE player = 0;
        ASSERT_EQ(QX_PLAYER_Open(&player, &window, &info), QX_OK);
        std::atomic<bool> stop{false};
        std::atomic<int> snaps{0};
        std::thread stream([&] {
            // Feeds the clip in a circle until the handle is refused, which is how Close reaches
            // this thread, or until `stop` is set. Other results are ignored, since the settings
            // are changing underneath.
            for (size_t i = 0; !stop.load(); i = (i + 1) % clip.frames.size()) {
                const auto& f = clip.frames[i];
                if (QX_PLAYER_InputData(player, QX_FRAME_VIDEO, f.bytes.data(),
                                        static_cast<uint32_t>(f.bytes.size()),
                                        f.timestamp_ms) == QX_ERR_BAD_HANDLE)
                    break;
            }
        });
        for (int i = 0; i < 20; ++i) {
            // Even steps pass all zeros and odd steps the values 8, 0, 40, 30, so the setting
            // changes on each pass while frames are being fed.
            QX_PLAYER_SetZoomRect(player, i % 2 == 0 ? 0 : 8, 0, i % 2 == 0 ? 0 : 40,
                                  i % 2 == 0 ? 0 : 30);
            QX_PLAYER_SetMDGrid(player, i % 2, "1010,0101,");
            QX_PLAYER_Snapshot(player, QX_SNAPSHOT_JPEG, 60, OnSnap, &snaps);
            QX_PLAYER_Refresh(player);
            std::this_thread::yield();
        }
        ASSERT_EQ(QX_PLAYER_Close(player), QX_OK);
        // Set only once Close has returned: a picture delivered while Close is still running is
        // allowed, one after it counts as late.
        window.closed.store(true);
        const int snapsAtClose = snaps.load();
        // The stream thread is not stopped yet and may still push frames at the closed handle; the
        // pause gives a wrong delivery time to show up.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        stop.store(true);
        // Joined before the counters are checked and before the window, the counters and `stop`,
        // which the thread uses, go out of scope.
        stream.join();
        EXPECT_EQ(window.late.load(), 0) << "round " << round;
        EXPECT_EQ(snaps.load(), snapsAtClose) << "round " << round;
    }
}

}  // namespace

namespace {

TEST(WriterConcurrency, CloseWhileFramesAreWrittenLeavesAWholeFile) {
    const testsupport::VideoClip clip =
        sdktest::ClipOrSkip(testsupport::ClipSpec{.frames = 24, .gop = 4});
    if (clip.frames.empty()) return;
    // The process id keeps parallel runs apart. All rounds write to the same path, so each Open
    // has to replace the previous record or the packet count would not match.
    const auto path = std::filesystem::temp_directory_path() /
                      ("writer-concurrency-" + std::to_string(::getpid()) + ".mp4");
    for (int round = 0; round < 6; ++round) {
        const tagQX_STREAM_INFO info = clip.Info();
        QX_HANDLE writer = 0;
        ASSERT_EQ(QX_PLAYER_Mp4Open(&writer, path.c_str(), &info), QX_OK);
        // Counts accepted writes. The main thread waits for at least 8, 11, 14, 17, 20 and 23 of
        // them in turn, so Close falls at different places in the groups of four.
        std::atomic<int> written{0};
        std::thread stream([&] {
            // Runs on by 40 ms over the clip's wrap, where the clip's own timestamps would jump
            // back.
            uint64_t timestamp = 0;
            for (size_t i = 0;; i = (i + 1) % clip.frames.size()) {
                const auto& f = clip.frames[i];
                const int result =
                    QX_PLAYER_Mp4Write(writer, QX_FRAME_VIDEO, f.bytes.data(),
                                       static_cast<uint32_t>(f.bytes.size()), timestamp += 40);
                // The loop has no other way out, so Close must come before the join.
                if (result == QX_ERR_BAD_HANDLE) break;
                if (result == QX_OK) written.fetch_add(1);
            }
        });
        while (written.load() < 8 + round * 3) std::this_thread::yield();
        EXPECT_EQ(QX_PLAYER_Mp4Close(writer), QX_OK);
        stream.join();
        const testsupport::FileReadout file = testsupport::ReadVideoFile(path.string());
        EXPECT_TRUE(file.opened) << "round " << round;
        // Each write that returned QX_OK has to be in the file. One that races with Close may be
        // stored or refused, but not accepted and lost.
        EXPECT_EQ(file.packets, written.load()) << "round " << round;
    }
    std::filesystem::remove(path);
}

}  // namespace
