// MP4 records: a remux of the stream's frames into fragmented MP4 that ffprobe accepts,
// that starts at a key frame, and that stays playable when cut by a crash.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "sdk/qx_player.h"
#include "tests/sdk/PlayerFixture.h"
#include "tests/support/Sandbox.h"

namespace {

using sdktest::ClipOrSkip;
using sdktest::CodecName;
using testsupport::ClipSpec;
using testsupport::FileReadout;
using testsupport::ReadVideoFile;
using testsupport::VideoClip;

// What ffprobe says at level "error"; empty for a sound file.
std::string FfprobeErrors(const std::filesystem::path& file) {
    // The order of the redirections matters: stderr is pointed at the pipe first and stdout is
    // sent to /dev/null after it, so only diagnostics are read and the codec name printed on
    // success is not taken for an error. The single quotes keep a path with spaces in one piece,
    // so the path itself must hold no single quote.
    const std::string command = "ffprobe -v error -show_entries stream=codec_name -of csv '" +
                                file.string() + "' 2>&1 >/dev/null";
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
        const int status = ::pclose(pipe);
        // A failing exit with nothing on stderr would otherwise return an empty string, which the
        // callers read as a sound file. When ffprobe did print something, its own text is kept as
        // the better message.
        if (status != 0 && out.empty())
            out = "ffprobe failed (status " + std::to_string(status) + ")";
    } else {
        out = "ffprobe did not start";
    }
    return out;
}

// Makes no assertion itself and hands the writer's result back, so the tests can assert on it and
// the forked child can turn it into an exit code.
int Write(QX_HANDLE writer, const testsupport::VideoFrame& f) {
    return QX_PLAYER_Mp4Write(writer, QX_FRAME_VIDEO, f.bytes.data(),
                              static_cast<uint32_t>(f.bytes.size()), f.timestamp_ms);
}

// Each case feeds the writer from frame `skip` on. Frames before the next key frame are accepted
// with QX_OK but must not reach the file.
TEST(Mp4Writer, RemuxesFromTheFirstKeyFrameIntoAFileFfprobeAccepts) {
    struct Case {
        int32_t codec;
        size_t skip;  // the record starts this many frames into the stream
        // Frames from the first key frame at or after `skip` to the end of the clip: skipping 2 of
        // 14 starts at frame 4 and keeps 10, skipping 5 starts at frame 8 and keeps 6.
        size_t expected;
    };
    // 14 frames, key frames at 0, 4, 8, 12.
    const Case cases[] = {{QX_CODEC_H264, 0, 14},
                          {QX_CODEC_H264, 2, 10},
                          {QX_CODEC_H265, 0, 14},
                          {QX_CODEC_H265, 5, 6}};
    testsupport::Sandbox sandbox;
    for (const Case& c : cases) {
        const std::string trace =
            std::string(CodecName(c.codec)) + " from frame " + std::to_string(c.skip);
        SCOPED_TRACE(trace);
        const VideoClip clip = ClipOrSkip(ClipSpec{.codec = c.codec, .frames = 14});
        // ClipOrSkip has already recorded a failure for an empty clip; moving on lets the other
        // codec's cases run.
        if (clip.frames.empty()) continue;
        // The cases share one sandbox, so codec and skip go into the name to keep the records
        // apart.
        const auto path =
            sandbox / ("record-" + std::to_string(c.codec) + "-" + std::to_string(c.skip) + ".mp4");
        const tagQX_STREAM_INFO info = clip.Info();
        QX_HANDLE writer = 0;
        ASSERT_EQ(QX_PLAYER_Mp4Open(&writer, path.c_str(), &info), QX_OK);
        ASSERT_NE(writer, QX_INVALID_HANDLE);
        // Passed in as audio between the video frames. The writer has to accept it, while the
        // packet count expected below is that of the video frames alone.
        const uint8_t audio[] = {0xFF, 0xF1, 0, 0};
        for (size_t i = c.skip; i < clip.frames.size(); ++i) {
            ASSERT_EQ(Write(writer, clip.frames[i]), QX_OK) << "frame " << i;
            ASSERT_EQ(QX_PLAYER_Mp4Write(writer, QX_FRAME_AUDIO, audio, sizeof audio, 0), QX_OK);
        }
        // Close comes before the file is read because no later key frame follows to flush the last
        // group.
        ASSERT_EQ(QX_PLAYER_Mp4Close(writer), QX_OK);

        EXPECT_EQ(FfprobeErrors(path), "");
        const FileReadout file = ReadVideoFile(path);
        ASSERT_TRUE(file.opened);
        EXPECT_EQ(file.codec, c.codec == QX_CODEC_H264 ? "h264" : "hevc");
        EXPECT_EQ(file.width, clip.width);
        EXPECT_EQ(file.height, clip.height);
        EXPECT_EQ(file.packets, static_cast<int>(c.expected));
        EXPECT_EQ(file.decoded, static_cast<int>(c.expected)) << "every frame decodes";
        // A division by the group length of 4, rounded up, which holds because the record begins
        // on a key frame: 14 frames give 17 / 4 = 4 keys, 10 give 3 and 6 give 2.
        EXPECT_EQ(file.keyPackets, static_cast<int>((c.expected + 3) / 4));
        // At 40 ms a frame, 14 frames last 0.56 s. The tolerance is about half a frame, so one
        // frame's time missing or counted twice fails.
        EXPECT_NEAR(file.duration_s, static_cast<double>(c.expected) * 0.04, 0.021);
        ASSERT_FALSE(file.dts.empty());
        EXPECT_EQ(file.dts.front(), 0) << "the record's time starts at its first frame";
    }
}

