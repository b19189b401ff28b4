// CPlayer's lock and the display player's lock meet when a host callback, running on the
// stream thread, calls back into the player while a host thread changes the callbacks.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "sdk/qx_player.h"
#include "sembrix/Player.h"
#include "tests/support/VideoFixture.h"

namespace {

// Fills in the inherited login, channel list and display player handle directly, so a callback can
// run against a real display player without a login call.
class StreamingPlayer : public CPlayer {
public:
    bool Open(const testsupport::VideoClip& clip) {
        m_hLogin = 1;
        m_arrChannel = {"main"};
        const tagQX_STREAM_INFO info = clip.Info();
        QX_HANDLE player = 0;
        if (QX_PLAYER_Open(&player, nullptr, &info) != QX_OK) return false;
        m_hPlayer = player;
        return true;
    }
    void Close() {
        // Swaps the handle for 0 in one step, so a second Close finds 0 and does not close the
        // same handle twice.
        const QX_HANDLE player = m_hPlayer.exchange(0);
        if (player != 0) QX_PLAYER_Close(player);
    }
};

void OnYuv(const uint8_t*, const uint8_t*, const uint8_t*, void* user) {
    // Takes the player's lock on the stream thread.
    static_cast<StreamingPlayer*>(user)->GetChannelIndex("MAIN");
}

TEST(PlayerConcurrency, CallbacksThatUseThePlayerDoNotDeadlockWithTheirSetters) {
    const testsupport::VideoClip clip =
        testsupport::EncodeClip(testsupport::ClipSpec{.frames = 16, .gop = 8});
    ASSERT_FALSE(clip.frames.empty());
    StreamingPlayer player;
    ASSERT_TRUE(player.Open(clip));
    player.SetYuvCallback(OnYuv, &player);
    std::atomic<bool> stop{false};
    std::thread stream([&] {
        // The index wraps, so the clip repeats until stop is set. The check for an empty clip
        // above keeps the modulus from being zero.
        for (size_t i = 0; !stop.load(); i = (i + 1) % clip.frames.size()) {
            const auto& f = clip.frames[i];
            QX_PLAYER_InputData(player.GetPlayerHandle(), QX_FRAME_VIDEO, f.bytes.data(),
                                static_cast<uint32_t>(f.bytes.size()), f.timestamp_ms);
        }
    });
    auto host = std::async(std::launch::async, [&] {
        for (int i = 0; i < 300; ++i) {
            player.SetYuvCallback(OnYuv, &player);
            player.SetDrawCallback(nullptr, nullptr);
        }
    });
    // The wait is bounded, so two threads stuck on each other give false here instead of holding
    // this line for good.
    const bool finished = host.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    stop.store(true);
    ASSERT_TRUE(finished) << "the host thread and the stream thread wait for each other";
    // Joined before Close, so no QX_PLAYER_InputData call can still be using the handle when it is
    // closed.
    stream.join();
    player.Close();
}

}  // namespace
