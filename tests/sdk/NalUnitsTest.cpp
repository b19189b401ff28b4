// Splitting Annex B access units and classifying what they hold.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sdk/internal/NalUnits.h"
#include "sdk/qx_types.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Copies the units SplitAnnexB finds into plain byte vectors, so that a whole split can be
// compared with one literal. The split units only point into the input buffer, which has to stay
// alive until the copy is made. The tests below go from splitting, through classifying what an
// access unit holds, to pulling out its parameter sets.
std::vector<Bytes> Units(const Bytes& au) {
    std::vector<Bytes> out;
    for (const qxsdk::NalUnit& unit : qxsdk::SplitAnnexB(au.data(), au.size()))
        out.emplace_back(unit.data, unit.data + unit.size);
    return out;
}

TEST(NalUnits, SplitsOnEitherStartCodeAndDropsTrailingZeros) {
    struct Case {
        const char* name;
        Bytes au;
        std::vector<Bytes> units;
    };
    // A unit runs from behind one start code to the next, less the zeros at its end. In the second
    // row six zeros stand between 9 and 1: they are the next start code and padding, so the unit
    // stays {0x65, 9}. A code with nothing behind it yields no unit.
    const std::vector<Case> cases = {
        {"four-byte then three-byte codes",
         {0, 0, 0, 1, 0x67, 1, 2, 0, 0, 1, 0x68, 3},
         {{0x67, 1, 2}, {0x68, 3}}},
        {"trailing zeros belong to no unit",
         {0, 0, 0, 1, 0x65, 9, 0, 0, 0, 0, 0, 0, 1, 0x41},
         {{0x65, 9}, {0x41}}},
        {"bytes before the first code are skipped", {7, 7, 0, 0, 1, 0x65}, {{0x65}}},
        {"empty units are left out", {0, 0, 1, 0, 0, 1, 0x65, 0, 0, 1}, {{0x65}}},
        {"no start code", {0x65, 1, 2, 3}, {}},
        {"a code cut at the end", {0, 0, 0, 1, 0x65, 0, 0}, {{0x65}}},
        {"empty", {}, {}},
        {"a 01 behind fewer than two zeros is data",
         {1, 0, 1, 0, 0, 1, 0x65, 1, 0, 1, 1, 0, 0, 1, 0x41},
         {{0x65, 1, 0, 1, 1}, {0x41}}},
        {"emulation prevention stays inside", {0, 0, 1, 0x65, 0, 0, 3, 1}, {{0x65, 0, 0, 3, 1}}},
    };
    for (const Case& c : cases) EXPECT_EQ(Units(c.au), c.units) << c.name;
    // A null pointer gives no units even when the length claims ten bytes.
    EXPECT_TRUE(qxsdk::SplitAnnexB(nullptr, 10).empty());
}

TEST(NalUnits, FindsKeyPicturesAndCompleteParameterSets) {
    struct Case {
        const char* name;
        int32_t codec;
        Bytes au;
        bool key;
        bool sets;
    };
    const std::vector<Case> cases = {
        {"H.264 SPS PPS IDR",
         QX_CODEC_H264,
         {0, 0, 0, 1, 0x67, 1, 0, 0, 0, 1, 0x68, 2, 0, 0, 1, 0x65, 0x88},
         true,
         true},
        {"H.264 IDR alone", QX_CODEC_H264, {0, 0, 0, 1, 0x65, 0x88}, true, false},
        {"H.264 SPS without PPS",
         QX_CODEC_H264,
         {0, 0, 0, 1, 0x67, 1, 0, 0, 1, 0x65, 0},
         true,
         false},
        {"H.264 I slice of a non-IDR picture",
         QX_CODEC_H264,
         {0, 0, 0, 1, 0x41, 0x88},
         true,
         false},
        {"H.264 P slice", QX_CODEC_H264, {0, 0, 0, 1, 0x41, 0x9A}, false, false},
        {"H.265 VPS SPS PPS IDR_W_RADL",
         QX_CODEC_H265,
         {0, 0, 0, 1, 0x40, 1, 0, 0, 1, 0x42, 1, 0, 0, 1, 0x44, 1, 0, 0, 1, 0x26, 1},
         true,
         true},
        {"H.265 without VPS",
         QX_CODEC_H265,
         {0, 0, 0, 1, 0x42, 1, 0, 0, 1, 0x44, 1, 0, 0, 1, 0x26, 1},
         true,
         false},
        {"H.265 CRA", QX_CODEC_H265, {0, 0, 0, 1, 0x2A, 1}, true, false},
        {"H.265 trailing picture", QX_CODEC_H265, {0, 0, 0, 1, 0x02, 1}, false, false},
        {"H.265 SEI is not a picture", QX_CODEC_H265, {0, 0, 0, 1, 0x4E, 1}, false, false},
        {"unknown codec", 9, {0, 0, 0, 1, 0x65, 0x88}, false, false},
    };
    for (const Case& c : cases) {
        const qxsdk::AccessUnitInfo info =
            qxsdk::InspectAccessUnit(c.codec, c.au.data(), c.au.size());
        EXPECT_EQ(info.keyPicture, c.key) << c.name;
        // The sets count as complete only with SPS and PPS, and for H.265 the VPS too.
        EXPECT_EQ(info.parameterSets, c.sets) << c.name;
    }
}

TEST(NalUnits, ExtractsParameterSetsInOrderBehindLongStartCodes) {
    // The SEI in front and the IDR slice behind must both drop out, and the PPS comes in behind a
    // three-byte code.
    const Bytes au = {0, 0, 1, 0x06, 5,    0, 0, 0, 1, 0x67, 1,
                      2, 0, 0, 1,    0x68, 3, 0, 0, 1, 0x65, 0x88};
    EXPECT_EQ(qxsdk::ExtractParameterSets(QX_CODEC_H264, au.data(), au.size()),
              (Bytes{0, 0, 0, 1, 0x67, 1, 2, 0, 0, 0, 1, 0x68, 3}));
    // Read as H.265, the same first bytes give types 3, 51, 52 and 50, none of them a parameter
    // set (32 to 34).
    EXPECT_TRUE(qxsdk::ExtractParameterSets(QX_CODEC_H265, au.data(), au.size()).empty());
}

}  // namespace