TEST(Mp4Writer, TimestampsThatStandOrStepBackStillMoveForward) {
    VideoClip clip = ClipOrSkip(ClipSpec{.frames = 8});
    if (clip.frames.empty()) return;
    // The first four frames all claim 5000 ms and the last four 100 ms: the clock stands still,
    // jumps back 4.9 s and stands still again. Written as they are, these times would give equal
    // and falling dts values.
    for (size_t i = 0; i < clip.frames.size(); ++i)
        clip.frames[i].timestamp_ms = i < 4 ? 5000 : 100;
    testsupport::Sandbox sandbox;
    const auto path = sandbox / "clock.mp4";
    const tagQX_STREAM_INFO info = clip.Info();
    QX_HANDLE writer = 0;
    ASSERT_EQ(QX_PLAYER_Mp4Open(&writer, path.c_str(), &info), QX_OK);
    for (const auto& f : clip.frames) ASSERT_EQ(Write(writer, f), QX_OK);
    ASSERT_EQ(QX_PLAYER_Mp4Close(writer), QX_OK);
    EXPECT_EQ(FfprobeErrors(path), "");
    const FileReadout file = ReadVideoFile(path);
    ASSERT_EQ(file.packets, 8);
    for (size_t i = 1; i < file.dts.size(); ++i) EXPECT_GT(file.dts[i], file.dts[i - 1]) << i;
    // 8 * 0.04 is 0.32 s, so neither the jump of 4.9 s nor the steps of zero may leave a mark on
    // the length.
    EXPECT_NEAR(file.duration_s, 8 * 0.04, 0.021) << "one frame's time per step";
}

// 5 groups of 4 frames; a key frame at 0, 4, 8, 12, 16.
constexpr int kGop = 4;
// Must be at least 4: the kill test writes into the fourth group and the cut test reads
// fragmentEnds[3].
constexpr int kGroups = 5;

