// The fixed parts of a symbol: version tables, format and version information, and the
// Reed–Solomon codewords, against the values the standard lists.

#include <gtest/gtest.h>

#include <array>
#include <bitset>
#include <string>
#include <vector>

#include "lorvex/qr/internal/QrMatrix.h"
#include "lorvex/qr/internal/QrTables.h"
#include "lorvex/qr/internal/ReedSolomon.h"

namespace qr::internal {
namespace {

// The bits that are left over after the last codeword, by version.
int RemainderBits(int version) {
    // The leftover is the number of data modules minus eight for each codeword: version 2 has 359
    // data modules and 44 codewords, and 359 − 352 leaves 7.
    if (version == 1) return 0;
    if (version <= 6) return 7;
    if (version <= 13) return 0;
    if (version <= 20) return 3;
    if (version <= 27) return 4;
    if (version <= 34) return 3;
    return 0;
}

TEST(QrTables, EveryVersionsBlocksFillItsDataModules) {
    for (int v = 1; v <= 40; ++v) {
        const VersionTemplate& t = GetTemplate(v);
        EXPECT_EQ(t.size, 17 + 4 * v);
        // Holds the template's module count against the codeword table: version 1 gives 26 · 8 + 0
        // = 208. One codeword too many or too few in the table would put the two sides 8 apart.
        EXPECT_EQ(t.data_modules, TotalCodewords(v) * 8 + RemainderBits(v)) << "version " << v;
    }
}

TEST(QrTables, DataCapacitiesAtLevelM) {
    struct Case {
        int version;
        int data_codewords;
        int total_codewords;
    };
    // The two counts differ by the error-correction codewords, so a row pins both parts of the
    // split: version 5 has 134 − 86 = 48 of them.
    constexpr std::array<Case, 8> kCases{{
        {1, 16, 26},
        {2, 28, 44},
        {5, 86, 134},
        {9, 182, 292},
        {10, 216, 346},
        {20, 669, 1085},
        {27, 1128, 1828},
        {40, 2334, 3706},
    }};
    for (const Case& c : kCases) {
        EXPECT_EQ(DataCodewords(c.version), c.data_codewords) << "version " << c.version;
        EXPECT_EQ(TotalCodewords(c.version), c.total_codewords) << "version " << c.version;
    }
}

TEST(QrTables, FormatInformationForLevelM) {
    constexpr std::array<const char*, 8> kFormat = {
        "101010000010010", "101000100100101", "101111001111100", "101101101001011",
        "100010111111001", "100000011001110", "100111110010111", "100101010100000",
    };
    // The bitset prints bit 14 first and keeps leading zeros, so the strings above read from the
    // highest bit down, and their index is the mask number.
    for (int mask = 0; mask < 8; ++mask)
        EXPECT_EQ(std::bitset<15>(FormatBits(mask)).to_string(), kFormat[static_cast<size_t>(mask)])
            << "mask " << mask;
}

TEST(QrTables, VersionInformation) {
    struct Case {
        int version;
        const char* bits;
    };
    constexpr std::array<Case, 4> kCases{{
        {7, "000111110010010100"},
        {8, "001000010110111100"},
        {21, "010101011010000011"},
        {40, "101000110001101001"},
    }};
    // The first six digits are the version number itself, 000111 for 7 and 101000 for 40; the
    // other twelve are its check bits. The fixed width of 18 keeps version 7's leading zeros in
    // the comparison.
    for (const Case& c : kCases)
        EXPECT_EQ(std::bitset<18>(VersionBits(c.version)).to_string(), c.bits)
            << "version " << c.version;
}

TEST(QrTables, VersionsOutsideOneToFortyAreRefused) {
    EXPECT_THROW(DataCodewords(0), std::out_of_range);
    EXPECT_THROW(DataCodewords(41), std::out_of_range);
    EXPECT_THROW(GetTemplate(41), std::out_of_range);
}

TEST(ReedSolomon, KnownCodewords) {
    struct Case {
        const char* name;
        std::vector<uint8_t> data;
        std::vector<uint8_t> ecc;
    };
    const std::array<Case, 2> kCases{{
        {"01234567 at 1-M (the standard's worked example)",
         {0x10, 0x20, 0x0C, 0x56, 0x61, 0x80, 0xEC, 0x11, 0xEC, 0x11, 0xEC, 0x11, 0xEC, 0x11, 0xEC,
          0x11},
         {0xA5, 0x24, 0xD4, 0xC1, 0xED, 0x36, 0xC7, 0x87, 0x2C, 0x55}},
        {"HELLO WORLD at 1-M",
         {0x20, 0x5B, 0x0B, 0x78, 0xD1, 0x72, 0xDC, 0x4D, 0x43, 0x40, 0xEC, 0x11, 0xEC, 0x11, 0xEC,
          0x11},
         {0xC4, 0x23, 0x27, 0x77, 0xEB, 0xD7, 0xE7, 0xE2, 0x5D, 0x17}},
    }};
    for (const Case& c : kCases) {
        // The expected list's length also sets how many codewords are asked for, here 10 in both
        // cases.
        std::vector<uint8_t> ecc(c.ecc.size());
        ComputeEcc(c.data.data(), c.data.size(), ecc.data(), static_cast<int>(ecc.size()));
        EXPECT_EQ(ecc, c.ecc) << c.name;
    }
}

// A codeword block with its error-correction codewords is a multiple of the generator, so
// it vanishes at every root α^0 … α^(n−1); checked for every block length the versions use.
TEST(ReedSolomon, CodewordsVanishAtTheGeneratorRoots) {
    for (const int ecc_count : {10, 16, 18, 22, 24, 26, 28, 30}) {
        // 40 data bytes plus room for the largest count, 30.
        std::vector<uint8_t> block(70);
        // An arbitrary but repeatable fill that wraps at 256: 11, 48, 85, and at i = 7 the sum 270
        // becomes 14.
        for (size_t i = 0; i < 40; ++i) block[i] = static_cast<uint8_t>(i * 37 + 11);
        const auto n = static_cast<size_t>(ecc_count);
        ComputeEcc(block.data(), 40, block.data() + 40, ecc_count);
        // Drops the unused tail, so that with 10 codewords the polynomial below has exactly 50
        // coefficients.
        block.resize(40 + n);
        uint8_t root = 1;
        for (int i = 0; i < ecc_count; ++i) {
            uint8_t value = 0;
            // Horner's rule with the first byte as the highest coefficient. Addition in this field
            // is XOR, so the running value is multiplied by the root and the next byte XORed in; a
            // single wrong codeword leaves a value other than 0.
            for (const uint8_t c : block) value = GfMultiply(value, root) ^ c;
            EXPECT_EQ(value, 0) << ecc_count << " codewords, root α^" << i;
            // α is 2, so the roots run 1, 2, 4 and so on, reduced by the field's polynomial once
            // they pass 128.
            root = GfMultiply(root, 2);
        }
    }
}

}  // namespace
}  // namespace qr::internal
