// Segmentation into data modes and the choice of version.

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <vector>

#include "lorvex/qr/QrCode.h"
#include "lorvex/qr/internal/QrSegmenter.h"

namespace qr {
namespace {

using internal::ClassifyRuns;
using internal::SegmentationBits;
using internal::SegmentText;

constexpr auto N = Mode::kNumeric;
constexpr auto A = Mode::kAlphanumeric;
constexpr auto B = Mode::kByte;
constexpr auto K = Mode::kKanji;
constexpr auto kUtf8 = TextEncoding::kUtf8;
constexpr auto kSjis = TextEncoding::kShiftJis;

// 点茗 in Shift-JIS: two Kanji.
const std::string kTwoKanji = "\x93\x5f\xe4\xaa";

std::string Repeat(const std::string& s, size_t times) {
    std::string out;
    for (size_t i = 0; i < times; ++i) out += s;
    return out;
}

// Turns segments into text for failure messages, as in "numeric[0,5) ".
std::string Describe(const std::vector<Segment>& segments) {
    // Indexed by the numeric value of the mode, so the order must match the Mode enumeration;
    // reordering it would mislabel the messages.
    static constexpr const char* kNames[] = {"numeric", "alphanumeric", "8-bit", "kanji"};
    std::string s;
    for (const Segment& g : segments)
        s += std::string(kNames[static_cast<int>(g.mode)]) + "[" + std::to_string(g.begin) + "," +
             std::to_string(g.length) + ") ";
    return s;
}

TEST(QrSegmenter, Segmentations) {
    struct Case {
        const char* why;
        std::string text;
        TextEncoding encoding;
        // Group of versions that share the same count field widths: 0 for 1-9, 1 for 10-26, 2 for
        // 27-40. The widths decide whether a merge saves bits.
        int range;
        // Each entry is mode, first byte and length. Lengths are in bytes even for Kanji, so two
        // characters have length 4.
        std::vector<Segment> expected;
    };
    // The two "abc123456def" rows differ only in the header cost. In versions 1-9 three segments
    // take 36 + 34 + 36 = 106 bits against 4 + 8 + 96 = 108 joined. In versions 10-26 they take 44
    // + 36 + 44 = 124 against 4 + 16 + 96 = 116, so joining wins.
    const std::vector<Case> kCases = {
        {"digits are one numeric run", "12345", kUtf8, 0, {{N, 0, 5}}},
        {"capitals and digits are one alphanumeric run", "AB12", kUtf8, 0, {{A, 0, 4}}},
        {"lower case is 8-bit", "abcdefghijklmnopqrst", kUtf8, 0, {{B, 0, 20}}},
        {"first pass: the alphanumeric merge swallows its alphanumeric neighbour",
         "A1B",
         kUtf8,
         0,
         {{A, 0, 3}}},
        {"first pass: the left run joins the 8-bit run before it",
         "xA12BCDEFGHIJK",
         kUtf8,
         0,
         {{B, 0, 2}, {A, 2, 12}}},
        {"first pass: the right run turns 8-bit and joins the run after it",
         "12345Axyz",
         kUtf8,
         0,
         {{N, 0, 5}, {B, 5, 4}}},
        {"second pass: a short run between 8-bit runs joins them", "a1b", kUtf8, 0, {{B, 0, 3}}},
        {"second pass: a long numeric run stays",
         "abc1234567890def",
         kUtf8,
         0,
         {{B, 0, 3}, {N, 3, 10}, {B, 13, 3}}},
        {"second pass, versions 1-9: six digits stay numeric",
         "abc123456def",
         kUtf8,
         0,
         {{B, 0, 3}, {N, 3, 6}, {B, 9, 3}}},
        {"second pass, versions 10-26: the wider 8-bit count makes joining pay",
         "abc123456def",
         kUtf8,
         1,
         {{B, 0, 12}}},
        {"Shift-JIS Kanji go into Kanji mode", kTwoKanji, kSjis, 0, {{K, 0, 4}}},
        {"the same bytes as UTF-8 text are 8-bit", kTwoKanji, kUtf8, 0, {{B, 0, 4}}},
        {"UTF-8 Chinese is 8-bit", "世界", kUtf8, 0, {{B, 0, 6}}},
        {"accented UTF-8 is one 8-bit run", "Café Zürich", kUtf8, 0, {{B, 0, 13}}},
        {"Kanji between alphanumeric and numeric runs",
         "AB" + Repeat(kTwoKanji, 5) + "12",
         kSjis,
         0,
         {{A, 0, 2}, {K, 2, 20}, {N, 22, 2}}},
    };
    for (const Case& c : kCases) {
        // The range is passed in directly, so the wider count fields are tested without a text
        // long enough to need those versions.
        const auto got = SegmentText(c.text, c.encoding, c.range);
        EXPECT_EQ(got, c.expected)
            << c.why << "\n  got " << Describe(got) << "\n  want " << Describe(c.expected);
    }
}

// The digits are a separate literal because a hex escape takes in every hex digit after it;
// "\x4112" would be read as one oversized character.
TEST(QrSegmenter, ShiftJisDoubleByteCharactersStayWhole) {
    // A user-defined character (lead 0xF0) whose trail byte is "A": one 8-bit unit, not an
    // 8-bit byte and a letter.
    EXPECT_EQ(ClassifyRuns("\xF0\x41"
                           "12",
                           kSjis),
              (std::vector<Segment>{{B, 0, 2}, {N, 2, 2}}));
    // The Kanji range ends at 0x9FFC and 0xEBBF.
    EXPECT_EQ(ClassifyRuns("\x9F\xFC\xEB\xBF", kSjis), (std::vector<Segment>{{K, 0, 4}}));
    // One past the end of the range: the pair is still kept together, but as 8-bit data.
    EXPECT_EQ(ClassifyRuns("\xEB\xC0", kSjis), (std::vector<Segment>{{B, 0, 2}}));
    // A lead byte at the very end is a single byte.
    EXPECT_EQ(ClassifyRuns("1\x93", kSjis), (std::vector<Segment>{{N, 0, 1}, {B, 1, 1}}));
}

// Every segmentation covers the text in order, neighbours differ in mode, and the merges
// never make it longer than the plain runs.
TEST(QrSegmenter, RandomTextsAreCoveredAndNeverLongerThanTheirRuns) {
    // The pieces mix every mode, with short and longer runs, so that random joins reach many merge
    // cases.
    const std::array<std::string, 7> kPieces = {"7", "0123", "Q", "AB-", "x", "ü", kTwoKanji};
    // The fixed seed makes each run test the same texts, so a failure can be repeated.
    std::mt19937 random(20240611);
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        const int pieces = 1 + static_cast<int>(random() % 24);
        for (int i = 0; i < pieces; ++i) text += kPieces[random() % kPieces.size()];
        // Alternating the encoding makes the same Kanji bytes appear both as Kanji and as plain
        // 8-bit data.
        const TextEncoding encoding = round % 2 == 0 ? kUtf8 : kSjis;
        for (int range = 0; range < 3; ++range) {
            const auto segments = SegmentText(text, encoding, range);
            size_t next = 0;
            for (size_t i = 0; i < segments.size(); ++i) {
                // next is where the previous segment ended, so a gap or an overlap shows up here.
                // A lost tail is caught by the check after the loop.
                ASSERT_EQ(segments[i].begin, next) << text;
                ASSERT_GT(segments[i].length, 0u) << text;
                if (i > 0) {
                    // Two neighbours of one mode would pay for a second header without gaining
                    // anything.
                    ASSERT_NE(segments[i].mode, segments[i - 1].mode) << text;
                }
                next += segments[i].length;
            }
            ASSERT_EQ(next, text.size()) << text;
            EXPECT_LE(SegmentationBits(segments, range),
                      SegmentationBits(ClassifyRuns(text, encoding), range))
                << text << " " << Describe(segments);
        }
        // At most 24 pieces of at most 4 bytes make 96 bytes, well within capacity even in 8-bit
        // mode, so encoding has no reason to fail.
        ASSERT_TRUE(QrCode::Encode(text, encoding).has_value()) << text;
    }
}

TEST(QrVersion, SmallestVersionThatHoldsTheText) {
    struct Case {
        const char* why;
        std::string text;
        TextEncoding encoding;
        int version;  // 0: cannot be encoded
    };
    // The limits follow from mode, count and data bits. Version 1 holds 128 bits: 14 bytes take 4
    // + 8 + 112 = 124 and 15 take 132; 34 digits take 4 + 10 + 114 = 128 exactly. Version 9 holds
    // 1,456, and 181 bytes would need 1,460. Version 40 holds 18,672: 3,391 letters take 18,668
    // and one more makes 18,673.
    const std::vector<Case> kCases = {
        {"five digits", "12345", kUtf8, 1},
        {"20 lower-case letters: 172 bits, more than version 1's 16 codewords",
         std::string(20, 'a'), kUtf8, 2},
        {"14 bytes fill version 1", std::string(14, 'a'), kUtf8, 1},
        {"15 bytes do not", std::string(15, 'a'), kUtf8, 2},
        {"34 digits fill version 1", std::string(34, '7'), kUtf8, 1},
        {"35 digits do not", std::string(35, '7'), kUtf8, 2},
        {"180 bytes fill version 9", std::string(180, 'a'), kUtf8, 9},
        {"181 bytes move to the next range", std::string(181, 'a'), kUtf8, 10},
        {"the largest 8-bit text", std::string(2331, 'a'), kUtf8, 40},
        {"one byte too many", std::string(2332, 'a'), kUtf8, 0},
        {"the largest alphanumeric text", std::string(3391, 'A'), kUtf8, 40},
        {"one letter too many", std::string(3392, 'A'), kUtf8, 0},
        {"the largest numeric text", std::string(5596, '1'), kUtf8, 40},
        {"one digit too many", std::string(5597, '1'), kUtf8, 0},
        {"the most Kanji", Repeat(kTwoKanji, 1435 / 2) + "\x93\x5f", kSjis, 40},
        {"one Kanji too many", Repeat(kTwoKanji, 718), kSjis, 0},
        {"a megabyte", std::string(1 << 20, 'a'), kUtf8, 0},
    };
    for (const Case& c : kCases) {
        EncodeError error;
        const auto code = QrCode::Encode(c.text, c.encoding, &error);
        // A text that is too long is reported through the empty result and the error object, not
        // by an exception.
        if (c.version == 0) {
            EXPECT_FALSE(code.has_value()) << c.why;
            EXPECT_EQ(error.code, EncodeErrorCode::kTooLong) << c.why;
            EXPECT_NE(error.message.find("too long"), std::string::npos)
                << c.why << ": " << error.message;
        } else {
            ASSERT_TRUE(code.has_value()) << c.why << ": " << error.message;
            EXPECT_EQ(code->Version(), c.version) << c.why;
            // A side has 17 + 4 * version modules: 21 for version 1, 177 for version 40.
            EXPECT_EQ(code->Size(), 17 + 4 * c.version) << c.why;
        }
    }
}

TEST(QrVersion, EmptyTextIsAnError) {
    EncodeError error;
    // Without this rule an empty text would need just a header and would fit version 1.
    EXPECT_FALSE(QrCode::Encode("", kUtf8, &error).has_value());
    EXPECT_EQ(error.code, EncodeErrorCode::kEmptyText);
    EXPECT_EQ(error.message, "the text is empty");
}

// Each call breaks one rule: a letter in a numeric segment, lower case in an alphanumeric one, a
// length past the end of the text, half a Kanji, too much data for the version, and a version
// above 40. Segments given by the caller are checked and refused with an exception, unlike a text
// that Encode cannot fit.
TEST(QrVersion, FromSegmentsRefusesSegmentsThatDoNotMatchTheText) {
    EXPECT_THROW(QrCode::FromSegments("12a", {{N, 0, 3}}, 1), std::invalid_argument);
    EXPECT_THROW(QrCode::FromSegments("ab", {{A, 0, 2}}, 1), std::invalid_argument);
    EXPECT_THROW(QrCode::FromSegments("ab", {{B, 0, 3}}, 1), std::invalid_argument);
    EXPECT_THROW(QrCode::FromSegments("\x93", {{K, 0, 1}}, 1), std::invalid_argument);
    // Mode and length are right here, but 4 + 8 + 160 = 172 bits do not fit the 128 of version 1.
    EXPECT_THROW(QrCode::FromSegments(std::string(20, 'a'), {{B, 0, 20}}, 1),
                 std::invalid_argument);
    EXPECT_THROW(QrCode::FromSegments("1", {{N, 0, 1}}, 41), std::invalid_argument);
}

}  // namespace
}  // namespace qr
