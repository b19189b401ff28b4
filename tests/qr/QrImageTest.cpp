// The BMP and PNG images: header fields, pixels, and what MakeQrBmp reports.

#include <gtest/gtest.h>
#include <zlib.h>

#include <array>
#include <string>

#include "lorvex/qr/QrBmp.h"
#include "lorvex/qr/QrPng.h"
#include "tests/qr/QrTestSupport.h"
#include "tests/support/Sandbox.h"

namespace qr {
namespace {

// Reads a little-endian number of one to four bytes, starting from the highest byte. The bytes
// 0x42 0x4D ("BM") give (0x4D << 8) | 0x42 = 19778. The cast matters because a plain char may be
// signed, and a byte from 0x80 up would then set all the higher bits.
uint32_t Le(const std::string& b, size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(b[at + static_cast<size_t>(i)]);
    return v;
}

// PNG stores its numbers with the highest byte first, the reverse of BMP: 00 00 00 9E is 158.
uint32_t Be32(const std::string& b, size_t at) {
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
    return v;
}

TEST(QrBmp, HeaderOfTwentyLetters) {
    const auto code = QrCode::Encode("abcdefghijklmnopqrst");
    ASSERT_TRUE(code);
    ASSERT_EQ(code->Size(), 25);
    const std::string bmp = RenderQrBmp(*code);
    struct Field {
        size_t offset;
        int bytes;
        uint32_t value;
        const char* name;
    };
    // A row is 158 * 3 = 474 bytes, padded to 476 because BMP rows end on a multiple of four. With
    // 158 rows and 54 header bytes the file has 75,262 bytes.
    constexpr std::array<Field, 16> kFields{{
        {0, 2, 19778, "type BM"},
        {2, 4, 476 * 158 + 54, "file size"},
        {6, 2, 0, "reserved"},
        {8, 2, 0, "reserved"},
        {10, 4, 54, "pixel data offset"},
        {14, 4, 40, "header size"},
        {18, 4, 158, "width"},
        {22, 4, 158, "height"},
        {26, 2, 1, "planes"},
        {28, 2, 24, "bits per pixel"},
        {30, 4, 0, "compression"},
        {34, 4, 0, "image size"},
        {38, 4, 100, "horizontal resolution"},
        {42, 4, 100, "vertical resolution"},
        {46, 4, 0, "colours used"},
        {50, 4, 0, "important colours"},
    }};
    ASSERT_EQ(bmp.size(), 476u * 158 + 54);
    for (const Field& f : kFields) EXPECT_EQ(Le(bmp, f.offset, f.bytes), f.value) << f.name;
    const ImageGeometry g = BmpGeometry(25);
    EXPECT_EQ(g.width, 158);
    EXPECT_EQ(g.pitch, 476);
}

// Every pixel, read back bottom-up, has its module's colour; the border is white, row
// padding is zero. Version 40 shows the image is right past the old 40-module limit.
TEST(QrBmp, PixelsShowTheModulesUpright) {
    for (const std::string& text : {std::string("ABCD-123456-EFGHI"), std::string(2331, 'q')}) {
        const auto code = QrCode::Encode(text);
        ASSERT_TRUE(code);
        const std::string bmp = RenderQrBmp(*code);
        const ImageGeometry g = BmpGeometry(code->Size());
        // Must hold before the loops, which index the image from the geometry without further
        // bounds checks.
        ASSERT_EQ(bmp.size(), g.file_size);
        // Mismatches are counted and reported once; version 40 has more than a million pixels, and
        // a check on each could flood the log.
        int wrong = 0;
        for (int y = 0; y < g.height; ++y) {
            for (int x = 0; x < g.width; ++x) {
                const int mx = (x - kBorderPixels) / kPixelsPerModule;
                const int my = (y - kBorderPixels) / kPixelsPerModule;
                // Division truncates toward zero, so x = 1 gives (1 - 4) / 6 = 0, which looks like
                // the first module. The left and top borders are therefore tested on x and y, the
                // right and bottom ones on the module index.
                const bool border = x < kBorderPixels || y < kBorderPixels || mx >= code->Size() ||
                                    my >= code->Size();
                const int want = (!border && code->IsDark(mx, my)) ? 0 : 255;
                wrong += qrtest::BmpPixel(bmp, x, y) != want;
            }
            // This is where a file row starts; the padding follows its pixels. At a width of 134
            // the pixels take 402 bytes of a 404-byte row, leaving bytes 402 and 403 to check.
            const size_t row_end =
                kBmpHeaderBytes + static_cast<size_t>(y) * static_cast<size_t>(g.pitch);
            for (size_t pad = static_cast<size_t>(g.width) * 3; pad < static_cast<size_t>(g.pitch);
                 ++pad)
                wrong += bmp[row_end + pad] != '\0';
        }
        EXPECT_EQ(wrong, 0) << "version " << code->Version();
        // The top-left finder's corner is dark: in a bottom-up file it is in the last row.
        EXPECT_EQ(qrtest::BmpPixel(bmp, kBorderPixels, kBorderPixels), 0);
    }
    // The largest code: 177 * 6 + 8 = 1,070 pixels.
    EXPECT_EQ(BmpGeometry(177).width, 1070);
}

TEST(QrPng, HeaderAndChunks) {
    const auto code = QrCode::Encode("abcdefghijklmnopqrst");
    ASSERT_TRUE(code);
    const std::string png = RenderQrPng(*code);
    ASSERT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    // After the 8-byte signature each chunk has a 4-byte length and a 4-byte type, which puts the
    // type at 12 and the header's data at 16: width, height, bit depth, colour type.
    EXPECT_EQ(png.substr(12, 4), "IHDR");
    EXPECT_EQ(Be32(png, 16), 158u);
    EXPECT_EQ(Be32(png, 20), 158u);
    EXPECT_EQ(png[24], 1);  // bit depth
    EXPECT_EQ(png[25], 0);  // grey
    // The closing chunk has no data, so the file ends with its type and a 4-byte checksum.
    EXPECT_EQ(png.substr(png.size() - 8, 4), "IEND");
}

// The image data inflates to the rows of the BMP's pixels (1 = white, each row after filter
// byte 0) and is compressed: a few percent of those rows, not all of them.
TEST(QrPng, PixelsInflateToTheModulesAndAreCompressed) {
    for (const char* text : {"abcdefghijklmnopqrst", "VSTC123456ABCDE"}) {
        const auto code = QrCode::Encode(text);
        ASSERT_TRUE(code);
        const std::string png = RenderQrPng(*code);
        std::string idat;
        // Walks the chunks: length, type, data and checksum take 12 + length bytes. Image data may
        // be split over several chunks that form a single zlib stream, so the parts are joined
        // before inflating.
        for (size_t at = 8; at + 12 <= png.size();) {
            const uint32_t length = Be32(png, at);
            if (png.substr(at + 4, 4) == "IDAT") idat += png.substr(at + 8, length);
            at += 12 + length;
        }
        const int width = BmpGeometry(code->Size()).width;
        // One bit per pixel rounded up to whole bytes, plus the filter byte: a width of 158 gives
        // 20 + 1 = 21 bytes, and 3,318 for all rows.
        const size_t row_bytes = static_cast<size_t>(width + 7) / 8 + 1;
        std::string raw(row_bytes * static_cast<size_t>(width), '\0');
        uLongf raw_size = static_cast<uLongf>(raw.size());
        ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(raw.data()), &raw_size,
                             reinterpret_cast<const Bytef*>(idat.data()),
                             static_cast<uLong>(idat.size())),
                  Z_OK);
        // uncompress takes the buffer's capacity in raw_size and returns the bytes produced.
        // Equality rules out missing rows, which would otherwise be read as zeros.
        ASSERT_EQ(raw_size, raw.size());
        int wrong = 0;
        for (int y = 0; y < width; ++y) {
            const char* row = raw.data() + static_cast<size_t>(y) * row_bytes;
            if (row[0] != 0) ++wrong;
            for (int x = 0; x < width; ++x) {
                // The leftmost pixel is the highest bit: x = 10 is in row[2], shifted right by 5.
                const bool white = (static_cast<unsigned char>(row[1 + x / 8]) >> (7 - x % 8)) & 1;
                const bool border = x < kBorderPixels || y < kBorderPixels ||
                                    x >= width - kBorderPixels || y >= width - kBorderPixels;
                const bool dark = !border && code->IsDark((x - kBorderPixels) / kPixelsPerModule,
                                                          (y - kBorderPixels) / kPixelsPerModule);
                // A pixel must be exactly one of white and dark, so equal values mean an error in
                // either direction.
                if (white == dark) ++wrong;
            }
        }
        EXPECT_EQ(wrong, 0) << text;
        // The bound is a quarter of the raw rows. For a width of 158 the whole file, chunk
        // overhead included, may have at most 829 bytes.
        EXPECT_LT(png.size() * 4, raw.size()) << text << ": " << png.size() << " bytes";
    }
}

