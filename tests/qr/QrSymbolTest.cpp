// Whole symbols: the standard's worked example, the penalty rules against a plain
// reference, the mask choice, and every version against an independent encoder.

#include <gtest/gtest.h>
#include <qrencode.h>

#include <algorithm>
#include <array>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "lorvex/qr/QrCode.h"
#include "lorvex/qr/internal/QrBitStream.h"
#include "lorvex/qr/internal/QrMatrix.h"
#include "tests/qr/QrTestSupport.h"

namespace qr {
namespace {

using qrtest::Modules;
using qrtest::NaivePenalty;
using qrtest::Picture;
using qrtest::TextForVersion;

// "01234567" at version 1-M, the worked example of the standard's annex. The matrix was
// derived by hand from the codewords below (placement, mask 2 = the lowest penalty of the
// eight, format bits 101111001111100), and libqrencode agrees (see below).
const std::string kAnnexPicture =
    "#######..#.##.#######\n"
    "#.....#..####.#.....#\n"
    "#.###.#.#.....#.###.#\n"
    "#.###.#.##....#.###.#\n"
    "#.###.#.#.###.#.###.#\n"
    "#.....#.#...#.#.....#\n"
    "#######.#.#.#.#######\n"
    "........#..##........\n"
    "#.#####..#..#.#####..\n"
    "...#.#.##.#.#..#.##..\n"
    "..#...##.#.#.#..#####\n"
    "....#....#.....####..\n"
    "...######..#.#..#....\n"
    "........#.#####..##..\n"
    "#######..##.#.##.....\n"
    "#.....#.#.#####...#.#\n"
    "#.###.#.#...#..#.##..\n"
    "#.###.#.##..#..#.....\n"
    "#.###.#.#.##.#..#.#..\n"
    "#.....#........##.##.\n"
    "#######.####.#..#.#..\n";

TEST(QrSymbol, TheStandardsWorkedExample) {
    const auto code = QrCode::Encode("01234567");
    ASSERT_TRUE(code);
    EXPECT_EQ(code->Segments(), (std::vector<Segment>{{Mode::kNumeric, 0, 8}}));
    const std::vector<uint8_t> data = internal::MakeDataCodewords("01234567", code->Segments(), 1);
    EXPECT_EQ(data, (std::vector<uint8_t>{0x10, 0x20, 0x0C, 0x56, 0x61, 0x80, 0xEC, 0x11, 0xEC,
                                          0x11, 0xEC, 0x11, 0xEC, 0x11, 0xEC, 0x11}));
    const std::vector<uint8_t> all = internal::MakeAllCodewords(data, 1);
    EXPECT_EQ(std::vector<uint8_t>(all.begin() + 16, all.end()),
              (std::vector<uint8_t>{0xA5, 0x24, 0xD4, 0xC1, 0xED, 0x36, 0xC7, 0x87, 0x2C, 0x55}));
    EXPECT_EQ(code->Version(), 1);
    EXPECT_EQ(code->Mask(), 2);
    EXPECT_EQ(Picture(*code), kAnnexPicture);
}

// Matrices made of pieces that often form (and nearly form) finder-like patterns and long
// runs, at the edges too.
std::vector<uint8_t> PatternedMatrix(int n, std::mt19937& random) {
    const std::array<std::string, 7> kPieces = {"1011101", "0000",     "1", "0",
                                                "11111",   "00000000", "10"};
    std::vector<uint8_t> m;
    for (int y = 0; y < n; ++y) {
        std::string row;
        while (static_cast<int>(row.size()) < n) row += kPieces[random() % kPieces.size()];
        for (int x = 0; x < n; ++x) m.push_back(row[static_cast<size_t>(x)] == '1' ? 1 : 0);
    }
    if (random() % 2) {
        // Transpose, so the column rules see the same shapes.
        std::vector<uint8_t> t(m.size());
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x)
                t[static_cast<size_t>(x * n + y)] = m[static_cast<size_t>(y * n + x)];
        m.swap(t);
    }
    return m;
}

TEST(QrPenalty, FastRulesAgreeWithThePlainReference) {
    std::mt19937 random(7);
    for (const int n :
         {1, 2, 5, 7, 8, 11, 21, 25, 57, 62, 63, 64, 65, 66, 100, 125, 126, 127, 128, 129, 177}) {
        for (int round = 0; round < 30; ++round) {
            std::vector<uint8_t> m;
            if (round == 0)
                m.assign(static_cast<size_t>(n * n), 1);
            else if (round == 1)
                m.assign(static_cast<size_t>(n * n), 0);
            else if (round % 2 == 0)
                m = PatternedMatrix(n, random);
            else
                for (int i = 0; i < n * n; ++i) m.push_back(random() % 3 == 0 ? 1 : 0);
            ASSERT_EQ(internal::MatrixPenalty(m, n), NaivePenalty(m, n))
                << "size " << n << " round " << round;
        }
    }
}

TEST(QrPenalty, FinderRuleCases) {
    // One row in a 15-wide matrix, the rest light; the penalty without the pattern is
    // subtracted, so each case shows rule (c) alone.
    struct Case {
        const char* row;
        bool counts;
    };
    constexpr std::array<Case, 6> kCases{{
        {"1011101........", true},   // at the left edge: light beyond
        {"........1011101", true},   // at the right edge
        {"1.1011101......", true},   // dark within three on the left only
        {"1.1011101.1.1..", false},  // dark within three on both sides
        {"11011101.......", false},  // no light border on the left
        {".1011101.1.1.1.", true},   // light border; the left beyond is the edge
    }};
    for (const Case& c : kCases) {
        const int n = 15;
        std::vector<uint8_t> with(static_cast<size_t>(n * n), 0);
        for (int x = 0; x < n; ++x) with[static_cast<size_t>(7 * n + x)] = c.row[x] == '1' ? 1 : 0;
        std::vector<uint8_t> broken = with;
        // The same row with the pattern's middle light: no pattern.
        const std::string row = c.row;
        const size_t at = row.find("1011101");
        broken[static_cast<size_t>(7 * n) + at + 3] = 0;
        const int diff = internal::MatrixPenalty(with, n) - internal::MatrixPenalty(broken, n);
        EXPECT_EQ(NaivePenalty(with, n) - NaivePenalty(broken, n), diff) << c.row;
        // Breaking the middle also changes a few runs and blocks, by far less than 40.
        EXPECT_EQ(diff > 20, c.counts) << c.row << " diff " << diff;
    }
}

// Texts that look like what the page and the labels carry.
std::vector<std::string> IdCorpus() {
    std::vector<std::string> ids = {"01234567", "HELLO WORLD", "ABCD-123456-EFGHI",
                                    "vstc123456abcde"};
    std::mt19937 random(99);
    const std::string chars = "ABCDEFGHJKLMNPQRSTUVWXYZ0123456789abcdefghijklmnopqrstuvwxyz-";
    for (int i = 0; i < 150; ++i) {
        std::string id;
        const size_t length = 8 + random() % 60;
        for (size_t k = 0; k < length; ++k) id += chars[random() % chars.size()];
        ids.push_back(id);
    }
    return ids;
}

TEST(QrMask, EveryMasksPenaltyIsRightAndTheFirstLowestWins) {
    int ties = 0;
    for (const std::string& text : IdCorpus()) {
        const auto code = QrCode::Encode(text);
        ASSERT_TRUE(code) << text;
        const auto& p = code->Penalties();
        for (int m = 0; m < 8; ++m) {
            const QrCode forced = QrCode::FromSegments(text, code->Segments(), code->Version(), m);
            ASSERT_EQ(forced.Mask(), m);
            EXPECT_EQ(NaivePenalty(Modules(forced), forced.Size()), p[static_cast<size_t>(m)])
                << text << " mask " << m;
        }
        const auto lowest = std::min_element(p.begin(), p.end());
        EXPECT_EQ(code->Mask(), lowest - p.begin()) << text;
        if (std::count(p.begin(), p.end(), *lowest) > 1) ++ties;
    }
    // The corpus holds texts whose lowest penalty is shared, so the rule above was tried.
    EXPECT_GT(ties, 0);
}

struct QrcodeDeleter {
    void operator()(QRcode* c) const { QRcode_free(c); }
    void operator()(QRinput* i) const { QRinput_free(i); }
};

// libqrencode's symbol for exactly our segments and version; our symbol with its mask must
// then be the same module for module.
std::unique_ptr<QRcode, QrcodeDeleter> Reference(const std::string& text, const QrCode& ours) {
    std::unique_ptr<QRinput, QrcodeDeleter> input(QRinput_new2(ours.Version(), QR_ECLEVEL_M));
    for (const Segment& s : ours.Segments()) {
        static constexpr QRencodeMode kModes[] = {QR_MODE_NUM, QR_MODE_AN, QR_MODE_8,
                                                  QR_MODE_KANJI};
        const auto* bytes = reinterpret_cast<const unsigned char*>(text.data() + s.begin);
        if (QRinput_append(input.get(), kModes[static_cast<int>(s.mode)],
                           static_cast<int>(s.length), bytes) != 0)
            return nullptr;
    }
    return std::unique_ptr<QRcode, QrcodeDeleter>(QRcode_encodeInput(input.get()));
}

int ReferenceMask(const QRcode& ref) {
    // Read the first copy of the format bits back and find the mask they name.
    const int n = ref.width;
    auto dark = [&](int x, int y) { return (ref.data[y * n + x] & 1) != 0; };
    for (int m = 0; m < 8; ++m) {
        const QrCode probe = QrCode::FromSegments("1", {{Mode::kNumeric, 0, 1}}, 1, m);
        bool same = true;
        for (int i = 0; i <= 8 && same; ++i) {
            if (i == 6) continue;
            same = dark(8, i) == probe.IsDark(8, i) && dark(i, 8) == probe.IsDark(i, 8);
        }
        if (same) return m;
    }
    return -1;
}

TEST(QrSymbol, EveryVersionMatchesAnIndependentEncoder) {
    struct Pattern {
        const char* name;
        std::string text;
        TextEncoding encoding;
    };
    const std::array<Pattern, 2> kPatterns{{
        {"mixed UTF-8", "P2P-ID:0123456789 vstc/abc ", TextEncoding::kUtf8},
        {"mixed Shift-JIS", "AB-12\x93\x5f\xe4\xaa\x93\x5f\xe4\xaa\x93\x5f 3141592653 xy ",
         TextEncoding::kShiftJis},
    }};
    for (const Pattern& pattern : kPatterns) {
        for (int v = 1; v <= 40; ++v) {
            const std::string text = TextForVersion(v, pattern.text, pattern.encoding);
            const auto ours = QrCode::Encode(text, pattern.encoding);
            ASSERT_TRUE(ours) << pattern.name << " version " << v;
            ASSERT_EQ(ours->Version(), v) << pattern.name;
            const auto ref = Reference(text, *ours);
            ASSERT_TRUE(ref) << pattern.name << " version " << v
                             << ": libqrencode refused the segments";
            ASSERT_EQ(ref->version, v) << pattern.name;
            const int mask = ReferenceMask(*ref);
            ASSERT_GE(mask, 0) << pattern.name << " version " << v;
            const QrCode same_mask = QrCode::FromSegments(text, ours->Segments(), v, mask);
            int differing = 0;
            for (int y = 0; y < ref->width; ++y)
                for (int x = 0; x < ref->width; ++x)
                    differing +=
                        ((ref->data[y * ref->width + x] & 1) != 0) != same_mask.IsDark(x, y);
            EXPECT_EQ(differing, 0) << pattern.name << " version " << v << " mask " << mask;
        }
    }
}

TEST(QrSymbol, TheWorkedExampleAgreesWithAnIndependentEncoder) {
    std::unique_ptr<QRcode, QrcodeDeleter> ref(
        QRcode_encodeString("01234567", 1, QR_ECLEVEL_M, QR_MODE_8, 1));
    ASSERT_TRUE(ref);
    ASSERT_EQ(ReferenceMask(*ref), 2);
    std::string picture;
    for (int y = 0; y < ref->width; ++y) {
        for (int x = 0; x < ref->width; ++x)
            picture += (ref->data[y * ref->width + x] & 1) ? '#' : '.';
        picture += '\n';
    }
    EXPECT_EQ(picture, kAnnexPicture);
}

}  // namespace
}  // namespace qr
