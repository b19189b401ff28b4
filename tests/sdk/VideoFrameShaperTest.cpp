// Frames as the stream callback hands them out, built from what the stream client reads.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sdk/internal/VideoFrameShaper.h"
#include "sdk/qx_types.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Annex B from units given as bytes, each behind the start code `code` (3 or 4 bytes).
Bytes AnnexB(const std::vector<Bytes>& units, int code = 4) {
    Bytes out;
    for (const Bytes& unit : units) {
        // The long start code is the short one with a zero in front, so {0x09, 0xF0} becomes 00 00
        // 00 01 09 F0.
        if (code == 4) out.push_back(0);
        out.insert(out.end(), {0, 0, 1});
        out.insert(out.end(), unit.begin(), unit.end());
    }
    return out;
}

// H.264 units: type in the header's low bits, then a marker byte.
const Bytes kSps{0x67, 0x42, 0x11};
// The low five bits give the type: 0x68 & 0x1F = 8, a picture parameter set.
const Bytes kPps{0x68, 0xCE, 0x22};
// Same type as kSps, 7, and different only in its last byte, so a comparison shows which of the
// two was used.
const Bytes kSpsNew{0x67, 0x42, 0x99};
// Type 5, a key picture. The top bit of 0x88 marks a slice that begins at the first macroblock,
// which StartsPicture depends on.
const Bytes kIdr{0x65, 0x88, 0x84};
const Bytes kSlice{0x41, 0x9A, 0x01};
const Bytes kAud{0x09, 0xF0};
const Bytes kSei{0x06, 0x05, 0x01};
// H.265 units: type in bits 1..6 of the first header byte.
const Bytes kVps5{0x40, 0x01, 0x0C};
const Bytes kSps5{0x42, 0x01, 0x01};
const Bytes kPps5{0x44, 0x01, 0xC1};
// 0x26 >> 1 = 19, a key picture. The top bit of the third byte, 0xAF, marks the first segment of
// the picture.
const Bytes kIdr5{0x26, 0x01, 0xAF};
const Bytes kTrail5{0x02, 0x01, 0xD0};
const Bytes kAud5{0x46, 0x01, 0x50};

