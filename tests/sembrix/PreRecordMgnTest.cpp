/*
 * Checks how CPreRecordMgn recognises key frames, stores copies of pushed frames and drops old
 * ones. Most tests push a stream written as letters and read back the counts, the span or the
 * remaining letters. The expected numbers follow two rules that a push applies before adding its
 * own item. When the video count has reached both the capacity and one and a half times the span,
 * the oldest group goes. Separate bounds on items and bytes hold streams that the first rule
 * cannot trim. Timestamps count up by one per frame, so they also tell which frames are left.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "sembrix/PreRecordMgn.h"
#include "tests/sembrix/PreRecordFrames.h"
#include "tests/support/LogCapture.h"

namespace {

using sembrixtest::AudioFrame;
using sembrixtest::H264Frame;
using sembrixtest::Pattern;
using sembrixtest::PushPattern;

struct KeyCase {
    const char* name;
    std::vector<unsigned char> bytes;
    bool key;
};

TEST(PreRecordMgnKeyFrame, H264Table) {
    // The type is the low five bits of the header, so 0x65 and 0x05 are both type 5. For type 1
    // the slice header decides: 0x88 is the bits 1 0001000, first_mb 0 and slice type 7 (I), while
    // 0x9A starts 1 00110, slice type 5 (P). Without that byte the slice is not taken as a key
    // frame.
    const std::vector<KeyCase> cases = {
        {"IDR slice", {0, 0, 0, 1, 0x65, 0xB8}, true},
        {"IDR slice, nal_ref_idc 0", {0, 0, 0, 1, 0x05}, true},
        {"SPS", {0, 0, 0, 1, 0x67, 0x42}, true},
        {"PPS", {0, 0, 0, 1, 0x68, 0xCE}, true},
        {"non-IDR I slice (first_mb 0, type 7)", {0, 0, 0, 1, 0x41, 0x88, 0x84}, true},
        {"non-IDR I slice, nal_ref_idc 0", {0, 0, 0, 1, 0x01, 0x88}, true},
        {"non-IDR P slice", {0, 0, 0, 1, 0x41, 0x9A}, false},
        {"non-IDR slice without a second byte", {0, 0, 0, 1, 0x41}, false},
        {"SEI", {0, 0, 0, 1, 0x06, 0x05}, false},
        {"access unit delimiter", {0, 0, 0, 1, 0x09, 0xF0}, false},
        {"partition A", {0, 0, 0, 1, 0x22, 0x88}, false},
        {"start code only", {0, 0, 0, 1}, false},
        {"empty", {}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(
            CPreRecordMgn::IsH264KeyFrame(c.bytes.data(), static_cast<unsigned>(c.bytes.size())),
            c.key)
            << c.name;
    }
    // The length claims six bytes, so the null pointer has to be caught separately from the
    // length.
    EXPECT_FALSE(CPreRecordMgn::IsH264KeyFrame(nullptr, 6));
}

TEST(PreRecordMgnKeyFrame, H265Table) {
    // The NAL type sits in bits 1..6 of the first header byte.
    auto nal = [](unsigned type, unsigned char low = 0) {
        // Type 19 becomes 0x26. The low argument sets bit 0, which lies outside the type and must
        // not change the answer.
        return std::vector<unsigned char>{0,   0, 0, 1, static_cast<unsigned char>(type << 1 | low),
                                          0x01};
    };
    // Types 16 to 21, the parameter sets 32 to 34 and both SEI types count as key; 22 and 35 show
    // that the ranges between them do not. The H.264 header 0x65 reads here as type 50, which is
    // not a key type.
    const std::vector<KeyCase> cases = {
        {"TRAIL_N (0)", nal(0), false},
        {"TRAIL_R (1)", nal(1), false},
        {"RASL_R (9)", nal(9), false},
        {"reserved 15", nal(15), false},
        {"BLA_W_LP (16)", nal(16), true},
        {"IDR_W_RADL (19)", nal(19), true},
        {"IDR_W_RADL with a layer bit", nal(19, 1), true},
        {"IDR_N_LP (20)", nal(20), true},
        {"CRA (21)", nal(21), true},
        {"reserved IRAP 22", nal(22), false},
        {"reserved 31", nal(31), false},
        {"VPS (32)", nal(32), true},
        {"SPS (33)", nal(33), true},
        {"PPS (34)", nal(34), true},
        {"access unit delimiter (35)", nal(35), false},
        {"prefix SEI (39)", nal(39), true},
        {"suffix SEI (40)", nal(40), true},
        {"reserved 41", nal(41), false},
        {"forbidden bit set over IDR", {0, 0, 0, 1, 0x80 | (19 << 1), 0x01}, true},
        {"an H.264 IDR header", {0, 0, 0, 1, 0x65, 0x88}, false},
        {"start code only", {0, 0, 0, 1}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(
            CPreRecordMgn::IsH265KeyFrame(c.bytes.data(), static_cast<unsigned>(c.bytes.size())),
            c.key)
            << c.name;
    }
}

TEST(PreRecordMgnKeyFrame, BufferAppliesItsCodecAndNeverTakesAudio) {
    const std::vector<unsigned char> h264Idr = {0, 0, 0, 1, 0x65, 0x88};
    const std::vector<unsigned char> h265Idr = {0, 0, 0, 1, 19 << 1, 0x01};
    // The second constructor argument picks the codec: 1 for H.264, 0 for H.265.
    CPreRecordMgn h264(50, 1, 0);
    CPreRecordMgn h265(50, 0, 0);
    EXPECT_TRUE(h264.IsKeyFrame(1, h264Idr.data(), 6));
    // The H.265 byte 0x26 has 6 in its low five bits, which is SEI in H.264, so using the wrong
    // codec loses the key frame.
    EXPECT_FALSE(h264.IsKeyFrame(1, h265Idr.data(), 6));
    EXPECT_TRUE(h265.IsKeyFrame(1, h265Idr.data(), 6));
    EXPECT_FALSE(h265.IsKeyFrame(1, h264Idr.data(), 6));
    EXPECT_FALSE(h264.IsKeyFrame(0, h264Idr.data(), 6));
}

TEST(PreRecordMgn, ConstructionCorrectsCapacityAndFrameLimit) {
    struct Case {
        int capacity;
        unsigned maxFrame;
        int expectedCapacity;
        unsigned expectedMaxFrame;
    };
    // A capacity outside 1 to 90000 is replaced by 250, not moved to the nearest end: 90001 gives
    // 250. A frame limit below 262144 is raised to it, and larger ones are kept.
    const std::array<Case, 8> cases = {{
        {0, 0, 250, 262144},
        {-5, 262143, 250, 262144},
        {1, 262144, 1, 262144},
        {50, 1036800, 50, 1036800},
        {90000, 0, 90000, 262144},
        {90001, 0, 250, 262144},
        {100000, 0, 250, 262144},
        {250, 100, 250, 262144},
    }};
    for (const auto& c : cases) {
        CPreRecordMgn buffer(c.capacity, 1, c.maxFrame);
        EXPECT_EQ(buffer.GetCapacity(), c.expectedCapacity) << "capacity " << c.capacity;
        EXPECT_EQ(buffer.GetMaxFrameLength(), c.expectedMaxFrame) << "limit " << c.maxFrame;
    }
}

TEST(PreRecordMgn, CorrectedCapacityTrimsAt250VideoFrames) {
    for (int capacity : {0, 100000}) {
        CPreRecordMgn buffer(capacity, 1, 0);
        unsigned ts = 0;
        // Groups of 10: the span is 10 early on, so only the capacity holds trimming back.
        for (int i = 0; i < 250; ++i) PushPattern(buffer, i % 10 == 0 ? "K" : "P", ts);
        EXPECT_EQ(buffer.GetVideoCount(), 250) << "capacity " << capacity;
        PushPattern(buffer, "K", ts);
        // The push finds 250 video frames, drops the oldest group of 10 and then adds the new key
        // frame: 250 - 10 + 1 = 241.
        EXPECT_EQ(buffer.GetVideoCount(), 241) << "capacity " << capacity;
        EXPECT_EQ(Pattern(buffer).front(), 'K');
    }
}

TEST(PreRecordMgn, RefusesFramesOverTheLimitWithALogLine) {
    testsupport::LogCapture log;
    CPreRecordMgn buffer(50, 1, 3840 * 2160 / 8);  // the player's width x height / 8
    const unsigned limit = 3840 * 2160 / 8;
    // The limit is inclusive: 1,036,800 bytes are stored and 1,036,801 are refused.
    const auto over = H264Frame(true, 1, limit + 1);
    const auto at = H264Frame(true, 2, limit);

    EXPECT_EQ(buffer.PushAVData(1, over.data(), limit + 1, 1), 0);
    EXPECT_EQ(buffer.GetCount(), 0);
    EXPECT_EQ(log.Count("CPreRecordMgn::PushAVData Invalid Push AV Data Video 1 Len 1036801"), 1);

    EXPECT_EQ(buffer.PushAVData(1, at.data(), limit, 2), 1);
    EXPECT_EQ(buffer.GetCount(), 1);

    // Audio is held to the same limit as video, so 1,036,807 bytes are refused and logged with
    // Video 0.
    const auto audio = AudioFrame(3, limit + 7);
    EXPECT_EQ(buffer.PushAVData(0, audio.data(), limit + 7, 3), 0);
    EXPECT_EQ(log.Count("CPreRecordMgn::PushAVData Invalid Push AV Data Video 0 Len 1036807"), 1);

    EXPECT_EQ(buffer.PushAVData(1, nullptr, 10, 4), 0);
    EXPECT_EQ(buffer.GetCount(), 1);
    const auto lines = log.Lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.front().find("sembrix/PreRecordMgn.cpp("), std::string::npos) << lines.front();
    EXPECT_NE(lines.front().find("$$@@256$$@@"), std::string::npos) << lines.front();
}

TEST(PreRecordMgn, MinimumLimitIs262144Bytes) {
    CPreRecordMgn buffer(50, 1, 1000);
    // The requested limit of 1000 is raised to 262144, and a frame of just that size still fits.
    const auto at = H264Frame(true, 1, 262144);
    const auto over = H264Frame(true, 2, 262145);
    EXPECT_EQ(buffer.PushAVData(1, at.data(), 262144, 1), 1);
    EXPECT_EQ(buffer.PushAVData(1, over.data(), 262145, 2), 0);
}

TEST(PreRecordMgn, KeepsTheItemAsPushed) {
    CPreRecordMgn buffer(50, 1, 0);
    const auto frame = H264Frame(true, 0x1234, 100);
    ASSERT_EQ(buffer.PushAVData(1, frame.data(), 100, 0x1234), 1);
    // The audio bytes look like an IDR slice, so key being 0 below shows that the video flag is
    // considered before the content.
    const auto audio = AudioFrame(0x1235, 20);
    ASSERT_EQ(buffer.PushAVData(0, audio.data(), 20, 0x1235), 1);

    const PreRecordItem* video = buffer.GetItem(0);
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->video, 1);
    EXPECT_EQ(video->key, 1);
    EXPECT_EQ(video->timestamp, 0x1234u);
    ASSERT_EQ(video->length, 100u);
    EXPECT_EQ(std::vector<unsigned char>(video->data, video->data + video->length), frame);
    // The buffer owns a copy, so the caller may reuse or free its frame after the push.
    EXPECT_NE(video->data, frame.data());
    EXPECT_EQ(buffer.GetItem(0), video) << "the item itself, not a copy";

    const PreRecordItem* second = buffer.GetItem(1);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->video, 0);
    EXPECT_EQ(second->key, 0);
    EXPECT_EQ(buffer.GetItem(2), nullptr);
    EXPECT_EQ(buffer.GetItem(-1), nullptr);
    EXPECT_EQ(buffer.GetCount(), 2);
    EXPECT_EQ(buffer.GetVideoCount(), 1);
    // Only frame data is counted: 100 bytes of video and 20 of audio.
    EXPECT_EQ(buffer.GetDataBytes(), 120u);

    buffer.Clear();
    EXPECT_EQ(buffer.GetCount(), 0);
    EXPECT_EQ(buffer.GetVideoCount(), 0);
    EXPECT_EQ(buffer.GetDataBytes(), 0u);
    EXPECT_EQ(buffer.GetItem(0), nullptr);
    EXPECT_EQ(buffer.GetGopSpan(), -1);
}

TEST(PreRecordMgn, GopSpanTable) {
    struct Case {
        const char* pattern;
        int span;
    };
    // The span is the distance in items from the first key frame to the first key frame that
    // follows a non-key video frame. KKPK gives 3, since the second K comes before any P. AKAPAK
    // gives 5 - 1 = 4, so audio inside counts, but KAAAK gives -1 because audio alone does not
    // make a group.
    const std::array<Case, 12> cases = {{
        {"", -1},
        {"AA", -1},
        {"KPPK", 3},
        {"KPPKPPPK", 3},
        {"AKAPAK", 4},
        {"KKPK", 3},
        {"KPKK", 2},
        {"PPKPK", 2},
        {"KPP", -1},
        {"PPP", -1},
        {"KKK", -1},
        {"KAAAK", -1},
    }};
    for (const auto& c : cases) {
        CPreRecordMgn buffer(1000, 1, 0);
        unsigned ts = 0;
        PushPattern(buffer, c.pattern, ts);
        EXPECT_EQ(buffer.GetGopSpan(), c.span) << c.pattern;
    }
}

TEST(PreRecordMgn, GopSpanFollowsTrimming) {
    CPreRecordMgn buffer(7, 1, 0);
    unsigned ts = 0;
    PushPattern(buffer, "KPKPPPK", ts);
    EXPECT_EQ(buffer.GetGopSpan(), 2);
    PushPattern(buffer, "P", ts);  // 7 video frames, span 2: the first group goes
    // KP leaves and the new P joins the end. The remaining key frames sit at 0 and 4, hence the
    // span of 4 below.
    EXPECT_EQ(Pattern(buffer), "KPPPKP");
    EXPECT_EQ(buffer.GetGopSpan(), 4);
}

// Video only, a key frame every 50 frames, capacity 50.
TEST(PreRecordMgn, VideoOnlyCyclesBetween26And75Frames) {
    CPreRecordMgn buffer(50, 1, 0);
    unsigned ts = 0;
    // Passing the capacity of 50 is not enough to trim: with a span of 50 the buffer waits for 50
    // x 3 / 2 = 75 video frames.
    for (int i = 0; i < 75; ++i) PushPattern(buffer, i % 50 == 0 ? "K" : "P", ts);
    EXPECT_EQ(buffer.GetVideoCount(), 75);
    EXPECT_EQ(buffer.GetGopSpan(), 50);

    PushPattern(buffer, "P", ts);  // finds 75 video frames: the oldest 50 go
    EXPECT_EQ(buffer.GetVideoCount(), 26);
    ASSERT_NE(buffer.GetItem(0), nullptr);
    EXPECT_EQ(buffer.GetItem(0)->timestamp, 50u);
    EXPECT_EQ(buffer.GetItem(0)->key, 1);

    int low = 1000;
    int high = 0;
    for (int i = 76; i < 1000; ++i) {
        PushPattern(buffer, i % 50 == 0 ? "K" : "P", ts);
        low = std::min(low, buffer.GetVideoCount());
        high = std::max(high, buffer.GetVideoCount());
        // Trimming removes whole groups, so what remains starts with a key frame and can be
        // decoded from its first item.
        ASSERT_EQ(buffer.GetItem(0)->key, 1) << "after frame " << i;
    }
    // Each cycle falls from 75 to 75 - 50 + 1 = 26 and then climbs back.
    EXPECT_EQ(low, 26);
    EXPECT_EQ(high, 75);
}

TEST(PreRecordMgn, InterleavedAudioIsCountedInTheSpan) {
    CPreRecordMgn buffer(50, 1, 0);
    unsigned ts = 0;
    for (int i = 0; i < 150; ++i) {
        PushPattern(buffer, i % 50 == 0 ? "K" : "P", ts);
        // The last video frame gets no audio yet, so the next push is the first to find 150 video
        // frames.
        if (i < 149) PushPattern(buffer, "A", ts);
    }
    EXPECT_EQ(buffer.GetVideoCount(), 150);
    EXPECT_EQ(buffer.GetCount(), 299);
    // 50 video and 50 audio items lie between two key frames. The threshold compares this span
    // with video frames alone, so trimming waits for 100 x 3 / 2 = 150 of them.
    EXPECT_EQ(buffer.GetGopSpan(), 100);

    PushPattern(buffer, "A", ts);  // finds 150 video frames: one group with its audio goes
    EXPECT_EQ(buffer.GetVideoCount(), 100);
    // 299 items less the 100 of the first group, plus the audio frame just pushed.
    EXPECT_EQ(buffer.GetCount(), 200);
    EXPECT_EQ(Pattern(buffer).substr(0, 3), "KAP");
}

TEST(PreRecordMgn, AudioBetweenGroupsLeavesWithTheGroupBefore) {
    CPreRecordMgn buffer(6, 1, 0);
    unsigned ts = 0;
    PushPattern(buffer, "KPPAAAKPPAAAKP", ts);
    EXPECT_EQ(buffer.GetVideoCount(), 8);
    EXPECT_EQ(buffer.GetGopSpan(), 6);
    PushPattern(buffer, "P", ts);  // 8 < 6 x 3 / 2: nothing goes yet
    EXPECT_EQ(buffer.GetCount(), 15);
    PushPattern(buffer, "A", ts);  // 9: the first group and the audio after it go
    // The 15 items lose KPPAAA and gain the new audio frame, which leaves 10. An audio push starts
    // trimming just as a video push does.
    EXPECT_EQ(Pattern(buffer), "KPPAAAKPPA");
}

TEST(PreRecordMgn, BoundHoldsAStreamWithoutASecondKeyFrame) {
    testsupport::LogCapture log;
    CPreRecordMgn buffer(250, 1, 0);
    EXPECT_EQ(buffer.GetMaxItems(), 250u * 4 + 1500);
    EXPECT_EQ(buffer.GetMaxBytes(), 250u * 256 * 1024 + 16 * 1024 * 1024);

    unsigned ts = 0;
    // A single key frame never closes a group, so the span stays -1 and only the item bound can
    // hold this stream.
    PushPattern(buffer, "K", ts);
    size_t most = 0;
    for (int i = 0; i < 10'000; ++i) {
        PushPattern(buffer, "P", ts);
        most = std::max(most, static_cast<size_t>(buffer.GetCount()));
    }
    // The bound is reached but not passed, because room is made before the new item goes in.
    EXPECT_EQ(most, buffer.GetMaxItems());
    EXPECT_LT(buffer.GetCount(), static_cast<int>(buffer.GetMaxItems()));
    // The line appears once in all, although the stream is four times as long as the bound.
    EXPECT_EQ(log.Count("CPreRecordMgn::PushAVData buffer limit reached"), 1);
}

TEST(PreRecordMgn, BoundDropsOnlyTheOldGroupOfARareKeyStream) {
    CPreRecordMgn buffer(250, 1, 0);
    unsigned ts = 0;
    // A group of 2000 frames: the span rule would wait for 3000 frames.
    PushPattern(buffer, "K", ts);
    PushPattern(buffer, std::string(1999, 'P'), ts);
    PushPattern(buffer, "K", ts);
    PushPattern(buffer, std::string(499, 'P'), ts);
    EXPECT_EQ(buffer.GetCount(), 2500);
    PushPattern(buffer, "P", ts);
    // The bound of 2500 items acts before the span rule's 3000 video frames. Dropping the first
    // group of 2000 leaves 500, and the new frame makes 501.
    EXPECT_EQ(buffer.GetCount(), 501);
    EXPECT_EQ(buffer.GetItem(0)->timestamp, 2000u);
    EXPECT_EQ(buffer.GetItem(0)->key, 1);
}

TEST(PreRecordMgn, BoundOnBytes) {
    CPreRecordMgn buffer(50, 1, 0);
    // The item bound is set out of reach, so only bytes count: 104 frames of 10,000 bytes fit into
    // 1,048,576, and the next would pass it.
    buffer.SetBounds(1'000'000, 1 << 20);
    EXPECT_EQ(buffer.GetMaxBytes(), size_t{1} << 20);
    unsigned ts = 0;
    auto push = [&](bool key) {
        const auto frame = H264Frame(key, ts, 10'000);
        ASSERT_EQ(buffer.PushAVData(1, frame.data(), 10'000, ts), 1);
        ++ts;
    };
    push(true);
    for (int i = 0; i < 1000; ++i) {
        push(false);
        ASSERT_LE(buffer.GetDataBytes(), size_t{1} << 20);
    }
}

TEST(PreRecordMgn, BoundSlidesAStreamOfKeyFramesOnly) {
    CPreRecordMgn buffer(50, 1, 0);
    buffer.SetBounds(100, size_t{1} << 30);
    unsigned ts = 0;
    // With key frames only there is no span, so the capacity of 50 does not trim. The item bound
    // drops just the oldest frame per push, which leaves timestamps 400 to 499.
    PushPattern(buffer, std::string(500, 'K'), ts);
    EXPECT_EQ(buffer.GetCount(), 100);
    EXPECT_EQ(buffer.GetItem(0)->timestamp, 400u);
    EXPECT_EQ(buffer.GetItem(99)->timestamp, 499u);
}

TEST(PreRecordMgn, BoundEmptiesAStreamWithoutKeyFrames) {
    CPreRecordMgn buffer(50, 1, 0);
    buffer.SetBounds(100, size_t{1} << 30);
    unsigned ts = 0;
    // No group can be found here, so the bound has to make room without a key frame to cut at.
    for (int i = 0; i < 500; ++i) {
        PushPattern(buffer, "P", ts);
        ASSERT_LE(buffer.GetCount(), 100);
    }
}

TEST(PreRecordMgn, BoundsAreRaisedToTheCapacityAndOneFrame) {
    CPreRecordMgn buffer(50, 1, 0);
    // Bounds this small would leave no room for the capacity or for one frame of the largest
    // allowed size, so each is raised to that minimum.
    buffer.SetBounds(1, 1);
    EXPECT_EQ(buffer.GetMaxItems(), 50u);
    EXPECT_EQ(buffer.GetMaxBytes(), 262144u);
}

TEST(PreRecordMgn, ForEachItemStopsWhenAsked) {
    CPreRecordMgn buffer(50, 1, 0);
    unsigned ts = 0;
    PushPattern(buffer, "KPPPP", ts);
    int seen = 0;
    // Returning false ends the walk: the first item gives 1 < 2 and goes on, the second gives 2 <
    // 2 and stops, so three items are not visited.
    buffer.ForEachItem([&](const PreRecordItem&) { return ++seen < 2; });
    EXPECT_EQ(seen, 2);
}

}  // namespace