class MakeQrBmpTest : public ::testing::Test {
protected:
    testsupport::Sandbox sandbox;

    // Calls MakeQrBmp with standard output captured and returns what it printed. The capture ends
    // before the result is checked, so a failure message is not swallowed.
    std::string Run(std::string_view text, const std::filesystem::path& path, int expected_result) {
        ::testing::internal::CaptureStdout();
        const int result = MakeQrBmp(text, path);
        const std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(result, expected_result) << text;
        return out;
    }
};

TEST_F(MakeQrBmpTest, WritesTheImageAndReportsItsGeometry) {
    const auto path = sandbox / "tmp.bmp";
    EXPECT_EQ(Run("abcdefghijklmnopqrst", path, 0),
              "nSymbleSize:25 bmppitch:476 width:158 height:158\n");
    EXPECT_EQ(testsupport::ReadFile(path), RenderQrBmp(*QrCode::Encode("abcdefghijklmnopqrst")));
}

TEST_F(MakeQrBmpTest, TextThatCannotBeEncoded) {
    const auto path = sandbox / "tmp.bmp";
    EXPECT_EQ(Run("", path, -1), "qrencode error!\n");
    EXPECT_EQ(Run(std::string(3000, 'x'), path, -1), "qrencode error!\n");
    // Neither failure creates the file; encoding is settled before the path is opened.
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(MakeQrBmpTest, UnwritablePath) {
    const auto path = sandbox / "missing" / "tmp.bmp";
    // The geometry line is printed before the file is opened, so it appears even though the write
    // fails. "ABC" fits version 1: 21 * 6 + 8 = 134 pixels, and rows of 402 bytes padded to 404.
    EXPECT_EQ(Run("ABC", path, -1), "nSymbleSize:21 bmppitch:404 width:134 height:134\nfopen " +
                                        path.string() + " error!\n");
    // An empty path is refused earlier still, before the geometry is printed.
    EXPECT_EQ(Run("ABC", std::filesystem::path(), -1), "");
}

}  // namespace
}  // namespace qr