TEST(VideoFrameShaper, KeyPicturesLeadWithTheirParameterSetsAndEveryUnitHasAFullStartCode) {
    struct Case {
        const char* name;
        int32_t codec;
        Bytes outOfBand;   // announced in the session description
        Bytes accessUnit;  // as read
        Bytes expected;
        bool key;
    };
    // The expected order goes by unit type, not by arrival: the H.265 sets are announced as PPS,
    // VPS, SPS and must come out as VPS, SPS, PPS. Where one set arrives in band and the other
    // does not, the missing one is filled in from the announced sets.
    const Case cases[] = {
        {"H.264 key picture without sets gets the announced ones", QX_CODEC_H264,
         AnnexB({kSps, kPps}), AnnexB({kIdr}), AnnexB({kSps, kPps, kIdr}), true},
        {"H.264 in-band sets with short start codes, delimiter dropped",
         QX_CODEC_H264,
         {},
         AnnexB({kAud, kSps, kPps, kIdr}, 3),
         AnnexB({kSps, kPps, kIdr}),
         true},
        {"H.264 sets moved in front of a leading SEI",
         QX_CODEC_H264,
         {},
         AnnexB({kSei, kSps, kPps, kIdr}),
         AnnexB({kSps, kPps, kSei, kIdr}),
         true},
        {"H.264 in-band set replaces the announced one", QX_CODEC_H264, AnnexB({kSps, kPps}),
         AnnexB({kSpsNew, kIdr}), AnnexB({kSpsNew, kPps, kIdr}), true},
        {"H.264 other pictures pass unchanged", QX_CODEC_H264, AnnexB({kSps, kPps}),
         AnnexB({kSlice}, 3), AnnexB({kSlice}), false},
        {"H.264 key picture with nothing known stays as it is",
         QX_CODEC_H264,
         {},
         AnnexB({kIdr}),
         AnnexB({kIdr}),
         true},
        {"H.265 key picture without sets gets VPS, SPS, PPS", QX_CODEC_H265,
         AnnexB({kPps5, kVps5, kSps5}), AnnexB({kAud5, kIdr5}),
         AnnexB({kVps5, kSps5, kPps5, kIdr5}), true},
        {"H.265 other pictures pass unchanged", QX_CODEC_H265, AnnexB({kVps5, kSps5, kPps5}),
         AnnexB({kTrail5}, 3), AnnexB({kTrail5}), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new shaper for each case, because it remembers parameter sets and would carry them
        // into the next one.
        qxsdk::VideoFrameShaper shaper(c.codec);
        // Also called for cases that announce nothing, so an empty buffer of length 0 has to be
        // accepted.
        shaper.SetOutOfBandSets(c.outOfBand.data(), c.outOfBand.size());
        Bytes out;
        // Starts as the opposite of the expected value, so a flag that Shape leaves unwritten
        // fails the test.
        bool key = !c.key;
        ASSERT_TRUE(shaper.Shape(c.accessUnit.data(), c.accessUnit.size(), out, &key));
        EXPECT_EQ(out, c.expected);
        EXPECT_EQ(key, c.key);
    }
}

TEST(VideoFrameShaper, SetsSeenInBandServeLaterKeyPicturesThatLackThem) {
    qxsdk::VideoFrameShaper shaper(QX_CODEC_H264);
    Bytes out;
    bool key = false;
    const Bytes first = AnnexB({kSps, kPps, kIdr});
    ASSERT_TRUE(shaper.Shape(first.data(), first.size(), out, &key));
    const Bytes later = AnnexB({kIdr});
    // The same output buffer is used again without clearing. The expected result holds only one
    // picture, so Shape must replace the old content and not append to it.
    ASSERT_TRUE(shaper.Shape(later.data(), later.size(), out, &key));
    EXPECT_EQ(out, AnnexB({kSps, kPps, kIdr}));
}

TEST(VideoFrameShaper, NothingToHandOutIsRefused) {
    struct Case {
        const char* name;
        int32_t codec;
        Bytes accessUnit;
    };
    const Case cases[] = {
        {"empty", QX_CODEC_H264, {}},
        {"no start code", QX_CODEC_H264, {0x65, 0x88, 0x84}},
        {"only a delimiter", QX_CODEC_H264, AnnexB({kAud})},
        {"only zeros", QX_CODEC_H265, Bytes(16, 0)},
        {"another codec", 7, AnnexB({kIdr})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qxsdk::VideoFrameShaper shaper(c.codec);
        // Filled beforehand, with the flag set to true, to prove that a refusal clears both and a
        // caller cannot pick up the previous frame.
        Bytes out{1, 2, 3};
        bool key = true;
        EXPECT_FALSE(shaper.Shape(c.accessUnit.data(), c.accessUnit.size(), out, &key));
        EXPECT_TRUE(out.empty());
        EXPECT_FALSE(key);
    }
}

}  // namespace

namespace {

TEST(VideoFrameShaper, AFrameStartsItsPictureOnlyWithTheFirstSlice) {
    struct Case {
        const char* name;
        int32_t codec;
        Bytes accessUnit;
        bool starts;
    };
    // The first bit after the unit header decides. For H.264, 0x88 begins with a 1 bit, which
    // codes macroblock 0, while 0x12 begins with 0 and so means a later one. For H.265, 0xAF has
    // the top bit set and 0x2F does not. A slice with nothing after its header counts as no start.
    const Case cases[] = {
        {"H.264 first slice after the sets", QX_CODEC_H264, AnnexB({kSps, kPps, kIdr}), true},
        {"H.264 a later slice of the picture", QX_CODEC_H264, AnnexB({{0x65, 0x12, 0x34}}), false},
        {"H.264 no slice at all", QX_CODEC_H264, AnnexB({kSps, kPps}), false},
        {"H.264 slice cut after its header", QX_CODEC_H264, AnnexB({{0x65}}), false},
        {"H.265 first segment", QX_CODEC_H265, AnnexB({kVps5, kIdr5}), true},
        {"H.265 a later segment", QX_CODEC_H265, AnnexB({{0x26, 0x01, 0x2F}}), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Called without a shaper object: the answer comes from the bytes and the codec alone,
        // with no remembered sets involved.
        EXPECT_EQ(qxsdk::VideoFrameShaper::StartsPicture(c.codec, c.accessUnit.data(),
                                                         c.accessUnit.size()),
                  c.starts);
    }
}

}  // namespace
