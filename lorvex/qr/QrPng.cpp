/*
 * Renders a symbol as a 1-bit greyscale PNG with the same pixel size and border as the BMP. The
 * picture is first built as raw scanlines from top to bottom, then compressed as a whole and
 * wrapped in length-prefixed, checksummed chunks behind the PNG signature. Everything stays in
 * memory, and a compression failure surfaces as std::bad_alloc.
 */
#include "lorvex/qr/QrPng.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <new>
#include <string_view>

#include "lorvex/qr/QrBmp.h"

namespace qr {

namespace {

// Entry n is the CRC remainder of the single byte n, lowest bit first, so the checksum below
// advances a byte per lookup. Built at compile time.
constexpr std::array<uint32_t, 256> MakeCrcTable() {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[n] = c;
    }
    return t;
}

constexpr std::array<uint32_t, 256> kCrcTable = MakeCrcTable();

uint32_t Crc32(std::string_view bytes) {
    uint32_t c = 0xFFFFFFFFu;
    for (const char ch : bytes)
        c = kCrcTable[(c ^ static_cast<unsigned char>(ch)) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

void AppendBig32(std::string& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<char>((v >> shift) & 0xFF));
}

void AppendChunk(std::string& out, std::string_view type, std::string_view data) {
    AppendBig32(out, static_cast<uint32_t>(data.size()));
    // Marks where the type begins: the CRC covers type and data but not the length, while the
    // length counts the data alone.
    const size_t typed = out.size();
    out.append(type);
    out.append(data);
    AppendBig32(out, Crc32(std::string_view(out).substr(typed)));
}

// The window and the hash table sized to the image (a label is a few kilobytes): zlib's
// defaults allocate and touch a quarter of a megabyte, which costs more than compressing.
std::string Deflate(std::string_view raw) {
    // The smallest window that holds all of `raw`, up to deflate's limit of 15 bits. A 21-module
    // symbol gives 134 rows of 18 bytes, 2412 in all, so 12 bits (4096).
    int window_bits = 9;
    while (window_bits < 15 && (size_t{1} << window_bits) < raw.size()) ++window_bits;
    z_stream z{};
    if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, window_bits, 6, Z_DEFAULT_STRATEGY) !=
        Z_OK)
        throw std::bad_alloc();  // the only way it fails with these arguments
    // Asked after the initialisation because the bound depends on its settings. With that much
    // room, one call with Z_FINISH completes the stream.
    std::string out(deflateBound(&z, static_cast<uLong>(raw.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.data()));
    z.avail_in = static_cast<uInt>(raw.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int rc = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    if (rc != Z_STREAM_END) throw std::bad_alloc();  // deflateBound leaves room for all of it
    return out;
}

}  // namespace

std::string RenderQrPng(const QrCode& code) {
    const int n = code.Size();
    const ImageGeometry g = BmpGeometry(n);
    const auto row_bytes = static_cast<size_t>((g.width + 7) / 8);

    // Rows of 1-bit grey (1 = white), each after a filter byte of 0.
    std::string raw;
    raw.reserve((row_bytes + 1) * static_cast<size_t>(g.height));
    std::string line(row_bytes + 1, '\0');
    std::string white_line(row_bytes + 1, '\0');
    // The leftmost pixel is the highest bit, and byte 0 is the filter: x = 10 sets 0x20 in byte 2.
    auto set_white = [](std::string& l, int x) {
        l[1 + static_cast<size_t>(x / 8)] = static_cast<char>(
            static_cast<unsigned char>(l[1 + static_cast<size_t>(x / 8)]) | (0x80u >> (x % 8)));
    };
    for (int x = 0; x < g.width; ++x) set_white(white_line, x);
    for (int r = 0; r < kBorderPixels; ++r) raw += white_line;
    for (int y = 0; y < n; ++y) {
        std::fill(line.begin(), line.end(), '\0');
        for (int x = 0; x < g.width; ++x) {
            const int module_x = (x - kBorderPixels) / kPixelsPerModule;
            // The left border needs its own test: division truncates towards zero, so x = 0 to 3
            // would also come out as module 0.
            const bool in_symbol = x >= kBorderPixels && module_x < n;
            if (!in_symbol || !code.IsDark(module_x, y)) set_white(line, x);
        }
        for (int k = 0; k < kPixelsPerModule; ++k) raw += line;
    }
    for (int r = 0; r < kBorderPixels; ++r) raw += white_line;

    std::string png("\x89PNG\r\n\x1a\n", 8);
    std::string header;
    AppendBig32(header, static_cast<uint32_t>(g.width));
    AppendBig32(header, static_cast<uint32_t>(g.height));
    // The explicit length keeps the zero bytes, which would otherwise end the literal after its
    // first byte.
    header += std::string("\x01\x00\x00\x00\x00",
                          5);  // depth 1, grey, deflate, filter method 0, no interlace
    AppendChunk(png, "IHDR", header);
    AppendChunk(png, "IDAT", Deflate(raw));
    AppendChunk(png, "IEND", "");
    return png;
}

}  // namespace qr
