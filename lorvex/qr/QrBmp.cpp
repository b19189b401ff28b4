#include "lorvex/qr/QrBmp.h"

#include <cstdio>
#include <cstring>

#include "common/debuglog/DebugLog.h"
#include "common/platform/FileIo.h"

namespace qr {

namespace {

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
    g.pitch = (g.width * 24 + 31) / 32 * 4;
    g.file_size = static_cast<size_t>(g.pitch) * static_cast<size_t>(g.height) + kBmpHeaderBytes;
    return g;
}

std::string RenderQrBmp(const QrCode& code) {
    const int n = code.Size();
    const ImageGeometry g = BmpGeometry(n);
    std::string file(g.file_size, '\0');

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
    std::string white(pitch, '\0');
    std::memset(white.data(), 0xFF, visible);
    std::string line = white;
    char* pixels = file.data() + kBmpHeaderBytes;
    // Stored row k is picture row height − 1 − k, so the picture stands upright.
    auto store = [&](int picture_row, const std::string& bytes) {
        std::memcpy(pixels + static_cast<size_t>(g.height - 1 - picture_row) * pitch, bytes.data(),
                    pitch);
    };
    for (int r = 0; r < kBorderPixels; ++r) {
        store(r, white);
        store(g.height - 1 - r, white);
    }
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            const size_t at = static_cast<size_t>(kBorderPixels + x * kPixelsPerModule) * 3;
            std::memset(line.data() + at, code.IsDark(x, y) ? 0x00 : 0xFF, kPixelsPerModule * 3);
        }
        for (int k = 0; k < kPixelsPerModule; ++k)
            store(kBorderPixels + y * kPixelsPerModule + k, line);
    }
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
