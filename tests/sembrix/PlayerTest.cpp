// CPlayer: speed codes, channel lookup, snapshots through a real display player, audio,
// repaint and the plain reads.

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "sdk/qx_player.h"
#include "sembrix/Player.h"
#include "tests/support/LogCapture.h"
#include "tests/support/Sandbox.h"
#include "tests/support/VideoFixture.h"

namespace {

// Sets what the real player would.
class TestPlayer : public CPlayer {
public:
    // Closes the display player even when a failed ASSERT leaves the test early. This runs before
    // the CPlayer part is destroyed, so m_hPlayer is still valid here.
    ~TestPlayer() override { CloseDisplay(); }
    // A second call replaces the whole channel list and the current channel, which lets one test
    // try several logins.
    void LogIn(std::vector<CString> channels, CString current = "") {
        m_hLogin = 7;
        m_arrChannel = std::move(channels);
        m_strCurChannel = current;
    }
    void SetWindow(HWND window) { m_hWnd = window; }
    void SetPlaying(bool playing) { m_bPlaying = playing ? 1 : 0; }
    // The window is handed over at open time, so SetWindow has to come first when the test expects
    // pictures to be presented.
    bool OpenDisplay(const testsupport::VideoClip& clip) {
        const tagQX_STREAM_INFO info = clip.Info();
        QX_HANDLE player = 0;
        if (QX_PLAYER_Open(&player, m_hWnd, &info) != QX_OK) return false;
        m_hPlayer = player;
        return true;
    }
    void CloseDisplay() {
        // Takes the handle and leaves 0 in one step, so an explicit close followed by the
        // destructor closes it once.
        const QX_HANDLE player = m_hPlayer.exchange(0);
        if (player != 0) QX_PLAYER_Close(player);
    }
    void Feed(const testsupport::VideoClip& clip) {
        for (const auto& f : clip.frames)
            QX_PLAYER_InputData(m_hPlayer, QX_FRAME_VIDEO, f.bytes.data(),
                                static_cast<uint32_t>(f.bytes.size()), f.timestamp_ms);
    }
};

// Plays the part of the player's window: it counts the pictures presented to it and reports
// whatever visibility the test sets.
class Window : public platform::PostTarget {
public:
    bool Post(platform::WindowMessage) override { return true; }
    bool Present(std::shared_ptr<const platform::VideoPicture>) override {
        ++presented;
        return true;
    }
    bool IsVisible() const override { return visible; }
    bool visible = true;
    int presented = 0;
};

TEST(Player, ConvertSpeedMatchesExactFactorsOnly) {
    struct Case {
        double factor;
        int code;
    };
    // The supported factors are powers of two from 1/32 to 32, which a double holds exactly, so
    // 1.0 / 16 equals 0.0625 and gives 9. Near misses such as 2.0000001 give 0, the same code as
    // normal speed, so a caller cannot tell an unsupported factor from 1.
    const Case cases[] = {{1, 0},        {2, 1},         {4, 2},       {8, 3},     {16, 4},
                          {32, 5},       {0.5, 6},       {0.25, 7},    {0.125, 8}, {0.0625, 9},
                          {0.03125, 10}, {3.0, 0},       {0.3, 0},     {64, 0},    {0, 0},
                          {-2, 0},       {2.0000001, 0}, {1.0 / 16, 9}};
    for (const Case& c : cases) EXPECT_EQ(CPlayer::ConvertSpeed(c.factor), c.code) << c.factor;
}

TEST(Player, ChannelsAreFoundIgnoringCaseOnlyAfterLogin) {
    TestPlayer player;
    EXPECT_EQ(player.GetChannelIndex("main"), -1) << "before login";
    player.LogIn({"main", "sub", "Third"}, "SUB");
    EXPECT_EQ(player.GetChannelIndex("MAIN"), 0);
    EXPECT_EQ(player.GetChannelIndex("third"), 2);
    EXPECT_EQ(player.GetChannelIndex("fourth"), -1);
    EXPECT_EQ(player.GetChannelIndex("mai"), -1);
    EXPECT_EQ(player.GetChannelIndex(nullptr), -1);
    // The current channel is looked up without regard to case too: "SUB" matches "sub" at index 1.
    EXPECT_EQ(player.GetCurrentChannelIndex(), 1);
    player.LogIn({"a", "A"});
    EXPECT_EQ(player.GetChannelIndex("a"), 0) << "the first of equal names";
    EXPECT_EQ(player.GetCurrentChannelIndex(), -1);
}

TEST(Player, WithoutADisplayPlayerSnapshotsAndSoundAreRefused) {
    testsupport::Sandbox sandbox;
    testsupport::LogCapture log;
    TestPlayer player;
    const auto path = sandbox / "early.jpg";
    EXPECT_EQ(player.SnapPic(path.c_str(), QX_SNAPSHOT_JPEG), 0) << "before the first key frame";
    // The refused call leaves no SnapPic log line, so the 0 it returns is the only sign of the
    // refusal.
    EXPECT_EQ(log.Count("CPlayer::SnapPic"), 0);
    EXPECT_EQ(player.SetAudioRender(1), 0);
    // Unlike the snapshot and sound calls, a repaint with nothing to repaint still returns 1.
    EXPECT_EQ(player.RefreshVideo(), 1);
    EXPECT_EQ(player.GetPlayerHandle(), QX_INVALID_HANDLE);
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(Player, ASecondSnapshotBeforeThePictureSendsItToTheSecondPath) {
    // Both formats are written to names ending in .jpg, so the codec check below shows that the
    // format argument decides the content, not the extension.
    for (const QX_SNAPSHOT_FORMAT_E format : {QX_SNAPSHOT_JPEG, QX_SNAPSHOT_BMP}) {
        const testsupport::VideoClip clip =
            testsupport::EncodeClip(testsupport::ClipSpec{.frames = 8});
        ASSERT_FALSE(clip.frames.empty());
        testsupport::Sandbox sandbox;
        testsupport::LogCapture log;
        // Declared before the player, so it is destroyed after it and outlives the display player
        // that presents to it.
        Window window;
        TestPlayer player;
        player.SetWindow(&window);
        ASSERT_TRUE(player.OpenDisplay(clip));
        const auto first = sandbox / "first.jpg";
        const auto second = sandbox / "second.jpg";
        // A return of 1 means the request was accepted, not that a file exists: no frame has been
        // fed yet, and the picture is only made during Feed.
        EXPECT_EQ(player.SnapPic(first.c_str(), format), 1);
        EXPECT_EQ(player.SnapPic(second.c_str(), format), 1);
        player.Feed(clip);

        EXPECT_FALSE(std::filesystem::exists(first));
        const std::string bytes = testsupport::ReadFile(second);
        const testsupport::StillReadout still =
            testsupport::DecodeStill(std::vector<uint8_t>(bytes.begin(), bytes.end()));
        EXPECT_EQ(still.codec, format == QX_SNAPSHOT_JPEG ? "mjpeg" : "bmp")
            << "as the SDK made it";
        EXPECT_EQ(still.width, clip.width);
        EXPECT_EQ(log.Count("CPlayer::SnapPic " + first.string()), 1);
        // The two requests stay separate but share one stored path. Each produces a callback, and
        // by then the path is the second one, so that file is written twice and the first is not
        // created.
        EXPECT_EQ(log.Count("CPlayer::OnSnapShotFunc " + second.string()), 2)
            << "both pictures went to the later path";
        EXPECT_GT(window.presented, 0);
    }
}

TEST(Player, ASnapshotWhoseFolderIsMissingIsDroppedWithItsPathLogged) {
    const testsupport::VideoClip clip = testsupport::EncodeClip(testsupport::ClipSpec{.frames = 6});
    ASSERT_FALSE(clip.frames.empty());
    testsupport::Sandbox sandbox;
    testsupport::LogCapture log;
    TestPlayer player;
    ASSERT_TRUE(player.OpenDisplay(clip));
    const auto path = sandbox / "no" / "such" / "snap.jpg";
    // The path is not checked when the snapshot is requested, so the call succeeds; the missing
    // folder only matters when the picture arrives.
    ASSERT_EQ(player.SnapPic(path.c_str(), QX_SNAPSHOT_JPEG), 1);
    player.Feed(clip);
    EXPECT_EQ(log.Count("CPlayer::OnSnapShotFunc " + path.string()), 1);
    EXPECT_FALSE(std::filesystem::exists(path));
    // An empty sandbox also shows that the missing parent folders were not created along the way.
    EXPECT_TRUE(std::filesystem::is_empty(sandbox.Path()));
}

TEST(Player, TheSnapshotCallbackIgnoresEmptyCalls) {
    testsupport::Sandbox sandbox;
    TestPlayer player;
    const unsigned char data[] = {1, 2, 3};
    // The last argument carries the CPlayer. Data and player are each left out in turn while the
    // length stays 3, so a null pointer has to be caught by itself and not through the length.
    EXPECT_EQ(CPlayer::OnSnapShotFunc(1, QX_SNAPSHOT_JPEG, nullptr, 3, &player), 0);
    EXPECT_EQ(CPlayer::OnSnapShotFunc(1, QX_SNAPSHOT_JPEG, data, 3, nullptr), 0);
    EXPECT_TRUE(std::filesystem::is_empty(sandbox.Path()));
}

TEST(Player, SoundVisibilityPauseAndCallbacksReachTheDisplayPlayer) {
    const testsupport::VideoClip clip = testsupport::EncodeClip(testsupport::ClipSpec{.frames = 8});
    ASSERT_FALSE(clip.frames.empty());
    Window window;
    TestPlayer player;
    EXPECT_EQ(player.IsVisible(), 0) << "no window";
    player.SetWindow(&window);
    EXPECT_EQ(player.IsVisible(), 1);
    // Visibility is asked of the window on each call, so a change in the window shows without
    // telling the player.
    window.visible = false;
    EXPECT_EQ(player.IsVisible(), 0);

    ASSERT_TRUE(player.OpenDisplay(clip));
    EXPECT_NE(player.GetPlayerHandle(), QX_INVALID_HANDLE);
    EXPECT_EQ(player.GetCurrentPlayerHandle(), player.GetPlayerHandle());
    EXPECT_EQ(player.SetAudioRender(1), 1);
    // The result reports that the display player took the setting, not the new sound state, so
    // switching off returns 1 as well.
    EXPECT_EQ(player.SetAudioRender(0), 1);

    int yuvCalls = 0;
    // A lambda without captures converts to the plain function pointer the setter takes, so the
    // counter has to travel through the user pointer.
    EXPECT_EQ(player.SetYuvCallback([](const uint8_t*, const uint8_t*, const uint8_t*,
                                       void* user) { ++*static_cast<int*>(user); },
                                    &yuvCalls),
              1);
    player.Feed(clip);
    EXPECT_GT(yuvCalls, 0) << "applied to the display player already open";
    // Taken after feeding, so the single extra picture below can only come from RefreshVideo
    // repainting without new data.
    const int presented = window.presented;
    EXPECT_EQ(player.RefreshVideo(), 1);
    EXPECT_EQ(window.presented, presented + 1);

    player.Pause(1);
    EXPECT_EQ(player.IsPause(), 1);
    // Pause and play are separate flags: pausing does not make IsPlay true, and IsPlay changes
    // only once m_bPlaying is set.
    EXPECT_EQ(player.IsPlay(), 0);
    player.SetPlaying(true);
    EXPECT_EQ(player.IsPlay(), 1);
    // Position, duration and seek give zero here even with a display player open and the playing
    // flag set.
    EXPECT_EQ(player.GetPlayPos(), 0.0);
    EXPECT_EQ(player.GetDuration(), 0.0);
    EXPECT_EQ(player.Seek(12.5), 0);
}

}  // namespace