TEST(Mp4Writer, ARecordKilledMidWayPlaysUpToItsLastFragment) {
    for (const int32_t codec : {QX_CODEC_H264, QX_CODEC_H265}) {
        SCOPED_TRACE(CodecName(codec));
        const VideoClip clip =
            ClipOrSkip(ClipSpec{.codec = codec, .frames = kGop * kGroups, .gop = kGop});
        if (clip.frames.empty()) continue;
        testsupport::Sandbox sandbox;
        const auto path = sandbox / "killed.mp4";
        // Three whole groups and half of the fourth, then the process dies without a word.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child reports by exit code, 3 for a failed open and 4 for a failed write. A gtest
        // assertion would return into the test runner and leave two processes running the tests;
        // _exit also runs no destructors, so the sandbox stays the parent's.
        if (child == 0) {
            const tagQX_STREAM_INFO info = clip.Info();
            QX_HANDLE writer = 0;
            if (QX_PLAYER_Mp4Open(&writer, path.c_str(), &info) != QX_OK) ::_exit(3);
            // 3 * 4 + 4 / 2 = 14 frames, the last being frame 13. Key frame 12 closes the third
            // fragment, so frames 12 and 13 are still pending when SIGKILL, which cannot be
            // caught, ends the process. That leaves the 12 packets expected below.
            for (int i = 0; i < 3 * kGop + kGop / 2; ++i)
                if (Write(writer, clip.frames[static_cast<size_t>(i)]) != QX_OK) ::_exit(4);
            ::kill(::getpid(), SIGKILL);
            ::_exit(5);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // A failed call leaves through _exit instead, so an end by signal tells that the child got
        // past its writes. The exit status in the message has a meaning only when this check
        // fails.
        ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status);

        EXPECT_EQ(FfprobeErrors(path), "");
        const FileReadout file = ReadVideoFile(path);
        ASSERT_TRUE(file.opened);
        EXPECT_EQ(file.packets, 3 * kGop) << "every frame of the closed fragments";
        EXPECT_EQ(file.decoded, 3 * kGop);
    }
}

TEST(Mp4Writer, ARecordCutInsideAFragmentPlaysTheFragmentsBeforeIt) {
    const VideoClip clip = ClipOrSkip(ClipSpec{.frames = kGop * kGroups, .gop = kGop});
    if (clip.frames.empty()) return;
    testsupport::Sandbox sandbox;
    const auto path = sandbox / "cut.mp4";
    const tagQX_STREAM_INFO info = clip.Info();
    QX_HANDLE writer = 0;
    ASSERT_EQ(QX_PLAYER_Mp4Open(&writer, path.c_str(), &info), QX_OK);
    // The file's size once each key frame has closed the fragment before it.
    std::vector<uintmax_t> fragmentEnds;
    for (size_t i = 0; i < clip.frames.size(); ++i) {
        ASSERT_EQ(Write(writer, clip.frames[i]), QX_OK);
        // Entry k is the size when the write of key frame k returns: [0] precedes any whole group,
        // [1] includes group 0, [2] two groups and [3] three. This works only because the writer
        // has put the closed fragment on disk before the call returns.
        if (clip.frames[i].key) fragmentEnds.push_back(std::filesystem::file_size(path));
    }
    ASSERT_EQ(QX_PLAYER_Mp4Close(writer), QX_OK);
    ASSERT_EQ(fragmentEnds.size(), static_cast<size_t>(kGroups));
    ASSERT_LT(fragmentEnds[2], fragmentEnds[3]) << "each key frame flushed a fragment";

    // Cut 10 bytes into the third group's fragment (after the header and two fragments).
    std::filesystem::resize_file(path, fragmentEnds[2] + 10);
    const FileReadout file = ReadVideoFile(path);
    ASSERT_TRUE(file.opened);
    // The ten bytes left of the third fragment are too few to yield a frame, so what remains is
    // the 8 frames of the two whole ones.
    EXPECT_EQ(file.packets, 2 * kGop);
    EXPECT_EQ(file.decoded, 2 * kGop);
}

TEST(Mp4Writer, AGroupLongerThanASecondIsStillCutEverySecond) {
    // A key frame every 2 s; 1.6 s written and the writer still open, as at a crash.
    const VideoClip clip = ClipOrSkip(ClipSpec{.frames = 40, .gop = 50});
    if (clip.frames.empty()) return;
    testsupport::Sandbox sandbox;
    const auto path = sandbox / "long-gop.mp4";
    const tagQX_STREAM_INFO info = clip.Info();
    QX_HANDLE writer = 0;
    ASSERT_EQ(QX_PLAYER_Mp4Open(&writer, path.c_str(), &info), QX_OK);
    // With a group length of 50, frame 0 is the only key frame among the 40, so no later key frame
    // can close a fragment here and only elapsed time can.
    for (const auto& f : clip.frames) ASSERT_EQ(Write(writer, f), QX_OK);
    // Read while the writer is still open: 25 frames of 40 ms make the first second, and the other
    // 15 wait until Close brings the count to 40.
    const FileReadout file = ReadVideoFile(path);
    EXPECT_EQ(file.packets, 25) << "the first second is on disk";
    EXPECT_EQ(file.decoded, 25);
    ASSERT_EQ(QX_PLAYER_Mp4Close(writer), QX_OK);
    EXPECT_EQ(ReadVideoFile(path).packets, 40);
}

