#pragma once
// The QR image as a 24-bit BMP: 6 pixels per module, a white border of 4 pixels, dark
// modules black, rows stored bottom-up and padded to 4 bytes.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "lorvex/qr/QrCode.h"

namespace qr {

constexpr int kPixelsPerModule = 6;
constexpr int kBorderPixels = 4;
constexpr size_t kBmpHeaderBytes = 54;

struct ImageGeometry {
    int width = 0;  // pixels; the height is the same
    int height = 0;
    int pitch = 0;  // bytes per stored BMP row
    size_t file_size = 0;
};

// The BMP geometry for a symbol of `symbol_size` modules per side.
ImageGeometry BmpGeometry(int symbol_size);

// The complete BMP file of `code`.
std::string RenderQrBmp(const QrCode& code);
// The same into `file`, replacing its contents; a caller that renders many images keeps
// one buffer.
void RenderQrBmp(const QrCode& code, std::string& file);

// Encodes `text` and writes its BMP to `path` (atomically): 0 on success, −1 on failure.
// Reports on standard output as the page builder always has: the geometry line on success,
// "qrencode error!" when the text cannot be encoded, "fopen <path> error!" when the file
// cannot be written.
int MakeQrBmp(std::string_view text, const std::filesystem::path& path,
              TextEncoding encoding = TextEncoding::kUtf8);

}  // namespace qr
