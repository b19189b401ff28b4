#pragma once
// Splits a text into data-mode segments for one version range: runs of one character class,
// then two merge passes that join runs where one mode is shorter in bits than two.

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "lorvex/qr/QrCode.h"

namespace qr::internal {

// Bits of one segment: mode indicator, character count and data.
size_t SegmentBits(Mode mode, size_t char_count, int range);
// Bits of a whole segmentation.
size_t SegmentationBits(const std::vector<Segment>& segments, int range);
// Whether every segment's character count fits its count field in `range`.
bool CountsFit(const std::vector<Segment>& segments, int range);

// The runs of one class before any merge (exposed for tests).
std::vector<Segment> ClassifyRuns(std::string_view text, TextEncoding encoding);
// The segmentation for `range` (0: versions 1 … 9, 1: 10 … 26, 2: 27 … 40).
std::vector<Segment> SegmentText(std::string_view text, TextEncoding encoding, int range);

// The segmentation and the smallest version that holds it: the range 1 … 9 is tried
// first, then 10 … 26, then 27 … 40. Nullopt, with the reason in `*error`, when the text
// is empty or too long.
struct EncodingPlan {
    std::vector<Segment> segments;
    int version = 0;
};
std::optional<EncodingPlan> PlanEncoding(std::string_view text, TextEncoding encoding,
                                         EncodeError* error);

// Whether `lead`, `trail` is a double-byte character that Kanji mode can hold.
bool IsKanjiPair(unsigned char lead, unsigned char trail);
// Digits, upper-case letters and " $%*+-./:".
bool IsAlphanumeric(unsigned char c);
// 0 … 44, the alphanumeric mode's value of `c`.
int AlphanumericValue(unsigned char c);

}  // namespace qr::internal
