// An independent decoder (zbarimg) reads every image MakeQrBmp writes for a corpus of texts
// back to the same bytes.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "common/platform/FileIo.h"
#include "lorvex/qr/QrBmp.h"
#include "lorvex/qr/QrPng.h"
#include "tests/qr/QrTestSupport.h"
#include "tests/support/Sandbox.h"

namespace qr {
namespace {

struct DecodeCase {
    std::string name;
    std::string text;
    TextEncoding encoding = TextEncoding::kUtf8;
    // For Shift-JIS: what zbarimg shows when it converts the Kanji to UTF-8 itself.
    std::string as_utf8;
    // Non-zero: the text is the mixed pattern cut to fill this version, made when the test runs.
    int version = 0;

    DecodeCase(std::string n, std::string t, TextEncoding e = TextEncoding::kUtf8,
               std::string u = {})
        : name(std::move(n)), text(std::move(t)), encoding(e), as_utf8(std::move(u)) {}

    std::string Text() const {
        return version == 0
                   ? text
                   : qrtest::TextForVersion(version, "P2P-ID:0123456789 vstc/abc HELLO ", encoding);
    }
    friend void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }
};

std::string Repeat(const std::string& s, size_t times) {
    std::string out;
    for (size_t i = 0; i < times; ++i) out += s;
    return out;
}

// Kanji of the first level (0x889F ... 0x9872), varied so every bit of the 13-bit values moves.
std::string ShiftJisKanji(size_t count) {
    std::string out;
    unsigned lead = 0x89;
    unsigned trail = 0x40;
    for (size_t i = 0; i < count; ++i) {
        out += static_cast<char>(lead);
        out += static_cast<char>(trail);
        trail += 7;
        if (trail == 0x7F) ++trail;
        if (trail > 0xFC) {
            trail = 0x40 + (trail - 0xFC) % 16;
            lead = lead == 0x97 ? 0x89 : lead + 1;
        }
    }
    return out;
}

std::vector<DecodeCase> Corpus() {
    const std::string kTwoKanji = "\x93\x5f\xe4\xaa";  // 点茗
    std::string digits;
    for (int i = 0; digits.size() < 5596; ++i) digits += std::to_string(i * 7919 % 1000);
    digits.resize(5596);
    std::string alnum;
    for (int i = 0; alnum.size() < 3391; ++i)
        alnum += "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ $%*+-./:"[i * 17 % 45];
    std::string bytes;
    for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
    std::string long_bytes;
    for (int i = 0; long_bytes.size() < 2331; ++i) long_bytes += static_cast<char>(i * 31 % 256);

    std::vector<DecodeCase> cases = {
        {"numeric_five", "12345"},
        {"numeric_worked_example", "01234567"},
        {"numeric_version40", digits},
        {"alphanumeric_hello", "HELLO WORLD"},
        {"alphanumeric_p2p_id", "ABCD-123456-EFGHI"},
        {"alphanumeric_version40", alnum},
        {"byte_twenty_letters", "abcdefghijklmnopqrst"},
        {"byte_p2p_id", "vstc123456abcde"},
        {"byte_url", "https://example.com/p2p?id=VSTC-123456-ABCDE&lang=en"},
        {"byte_every_value", bytes},
        {"byte_version40", long_bytes},
        {"utf8_chinese", "设备 P2P 二维码：你好，世界"},
        {"utf8_accents", "Café Zürich — ça va? Ünlü Türkçe ığüşöç İĞÜŞÖÇ"},
        {"kanji_two", kTwoKanji, TextEncoding::kShiftJis, "点茗"},
        {"kanji_ten", Repeat(kTwoKanji, 5), TextEncoding::kShiftJis, Repeat("点茗", 5)},
        {"kanji_with_ascii", "ID:" + Repeat(kTwoKanji, 6) + " 0123456789", TextEncoding::kShiftJis,
         "ID:" + Repeat("点茗", 6) + " 0123456789"},
        {"kanji_version40", ShiftJisKanji(1435), TextEncoding::kShiftJis, ""},
        {"merge_first_pass_left", "xA12BCDEFGHIJK"},
        {"merge_first_pass_right", "12345Axyz"},
        {"merge_first_pass_swallow", "A1B"},
        {"merge_second_pass", "abc123456def"},
        {"merge_second_pass_keeps_digits", "abc1234567890def"},
    };
    for (int v = 1; v <= 40; ++v) {
        cases.emplace_back("mixed_version" + std::to_string(v), "");
        cases.back().version = v;
    }
    return cases;
}

class QrDecode : public ::testing::TestWithParam<DecodeCase> {
protected:
    testsupport::Sandbox sandbox;

    // zbarimg's output for one image; with `binary`, the exact bytes of the data.
    qrtest::ProcessResult Decode(const std::filesystem::path& image, bool binary) {
        std::vector<std::string> argv = {LORVEX_ZBARIMG, "--quiet", "--raw"};
        if (binary) argv.push_back("-Sbinary");
        argv.push_back(image.string());
        return qrtest::RunProcess(argv, sandbox.Path());
    }
};

TEST_P(QrDecode, ZbarReadsTheSameBytes) {
    if (std::string(LORVEX_ZBARIMG).empty()) GTEST_SKIP() << "zbarimg not installed";
    const DecodeCase& c = GetParam();
    const std::string text = c.Text();
    if (c.version != 0) {
        ASSERT_EQ(QrCode::Encode(text)->Version(), c.version);
    }
    const auto bmp = sandbox / "tmp.bmp";
    ::testing::internal::CaptureStdout();
    ASSERT_EQ(MakeQrBmp(text, bmp, c.encoding), 0);
    ::testing::internal::GetCapturedStdout();

    const auto binary = Decode(bmp, true);
    ASSERT_EQ(binary.exit_code, 0) << "zbarimg found no symbol: " << binary.err;
    EXPECT_TRUE(binary.out == text)
        << "decoded " << binary.out.size() << " bytes, encoded " << text.size();

    if (!c.as_utf8.empty()) {
        // Without -Sbinary zbarimg converts Kanji mode from Shift-JIS, so this shows the
        // characters went into Kanji mode as the right Kanji.
        const auto converted = Decode(bmp, false);
        EXPECT_EQ(converted.out, c.as_utf8 + "\n");
    }
}

// The PNG has the BMP's pixels; a few texts show the file is read as written.
class QrDecodePng : public QrDecode {};

TEST_P(QrDecodePng, ZbarReadsThePng) {
    if (std::string(LORVEX_ZBARIMG).empty()) GTEST_SKIP() << "zbarimg not installed";
    const DecodeCase& c = GetParam();
    const auto code = QrCode::Encode(c.text, c.encoding);
    ASSERT_TRUE(code);
    const auto png = sandbox / "label.png";
    ASSERT_TRUE(platform::AtomicWriteFile(png, RenderQrPng(*code)));
    const auto binary = Decode(png, true);
    ASSERT_EQ(binary.exit_code, 0) << binary.err;
    EXPECT_TRUE(binary.out == c.text);
}

std::string CaseName(const ::testing::TestParamInfo<DecodeCase>& p) {
    return p.param.name;
}

INSTANTIATE_TEST_SUITE_P(Corpus, QrDecode, ::testing::ValuesIn(Corpus()), CaseName);
INSTANTIATE_TEST_SUITE_P(Corpus, QrDecodePng,
                         ::testing::Values(DecodeCase("p2p_id", "ABCD-123456-EFGHI"),
                                           DecodeCase("utf8", "设备 P2P 二维码"),
                                           DecodeCase("version40", std::string(2331, 'z'))),
                         CaseName);

}  // namespace
}  // namespace qr
