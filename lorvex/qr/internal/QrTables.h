#pragma once
// The version tables of ISO/IEC 18004 Model 2 for error-correction level M.

#include <cstdint>
#include <span>

#include "lorvex/qr/QrCode.h"

namespace qr::internal {

constexpr int kMaxSize = 17 + 4 * QrCode::kMaxVersion;  // 177
constexpr int kMaxWords = (kMaxSize + 63) / 64;         // 3
constexpr int kMaxDataCodewords = 2334;                 // version 40-M
constexpr int kMaxTotalCodewords = 3706;                // version 40
constexpr int kMaxEccPerBlock = 30;

// Reed–Solomon blocks: `blocks1` of `data1` data codewords, then `blocks2` of data1 + 1,
// each followed by `ecc` error-correction codewords.
struct BlockLayout {
    uint8_t ecc;
    uint8_t blocks1;
    uint8_t data1;
    uint8_t blocks2;
};

const BlockLayout& LevelMBlocks(int version);
int DataCodewords(int version);
int TotalCodewords(int version);
constexpr int SymbolSize(int version) {
    return 17 + 4 * version;
}
constexpr int WordsPerRow(int size) {
    return (size + 63) / 64;
}
// Centre coordinates of the alignment patterns (empty for version 1).
std::span<const uint8_t> AlignmentCenters(int version);

// The three version ranges that share character-count field widths: 1 … 9, 10 … 26, 27 … 40.
constexpr int kVersionRanges = 3;
constexpr int RangeFirstVersion(int range) {
    return range == 0 ? 1 : range == 1 ? 10 : 27;
}
constexpr int RangeLastVersion(int range) {
    return range == 0 ? 9 : range == 1 ? 26 : 40;
}
constexpr int RangeOfVersion(int version) {
    return version <= 9 ? 0 : version <= 26 ? 1 : 2;
}
int CountFieldBits(Mode mode, int range);

// 15 format bits for level M and `mask`, with the BCH code and the XOR mask applied.
uint32_t FormatBits(int mask);
// 18 version bits (versions 7 and up).
uint32_t VersionBits(int version);

}  // namespace qr::internal
