/*
 * Answers size and layout questions for QR versions 1 to 40 at level M from constant tables, and
 * computes the two BCH-protected bit fields a symbol carries. Codeword totals are derived from the
 * block table rather than stored, so a changed row alters them too. The block and alignment
 * lookups throw std::out_of_range for a bad version before indexing; CountFieldBits and
 * VersionBits leave their arguments to the caller.
 */
#include "lorvex/qr/internal/QrTables.h"

#include <array>
#include <stdexcept>
#include <string>

namespace qr::internal {

namespace {

// Rows are indexed by version and ordered ecc, blocks1, data1, blocks2. Version 8 is {22, 2, 38,
// 2}: two blocks of 38 data codewords, then two of 39, each with 22 for error correction.
constexpr std::array<BlockLayout, QrCode::kMaxVersion + 1> kLevelM{{
    {0, 0, 0, 0},  // no version 0
    {10, 1, 16, 0},  {16, 1, 28, 0},   {26, 1, 44, 0},   {18, 2, 32, 0},   {24, 2, 43, 0},
    {16, 4, 27, 0},  {18, 4, 31, 0},   {22, 2, 38, 2},   {22, 3, 36, 2},   {26, 4, 43, 1},
    {30, 1, 50, 4},  {22, 6, 36, 2},   {22, 8, 37, 1},   {24, 4, 40, 5},   {24, 5, 41, 5},
    {28, 7, 45, 3},  {28, 10, 46, 1},  {26, 9, 43, 4},   {26, 3, 44, 11},  {26, 3, 41, 13},
    {26, 17, 42, 0}, {28, 17, 46, 0},  {28, 4, 47, 14},  {28, 6, 45, 14},  {28, 8, 47, 13},
    {28, 19, 46, 4}, {28, 22, 45, 3},  {28, 3, 45, 23},  {28, 21, 45, 7},  {28, 19, 47, 10},
    {28, 2, 46, 29}, {28, 10, 46, 23}, {28, 14, 46, 21}, {28, 14, 46, 23}, {28, 12, 47, 26},
    {28, 6, 47, 34}, {28, 29, 46, 14}, {28, 13, 46, 32}, {28, 40, 47, 7},  {28, 18, 47, 31},
}};

// Entries of `centers` past `count` are zero padding, not coordinates.
struct AlignmentRow {
    uint8_t count;
    std::array<uint8_t, 7> centers;
};

constexpr std::array<AlignmentRow, QrCode::kMaxVersion + 1> kAlignment{{
    {0, {}},
    {0, {}},
    {2, {6, 18}},
    {2, {6, 22}},
    {2, {6, 26}},
    {2, {6, 30}},
    {2, {6, 34}},
    {3, {6, 22, 38}},
    {3, {6, 24, 42}},
    {3, {6, 26, 46}},
    {3, {6, 28, 50}},
    {3, {6, 30, 54}},
    {3, {6, 32, 58}},
    {3, {6, 34, 62}},
    {4, {6, 26, 46, 66}},
    {4, {6, 26, 48, 70}},
    {4, {6, 26, 50, 74}},
    {4, {6, 30, 54, 78}},
    {4, {6, 30, 56, 82}},
    {4, {6, 30, 58, 86}},
    {4, {6, 34, 62, 90}},
    {5, {6, 28, 50, 72, 94}},
    {5, {6, 26, 50, 74, 98}},
    {5, {6, 30, 54, 78, 102}},
    {5, {6, 28, 54, 80, 106}},
    {5, {6, 32, 58, 84, 110}},
    {5, {6, 30, 58, 86, 114}},
    {5, {6, 34, 62, 90, 118}},
    {6, {6, 26, 50, 74, 98, 122}},
    {6, {6, 30, 54, 78, 102, 126}},
    {6, {6, 26, 52, 78, 104, 130}},
    {6, {6, 30, 56, 82, 108, 134}},
    {6, {6, 34, 60, 86, 112, 138}},
    {6, {6, 30, 58, 86, 114, 142}},
    {6, {6, 34, 62, 90, 118, 146}},
    {7, {6, 30, 54, 78, 102, 126, 150}},
    {7, {6, 24, 50, 76, 102, 128, 154}},
    {7, {6, 28, 54, 80, 106, 132, 158}},
    {7, {6, 32, 58, 84, 110, 136, 162}},
    {7, {6, 26, 54, 82, 110, 138, 166}},
    {7, {6, 30, 58, 86, 114, 142, 170}},
}};

void CheckVersion(int version) {
    if (version < QrCode::kMinVersion || version > QrCode::kMaxVersion)
        throw std::out_of_range("QR version must be 1 to 40, not " + std::to_string(version));
}

// The remainder of value × x^degree(generator) divided by the generator, over GF(2).
constexpr uint32_t BchRemainder(uint32_t value, uint32_t generator, int generator_degree) {
    // `value` must still fit in 32 bits after this shift, and the generator must have its top bit
    // at `generator_degree`. The result is then below 2^generator_degree, so callers can OR it
    // under the shifted value.
    uint32_t r = value << generator_degree;
    for (int bit = 31; bit >= generator_degree; --bit)
        if ((r >> bit) & 1u) r ^= generator << (bit - generator_degree);
    return r;
}

}  // namespace

const BlockLayout& LevelMBlocks(int version) {
    CheckVersion(version);
    return kLevelM[static_cast<size_t>(version)];
}

int DataCodewords(int version) {
    const BlockLayout& b = LevelMBlocks(version);
    // Version 8 gives 2 × 38 + 2 × 39 = 154; TotalCodewords adds 4 × 22 for 242.
    return b.blocks1 * b.data1 + b.blocks2 * (b.data1 + 1);
}

int TotalCodewords(int version) {
    const BlockLayout& b = LevelMBlocks(version);
    return DataCodewords(version) + (b.blocks1 + b.blocks2) * b.ecc;
}

std::span<const uint8_t> AlignmentCenters(int version) {
    CheckVersion(version);
    const AlignmentRow& row = kAlignment[static_cast<size_t>(version)];
    // The span points into the static table, so it stays valid for the whole run.
    return {row.centers.data(), row.count};
}

int CountFieldBits(Mode mode, int range) {
    static constexpr int kBits[4][kVersionRanges] = {
        {10, 12, 14},  // numeric
        {9, 11, 13},   // alphanumeric
        {8, 16, 16},   // 8-bit
        {8, 10, 12},   // Kanji
    };
    // The rows rely on the numeric order of Mode, and `range` must be 0 to 2.
    return kBits[static_cast<int>(mode)][range];
}

uint32_t FormatBits(int mask) {
    // Level M is 00, so the five data bits are the mask number.
    static constexpr auto kBits = [] {
        // Built at compile time. For mask 1, 0x400 leaves remainder 0x137, joined to 0x537, and
        // the XOR gives 0x5125.
        std::array<uint32_t, 8> bits{};
        for (uint32_t m = 0; m < 8; ++m)
            bits[m] = ((m << 10) | BchRemainder(m, 0x537, 10)) ^ 0x5412;
        return bits;
    }();
    if (mask < 0 || mask > 7) throw std::out_of_range("QR mask must be 0 to 7");
    return kBits[static_cast<size_t>(mask)];
}

uint32_t VersionBits(int version) {
    const auto data = static_cast<uint32_t>(version);
    // Version 7 gives 0x7000 with remainder 0xC94, so 0x7C94.
    return (data << 12) | BchRemainder(data, 0x1F25, 12);
}

}  // namespace qr::internal
