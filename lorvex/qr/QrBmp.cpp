#include "lorvex/qr/QrBmp.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>

#include "common/debuglog/DebugLog.h"
#include "common/platform/FileIo.h"

namespace qr {

namespace {

// Little-endian, as BMP fields are, and in place: `out` must already reach past `at` + 1, since
// nothing here grows it. 54190 is stored as AE D3.
void Put16(std::string& out, size_t at, uint32_t v) {
    out[at] = static_cast<char>(v & 0xFF);
    out[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}

void Put32(std::string& out, size_t at, uint32_t v) {
    Put16(out, at, v & 0xFFFF);
    Put16(out, at + 2, v >> 16);
}

}  // namespace

ImageGeometry BmpGeometry(int symbol_size) {
    ImageGeometry g;
    g.width = symbol_size * kPixelsPerModule + 2 * kBorderPixels;
    g.height = g.width;
    // Rounds the row's bits up to whole 32-bit units, then counts bytes. A 21-module symbol is 134
    // pixels wide, 402 bytes of colour, so the pitch is 404 and the file 54190 bytes.
    g.pitch = (g.width * 24 + 31) / 32 * 4;
    g.file_size = static_cast<size_t>(g.pitch) * static_cast<size_t>(g.height) + kBmpHeaderBytes;
    return g;
}

void RenderQrBmp(const QrCode& code, std::string& file) {
    const int n = code.Size();
    const ImageGeometry g = BmpGeometry(n);
    // Every byte is written below, so a reused buffer keeps its pages (no fresh zeroed
    // mapping per image).
    file.resize(g.file_size);
    std::memset(file.data(), 0, kBmpHeaderBytes);

    // File header, then the 40-byte information header.
    file[0] = 'B';
    file[1] = 'M';
    Put32(file, 2, static_cast<uint32_t>(g.file_size));
    Put32(file, 10, static_cast<uint32_t>(kBmpHeaderBytes));
    Put32(file, 14, 40);
    Put32(file, 18, static_cast<uint32_t>(g.width));
    Put32(file, 22, static_cast<uint32_t>(g.height));  // positive: bottom-up rows
    Put16(file, 26, 1);
    Put16(file, 28, 24);
    Put32(file, 38, 100);
    Put32(file, 42, 100);

    const auto pitch = static_cast<size_t>(g.pitch);
    const auto visible = static_cast<size_t>(g.width) * 3;
    char* pixels = file.data() + kBmpHeaderBytes;
    // Stored row k is picture row height − 1 − k, so the picture stands upright.
    auto row = [&](int picture_row) {
        return pixels + static_cast<size_t>(g.height - 1 - picture_row) * pitch;
    };
    constexpr auto kBorderBytes = static_cast<size_t>(kBorderPixels) * 3;
    constexpr auto kModuleBytes = static_cast<size_t>(kPixelsPerModule) * 3;
    char* const white = row(0);
    std::memset(white, 0xFF, visible);
    std::memset(white + visible, 0, pitch - visible);
    for (int r = 1; r < kBorderPixels; ++r) std::memcpy(row(r), white, pitch);
    for (int r = 0; r < kBorderPixels; ++r) std::memcpy(row(g.height - 1 - r), white, pitch);
    for (int y = 0; y < n; ++y) {
        // One fill per run of equal modules; the row's other pixel rows are copies.
        char* const first = row(kBorderPixels + y * kPixelsPerModule);
        std::memcpy(first, white, pitch);
        // Runs of dark modules found a word at a time: the first set bit starts one, the
        // first clear bit after it ends it.
        const std::span<const uint64_t> bits = code.Row(y);
        for (int x = 0; x < n;) {
            const auto word = static_cast<size_t>(x >> 6);
            const uint64_t dark = bits[word] >> (x & 63);
            if (dark == 0) {
                x = 64 * (static_cast<int>(word) + 1);
                continue;
            }
            x += std::countr_zero(dark);
            int end = x;
            for (;;) {
                const auto w = static_cast<size_t>(end >> 6);
                const uint64_t light = ~bits[w] >> (end & 63);
                const int left_in_word = 64 - (end & 63);
                const int run = light == 0 ? left_in_word : std::countr_zero(light);
                end += std::min(run, left_in_word);
                if (run < left_in_word || end >= n) break;
            }
            end = std::min(end, n);
            std::memset(first + kBorderBytes + static_cast<size_t>(x) * kModuleBytes, 0x00,
                        static_cast<size_t>(end - x) * kModuleBytes);
            x = end;
        }
        for (int k = 1; k < kPixelsPerModule; ++k)
            std::memcpy(row(kBorderPixels + y * kPixelsPerModule + k), first, pitch);
    }
}

std::string RenderQrBmp(const QrCode& code) {
    std::string file;
    RenderQrBmp(code, file);
    return file;
}

int MakeQrBmp(std::string_view text, const std::filesystem::path& path, TextEncoding encoding) {
    if (path.empty()) return -1;
    EncodeError error;
    const std::optional<QrCode> code = QrCode::Encode(text, encoding, &error);
    if (!code) {
        LORVEX_LOG(kLogError, "QR code not made: %s", error.message.c_str());
        std::fputs("qrencode error!\n", stdout);
        return -1;
    }
    const ImageGeometry g = BmpGeometry(code->Size());
    // Printed before the write, so a failed write reports this line and then the error.
    std::printf("nSymbleSize:%d bmppitch:%d width:%d height:%d\n", code->Size(), g.pitch, g.width,
                g.height);
    const auto written = platform::AtomicWriteFile(path, RenderQrBmp(*code), {.durable = false});
    if (!written) {
        LORVEX_LOG(kLogError, "QR image %s not written: %s", path.c_str(),
                   written.Message().c_str());
        std::printf("fopen %s error!\n", path.c_str());
        return -1;
    }
    return 0;
}

}  // namespace qr