TEST(Mp4Writer, AWriteErrorIsReportedAndStaysReported) {
    const VideoClip clip = ClipOrSkip(ClipSpec{.frames = 8});
    if (clip.frames.empty()) return;
    const tagQX_STREAM_INFO info = clip.Info();
    QX_HANDLE writer = 0;
    // On Linux this device opens normally and refuses written data with "no space left", so Open
    // succeeds and the error first shows when a frame is written.
    ASSERT_EQ(QX_PLAYER_Mp4Open(&writer, "/dev/full", &info), QX_OK);
    EXPECT_LT(Write(writer, clip.frames[0]), 0) << "the header does not fit";
    EXPECT_LT(Write(writer, clip.frames[1]), 0);
    // Close passes the earlier error on but still releases the handle, which is why the write
    // after it gets QX_ERR_BAD_HANDLE and not the write error again.
    EXPECT_LT(QX_PLAYER_Mp4Close(writer), 0);
    EXPECT_EQ(QX_PLAYER_Mp4Write(writer, QX_FRAME_VIDEO, clip.frames[2].bytes.data(), 4, 0),
              QX_ERR_BAD_HANDLE);
}

TEST(Mp4Writer, APathThatLooksLikeAProtocolIsAFile) {
    testsupport::Sandbox sandbox;
    const auto previous = std::filesystem::current_path();
    // The name must be relative, since only then does it begin with "pipe:", which FFmpeg reads as
    // a protocol. The working directory belongs to the whole process, so it is put back before the
    // first assertion that could leave the test.
    std::filesystem::current_path(sandbox.Path());
    tagQX_STREAM_INFO info{};
    info.nCodec = QX_CODEC_H264;
    QX_HANDLE writer = 0;
    const int opened = QX_PLAYER_Mp4Open(&writer, "pipe:7-Manual.mp4", &info);
    std::filesystem::current_path(previous);
    ASSERT_EQ(opened, QX_OK);
    // No frame was written, yet the file must exist after Close.
    EXPECT_EQ(QX_PLAYER_Mp4Close(writer), QX_OK);
    EXPECT_TRUE(std::filesystem::exists(sandbox / "pipe:7-Manual.mp4"));
}

TEST(Mp4Writer, RefusesWhatItCannotWrite) {
    testsupport::Sandbox sandbox;
    tagQX_STREAM_INFO info{};
    info.nCodec = QX_CODEC_H264;
    // Preset to a value that is not the invalid handle, so the check after the failed Open proves
    // that the call resets it.
    QX_HANDLE writer = 77;
    // The parent directory does not exist and the writer is not expected to create it.
    EXPECT_EQ(QX_PLAYER_Mp4Open(&writer, (sandbox / "missing" / "a.mp4").c_str(), &info),
              QX_ERR_IO);
    EXPECT_EQ(writer, QX_INVALID_HANDLE);
    // The path is one that could be created, so the codec is the only reason for the refusal.
    info.nCodec = 2;
    EXPECT_EQ(QX_PLAYER_Mp4Open(&writer, (sandbox / "a.mp4").c_str(), &info), QX_ERR_NOT_SUPPORTED);
    EXPECT_EQ(QX_PLAYER_Mp4Open(&writer, nullptr, &info), QX_ERR_INVALID_ARG);
    EXPECT_EQ(QX_PLAYER_Mp4Close(12345), QX_ERR_BAD_HANDLE);
}

}  // namespace
