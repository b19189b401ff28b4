// The display player: pictures to the window and the assist window, the YUV and draw
// callbacks, zoom, the motion-detection grid, snapshots, display enable and handles.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "sdk/qx_player.h"
#include "tests/sdk/PlayerFixture.h"

namespace {

using sdktest::ClipOrSkip;
using sdktest::CodecName;
using sdktest::RecordingWindow;
using testsupport::ClipSpec;
using testsupport::VideoClip;

constexpr int32_t kCodecs[] = {QX_CODEC_H264, QX_CODEC_H265};
// Frames that may stay inside the frame-threaded decoder when a clip ends.
constexpr size_t kDecoderDelay = 4;

// Gives the address of the red, green and blue bytes of one pixel. Rows are packed without
// padding, so in a 64-wide picture (50, 36) starts at (36 * 64 + 50) * 3 = 7062. The coordinates
// must lie inside the picture, and the pointer is good only while the picture lives.
const uint8_t* Pixel(const platform::VideoPicture& p, int x, int y) {
    return p.rgb.data() +
           (static_cast<size_t>(y) * static_cast<size_t>(p.width) + static_cast<size_t>(x)) * 3;
}

// Holds the one player handle that Open fills and Feed uses. A test that opens several players in
// turn has to close each and reset the handle before the next Open overwrites it.
class Player : public ::testing::Test {
protected:
    // Runs after a failed ASSERT too, so a test that stops early still gives its player back.
    void TearDown() override {
        if (m_player != QX_INVALID_HANDLE) QX_PLAYER_Close(m_player);
    }
    // An ASSERT that fails here leaves only this helper; the calling test goes on to its next
    // line.
    void Open(const VideoClip& clip, QX_HWND window) {
        const tagQX_STREAM_INFO info = clip.Info();
        ASSERT_EQ(QX_PLAYER_Open(&m_player, window, &info), QX_OK);
        ASSERT_NE(m_player, QX_INVALID_HANDLE);
    }
    // Frames [first, last) of the clip.
    void Feed(const VideoClip& clip, size_t first = 0, size_t last = SIZE_MAX) {
        // The index stays that of the whole clip, so Feed(clip, 0, 8) followed by Feed(clip, 8)
        // delivers the same frames and timestamps as one call. The default end stops at the clip's
        // last frame.
        for (size_t i = first; i < clip.frames.size() && i < last; ++i) {
            const auto& f = clip.frames[i];
            ASSERT_EQ(QX_PLAYER_InputData(m_player, QX_FRAME_VIDEO, f.bytes.data(),
                                          static_cast<uint32_t>(f.bytes.size()), f.timestamp_ms),
                      QX_OK)
                << "frame " << i;
        }
    }
    QX_HANDLE m_player = QX_INVALID_HANDLE;
};

// The width is input: the callback gets no picture size, so the test must set it before the first
// frame. The other fields are results and describe the latest picture.
struct YuvLog {
    int calls = 0;
    uint8_t leftLuma = 0, rightLuma = 0, chroma = 0;
    int width = 0;
};

void OnYuv(const uint8_t* y, const uint8_t* u, const uint8_t*, void* user) {
    auto* log = static_cast<YuvLog*>(user);
    ++log->calls;
    // Both samples come from the first row, three pixels in from either side: y[2] and, at width
    // 64, y[61]. A width left at 0 would index before the plane.
    log->leftLuma = y[2];
    log->rightLuma = y[log->width - 3];
    log->chroma = u[0];
}

// Keeps surface addresses for comparison only; they are not read through.
struct DrawLog {
    std::vector<const void*> surfaces;
    QX_HANDLE player = 0;
};

void OnDraw(QX_HANDLE player, void* surface, void* user) {
    auto* log = static_cast<DrawLog*>(user);
    log->player = player;
    log->surfaces.push_back(surface);
}

TEST_F(Player, DecodesBothCodecsToOneRgbPictureForBothWindowsAndTheCallbacks) {
    for (const int32_t codec : kCodecs) {
        SCOPED_TRACE(CodecName(codec));
        const VideoClip clip = ClipOrSkip(ClipSpec{.codec = codec});
        // An empty clip ends this codec's turn only, and the loop goes on to the other one.
        if (clip.frames.empty()) continue;
        RecordingWindow window, assist;
        Open(clip, &window);
        YuvLog yuv;
        yuv.width = clip.width;
        DrawLog draw;
        // Both callbacks and the assist window are attached before the first frame, so each of
        // them sees the same pictures as the main window and the counts can be compared exactly.
        ASSERT_EQ(QX_PLAYER_SetYuvCallback(m_player, OnYuv, &yuv), QX_OK);
        ASSERT_EQ(QX_PLAYER_SetDrawCallback(m_player, OnDraw, &draw), QX_OK);
        ASSERT_EQ(QX_PLAYER_SetAssistWnd(m_player, &assist), QX_OK);
        Feed(clip);

        const auto pictures = window.Pictures();
        // The decoder may still hold up to four frames, so 25 frames in must give at least 21
        // pictures out. Adding the delay on the left avoids an unsigned subtraction that would
        // wrap for a clip shorter than the delay.
        ASSERT_GE(pictures.size() + kDecoderDelay, clip.frames.size());
        ASSERT_EQ(assist.Count(), pictures.size());
        // The elements are smart pointers, so equality means the very same picture object in both
        // windows, not merely equal pixels.
        EXPECT_EQ(assist.Pictures().back(), pictures.back()) << "converted once, shown twice";
        EXPECT_EQ(yuv.calls, static_cast<int>(pictures.size()));
        // Coding is lossy, so samples are compared with a tolerance. The left side of the clip is
        // bright and the right side dark.
        EXPECT_NEAR(yuv.leftLuma, testsupport::kBrightLuma, 6);
        EXPECT_NEAR(yuv.rightLuma, testsupport::kDarkLuma, 6);
        // 128 is the neutral value of an 8-bit chroma sample: the test picture is grey.
        EXPECT_NEAR(yuv.chroma, 128, 4);
        ASSERT_EQ(draw.surfaces.size(), pictures.size());
        // The draw callback must get the object that the window receives; with a copy, anything
        // drawn on it would not be seen.
        EXPECT_EQ(draw.surfaces.back(), pictures.back().get()) << "drawn on before it is shown";
        EXPECT_EQ(draw.player, m_player);

        const platform::VideoPicture& last = *pictures.back();
        ASSERT_EQ(last.width, clip.width);
        ASSERT_EQ(last.height, clip.height);
        ASSERT_EQ(last.rgb.size(), static_cast<size_t>(last.width * last.height * 3));
        // The picture is grey, so the red byte alone tells bright from dark. Samples are taken
        // four pixels from the sides, one in each half.
        EXPECT_GT(Pixel(last, 4, 4)[0], 190);
        EXPECT_LT(Pixel(last, last.width - 4, 4)[0], 50);
        uint32_t w = 0, h = 0;
        EXPECT_EQ(QX_PLAYER_GetPicSize(m_player, &w, &h), QX_OK);
        EXPECT_EQ(w, static_cast<uint32_t>(clip.width));
        EXPECT_EQ(h, static_cast<uint32_t>(clip.height));

        // Refresh shows the last picture again, without a new frame.
        ASSERT_EQ(QX_PLAYER_Refresh(m_player), QX_OK);
        EXPECT_EQ(window.Count(), pictures.size() + 1);
        // Closed while the windows and logs of this round still exist, since the player was given
        // their addresses. Resetting the handle tells TearDown that nothing is left to close.
        QX_PLAYER_Close(m_player);
        m_player = QX_INVALID_HANDLE;
    }
}

TEST_F(Player, ASlowStreamShowsEachPictureAsItsFrameArrives) {
    // At 5 fps a frame-threaded decoder's delay would hold each picture back for seconds.
    const VideoClip clip = ClipOrSkip(ClipSpec{.frames = 6, .fps = 5});
    if (clip.frames.empty()) return;
    RecordingWindow window;
    Open(clip, &window);
    // No allowance for decoder delay here: the count must be 1 after frame 0 and 6 after frame 5,
    // so one picture held back fails at once.
    for (size_t i = 0; i < clip.frames.size(); ++i) {
        Feed(clip, i, i + 1);
        EXPECT_EQ(window.Count(), i + 1) << "after frame " << i;
    }
}

TEST_F(Player, ZoomShowsOnlyTheRectangleAndAllZeroShowsTheWhole) {
    const VideoClip clip = ClipOrSkip(ClipSpec{.frames = 16});
    if (clip.frames.empty()) return;
    RecordingWindow window;
    Open(clip, &window);
    Feed(clip, 0, 8);
    // The rectangle is left, top, right, bottom, with the last two exclusive: 64 - 32 gives the
    // width of 32 and 24 - 0 the height of 24 checked below.
    ASSERT_EQ(QX_PLAYER_SetZoomRect(m_player, 32, 0, 64, 24), QX_OK);
    // Taken after the zoom is set, so a higher count later proves that the last picture was made
    // with the zoom in force.
    const size_t before = window.Count();
    Feed(clip, 8);
    const auto zoomed = window.Pictures().back();
    ASSERT_GT(window.Count(), before);
    EXPECT_EQ(zoomed->width, 32);
    EXPECT_EQ(zoomed->height, 24);
    // Pixel (2, 2) of the zoomed picture is (34, 2) of the source, just past the middle at 32.
    EXPECT_LT(Pixel(*zoomed, 2, 2)[0], 50) << "the dark right half";

    // Beyond the picture: what lies inside is shown.
    ASSERT_EQ(QX_PLAYER_SetZoomRect(m_player, 48, 40, 500, 500), QX_OK);
    // Refresh applies the new rectangle to the picture already held. Clipped to 64 x 48, it leaves
    // 64 - 48 = 16 columns and 48 - 40 = 8 rows.
    ASSERT_EQ(QX_PLAYER_Refresh(m_player), QX_OK);
    EXPECT_EQ(window.Pictures().back()->width, 16);
    EXPECT_EQ(window.Pictures().back()->height, 8);

    ASSERT_EQ(QX_PLAYER_SetZoomRect(m_player, 0, 0, 0, 0), QX_OK);
    ASSERT_EQ(QX_PLAYER_Refresh(m_player), QX_OK);
    EXPECT_EQ(window.Pictures().back()->width, 64);

    // In turn: no width, a bottom above the top, and a negative left edge. Only all four zeros may
    // describe an empty rectangle, as that means no zoom.
    for (const auto& r :
         std::vector<std::vector<int32_t>>{{10, 0, 10, 5}, {0, 8, 4, 2}, {-1, 0, 4, 4}})
        EXPECT_EQ(QX_PLAYER_SetZoomRect(m_player, r[0], r[1], r[2], r[3]), QX_ERR_INVALID_ARG);
}

TEST_F(Player, MotionGridTintsTheMarkedCellsOnly) {
    const VideoClip clip = ClipOrSkip(ClipSpec{.frames = 8});
    if (clip.frames.empty()) return;
    RecordingWindow window;
    Open(clip, &window);
    Feed(clip);
    // Refresh needs a picture to show again, so the test stops here if none was decoded.
    ASSERT_GT(window.Count(), 0u);
    // Two by two cells over 64 x 48: top left and bottom right marked.
    ASSERT_EQ(QX_PLAYER_SetMDGrid(m_player, 1, "10,01,"), QX_OK);
    // Commas end the rows, so each cell is 32 x 24 pixels. "10" marks the left cell of the upper
    // row, "01" the right cell of the lower one.
    ASSERT_EQ(QX_PLAYER_Refresh(m_player), QX_OK);
    const auto grid = window.Pictures().back();
    // On a bright cell the tint shows as lost green, as red is high anyway. On the dark cell below
    // it shows as red raised above the 50 that bounds an untinted dark pixel.
    const uint8_t* topLeft = Pixel(*grid, 10, 10);  // bright, tinted red
    EXPECT_GT(topLeft[0], 200);
    EXPECT_LT(topLeft[1], 180);
    const uint8_t* topRight = Pixel(*grid, 50, 10);  // dark, untouched
    EXPECT_LT(topRight[0], 50);
    const uint8_t* bottomRight = Pixel(*grid, 50, 36);  // dark, tinted red
    EXPECT_GT(bottomRight[0], 70);
    // (32, 24) is the first pixel of the bottom right cell, where its outline runs.
    EXPECT_EQ(Pixel(*grid, 32, 24)[0], 255) << "cell outline";

    // Hidden: the same picture without the tint.
    ASSERT_EQ(QX_PLAYER_SetMDGrid(m_player, 0, "10,01,"), QX_OK);
    // The kept picture has to stay free of the tint: had the grid been drawn into it, this second
    // Refresh would still show red.
    ASSERT_EQ(QX_PLAYER_Refresh(m_player), QX_OK);
    EXPECT_LT(Pixel(*window.Pictures().back(), 50, 36)[0], 50);

    // A mark other than 0 or 1, a wrong separator, and a row without cells.
    for (const char* bad : {"1x,00,", "1;0", ","})
        EXPECT_EQ(QX_PLAYER_SetMDGrid(m_player, 1, bad), QX_ERR_INVALID_ARG) << bad;
    // A single row of 100 well-formed marks is refused for its size; the exact limit is not pinned
    // here.
    EXPECT_EQ(QX_PLAYER_SetMDGrid(m_player, 1, std::string(100, '1').c_str()), QX_ERR_INVALID_ARG);
}

struct Snap {
    QX_SNAPSHOT_FORMAT_E format{};
    std::vector<uint8_t> bytes;
    int calls = 0;
};

// Copies the data, so the test can decode it after the callback has returned. A second call would
// replace the bytes, which is why the calls are counted.
int OnSnap(QX_HANDLE, QX_SNAPSHOT_FORMAT_E format, const unsigned char* data, uint32_t length,
           void* user) {
    auto* snap = static_cast<Snap*>(user);
    ++snap->calls;
    snap->format = format;
    snap->bytes.assign(data, data + length);
    return 0;
}

TEST_F(Player, SnapshotsArriveWithTheNextPictureInEveryFormat) {
    for (const int32_t codec : kCodecs) {
        SCOPED_TRACE(CodecName(codec));
        const VideoClip clip = ClipOrSkip(ClipSpec{.codec = codec, .frames = 10});
        if (clip.frames.empty()) continue;
        RecordingWindow window;
        Open(clip, &window);
        Snap jpeg, bmp, coarse;
        // Asked before the first frame: they wait for a picture.
        ASSERT_EQ(QX_PLAYER_Snapshot(m_player, QX_SNAPSHOT_JPEG, 100, OnSnap, &jpeg), QX_OK);
        ASSERT_EQ(QX_PLAYER_Snapshot(m_player, QX_SNAPSHOT_BMP, 100, OnSnap, &bmp), QX_OK);
        ASSERT_EQ(QX_PLAYER_Snapshot(m_player, QX_SNAPSHOT_JPEG, 1, OnSnap, &coarse), QX_OK);
        // A request only queues; the callback must not run inside the Snapshot call.
        EXPECT_EQ(jpeg.calls, 0);
        Feed(clip);
        // Ten frames follow but each request is answered once: it is used up by the first picture
        // that serves it.
        EXPECT_EQ(jpeg.calls, 1);
        EXPECT_EQ(bmp.calls, 1);
        EXPECT_EQ(jpeg.format, QX_SNAPSHOT_JPEG);
        EXPECT_EQ(bmp.format, QX_SNAPSHOT_BMP);
        const auto stillJpeg = testsupport::DecodeStill(jpeg.bytes);
        const auto stillBmp = testsupport::DecodeStill(bmp.bytes);
        EXPECT_EQ(stillJpeg.codec, "mjpeg");
        EXPECT_EQ(stillJpeg.width, clip.width);
        EXPECT_EQ(stillJpeg.height, clip.height);
        EXPECT_EQ(stillBmp.codec, "bmp");
        EXPECT_EQ(stillBmp.width, clip.width);
        // A 24-bit BMP has 14 + 40 = 54 bytes of headers, then the rows: 54 + 64 * 48 * 3 = 9270.
        // Rows are padded to four bytes, so the sum holds only for widths divisible by four.
        EXPECT_EQ(bmp.bytes.size(), 54u + static_cast<size_t>(clip.width * clip.height * 3));
        EXPECT_LT(coarse.bytes.size(), jpeg.bytes.size()) << "quality reaches the encoder";
        QX_PLAYER_Close(m_player);
        m_player = QX_INVALID_HANDLE;
    }
}

TEST_F(Player, RefusesBadSnapshotRequests) {
    const VideoClip clip = ClipOrSkip(ClipSpec{.frames = 4});
    if (clip.frames.empty()) return;
    Open(clip, nullptr);
    Snap snap;
    // Quality runs from 1 to 100; both neighbours of that range are refused.
    EXPECT_EQ(QX_PLAYER_Snapshot(m_player, QX_SNAPSHOT_JPEG, 0, OnSnap, &snap), QX_ERR_INVALID_ARG);
    EXPECT_EQ(QX_PLAYER_Snapshot(m_player, QX_SNAPSHOT_JPEG, 101, OnSnap, &snap),
              QX_ERR_INVALID_ARG);
    EXPECT_EQ(QX_PLAYER_Snapshot(m_player, QX_SNAPSHOT_JPEG, 50, nullptr, &snap),
              QX_ERR_INVALID_ARG);
    EXPECT_EQ(QX_PLAYER_Snapshot(m_player, static_cast<QX_SNAPSHOT_FORMAT_E>(7), 50, OnSnap, &snap),
              QX_ERR_NOT_SUPPORTED);
    // Without a window the player still decodes for snapshots.
    ASSERT_EQ(QX_PLAYER_Snapshot(m_player, QX_SNAPSHOT_JPEG, 80, OnSnap, &snap), QX_OK);
    Feed(clip);
    // Exactly one call also shows that the four refused requests above left nothing in the queue.
    EXPECT_EQ(snap.calls, 1);
}

TEST_F(Player, DisabledDisplayPresentsNothingButKeepsDecoding) {
    const VideoClip clip = ClipOrSkip(ClipSpec{.frames = 16});
    if (clip.frames.empty()) return;
    RecordingWindow window;
    Open(clip, &window);
    YuvLog yuv;
    yuv.width = clip.width;
    QX_PLAYER_SetYuvCallback(m_player, OnYuv, &yuv);
    ASSERT_EQ(QX_PLAYER_EnableDisplay(m_player, 0), QX_OK);
    // Eight frames are more than the decoder may hold back, so at least one picture is decoded
    // while the display is off. The YUV callback reports it although the window stays empty.
    Feed(clip, 0, 8);
    EXPECT_EQ(window.Count(), 0u);
    EXPECT_GT(yuv.calls, 0);
    ASSERT_EQ(QX_PLAYER_EnableDisplay(m_player, 1), QX_OK);
    Feed(clip, 8);
    EXPECT_GT(window.Count(), 0u);
}

TEST_F(Player, SoundAndAudioFramesAreAccepted) {
    const VideoClip clip = ClipOrSkip(ClipSpec{.frames = 2});
    if (clip.frames.empty()) return;
    Open(clip, nullptr);
    EXPECT_EQ(QX_PLAYER_OpenSound(m_player), QX_OK);
    const uint8_t audio[] = {1, 2, 3, 4};
    // Any bytes will do: the test covers that audio is accepted, not that it is heard.
    EXPECT_EQ(QX_PLAYER_InputData(m_player, QX_FRAME_AUDIO, audio, sizeof audio, 5), QX_OK);
    EXPECT_EQ(QX_PLAYER_CloseSound(m_player), QX_OK);
    // An unknown frame type and a null buffer with a length are argument errors, and the valid
    // handle does not change that.
    EXPECT_EQ(QX_PLAYER_InputData(m_player, 64, audio, sizeof audio, 5), QX_ERR_INVALID_ARG);
    EXPECT_EQ(QX_PLAYER_InputData(m_player, QX_FRAME_VIDEO, nullptr, 4, 5), QX_ERR_INVALID_ARG);
    const QX_PLAYER_ATTR attr{1, 2, 0};
    EXPECT_EQ(QX_PLAYER_SetAttr(m_player, &attr), QX_OK);
    EXPECT_EQ(QX_PLAYER_SetAttr(m_player, nullptr), QX_ERR_INVALID_ARG);
}

TEST_F(Player, DamagedFramesAreConcealedAndTheStreamRecovers) {
    // With a gop of 8 the second half begins a new group, which gives the decoder a clean point to
    // recover from.
    const VideoClip clip = ClipOrSkip(ClipSpec{.frames = 16, .gop = 8});
    if (clip.frames.empty()) return;
    RecordingWindow window;
    Open(clip, &window);
    Feed(clip, 0, 8);
    std::vector<uint8_t> noise(300);
    // A fixed formula instead of random numbers, so a failure repeats. Values wrap at 256: i = 7
    // gives 270, stored as 14.
    for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<uint8_t>(i * 37 + 11);
    // The bytes 0, 0, 0, 1 form a start code, so the noise reaches the decoder as a unit with
    // broken content.
    noise[0] = noise[1] = noise[2] = 0;
    noise[3] = 1;
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(QX_PLAYER_InputData(m_player, QX_FRAME_VIDEO, noise.data(),
                                      static_cast<uint32_t>(noise.size()), 0),
                  QX_OK);
    // Counted after the noise, so pictures that concealment may produce cannot pass for recovery.
    const size_t before = window.Count();
    Feed(clip, 8);
    EXPECT_GT(window.Count(), before);
    EXPECT_EQ(window.Pictures().back()->width, clip.width);
}

TEST(PlayerHandles, UnknownAndClosedHandlesAreRefused) {
    tagQX_STREAM_INFO info{};
    // A value that is not the invalid handle, so the check below proves that a failed Open
    // overwrites it.
    QX_HANDLE player = 99;
    info.nCodec = 3;
    EXPECT_EQ(QX_PLAYER_Open(&player, nullptr, &info), QX_ERR_NOT_SUPPORTED);
    EXPECT_EQ(player, QX_INVALID_HANDLE);
    EXPECT_EQ(QX_PLAYER_Open(&player, nullptr, nullptr), QX_ERR_INVALID_ARG);
    // The codec is still the unsupported 3, so this result also shows that the null output pointer
    // is reported ahead of the codec.
    EXPECT_EQ(QX_PLAYER_Open(nullptr, nullptr, &info), QX_ERR_INVALID_ARG);

    info.nCodec = QX_CODEC_H265;
    ASSERT_EQ(QX_PLAYER_Open(&player, nullptr, &info), QX_OK);
    // Preset to 7 to show that a failed call writes zero instead of leaving old values.
    uint32_t w = 7, h = 7;
    EXPECT_EQ(QX_PLAYER_GetPicSize(player, &w, &h), QX_ERR_FAILED) << "no picture yet";
    EXPECT_EQ(w, 0u);
    EXPECT_EQ(QX_PLAYER_Close(player), QX_OK);
    EXPECT_EQ(QX_PLAYER_Close(player), QX_ERR_BAD_HANDLE);
    // Starts like a real H.265 unit, which leaves the closed handle as the reason for the refusal.
    const uint8_t frame[] = {0, 0, 0, 1, 0x26, 1};
    EXPECT_EQ(QX_PLAYER_InputData(player, QX_FRAME_VIDEO, frame, sizeof frame, 0),
              QX_ERR_BAD_HANDLE);
    EXPECT_EQ(QX_PLAYER_Refresh(player), QX_ERR_BAD_HANDLE);
    EXPECT_EQ(QX_PLAYER_SetZoomRect(QX_INVALID_HANDLE, 0, 0, 0, 0), QX_ERR_BAD_HANDLE);

    // A writer's handle is not a player's.
    QX_HANDLE writer = 0;
    info.nCodec = QX_CODEC_H264;
    // Writing to /dev/null gives a working writer without leaving a file behind.
    ASSERT_EQ(QX_PLAYER_Mp4Open(&writer, "/dev/null", &info), QX_OK);
    EXPECT_EQ(QX_PLAYER_Refresh(writer), QX_ERR_BAD_HANDLE);
    // Closing still succeeds, so the refused player call did not disturb the writer.
    EXPECT_EQ(QX_PLAYER_Mp4Close(writer), QX_OK);
}

}  // namespace
