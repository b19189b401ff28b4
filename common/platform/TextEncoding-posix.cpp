/*
 * Converts between GBK and UTF-8 through one shared iconv loop, and validates single UTF-8
 * sequences by hand. The two GBK functions differ only in direction, replacement text and how far
 * they skip after a bad sequence. The ANSI pair just copies. No state outlives a call, since each
 * conversion opens its own iconv descriptor.
 */
#include <errno.h>
#include <iconv.h>

#include "common/platform/TextEncoding.h"

namespace platform {

namespace {

// Converts with iconv; for each sequence that cannot be converted, `replacement` is written
// and the input moves on by one byte (by one whole character when the source is UTF-8).
std::string Convert(const char* to, const char* from, bool from_utf8, std::string_view input,
                    std::string_view replacement) {
    iconv_t cd = ::iconv_open(to, from);
    // Without a converter the input comes back unconverted, so callers cannot tell this from
    // success.
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(input);
    std::string out;
    out.reserve(input.size() * 3 / 2 + 8);
    char buffer[4096];
    char* in = const_cast<char*>(input.data());
    size_t in_left = input.size();
    while (true) {
        char* dst = buffer;
        size_t dst_left = sizeof buffer;
        // The null-input call flushes iconv's pending state; it is reached when the input is empty
        // or its last byte was just replaced.
        const size_t rc = in_left > 0 ? ::iconv(cd, &in, &in_left, &dst, &dst_left)
                                      : ::iconv(cd, nullptr, nullptr, &dst, &dst_left);
        out.append(buffer, static_cast<size_t>(dst - buffer));
        if (rc != static_cast<size_t>(-1)) {
            if (in_left == 0) break;
            continue;
        }
        // A full buffer is no error: its bytes are already in `out` and `in` has advanced, so the
        // next round carries on.
        if (errno == E2BIG) continue;
        // EILSEQ, or EINVAL for a sequence cut off at the end.
        out.append(replacement);
        // Skipping at least one byte guarantees progress. In UTF-8, a cut-off E4 BD at the end
        // gives one replacement, not two.
        do {
            ++in;
            --in_left;
        } while (from_utf8 && in_left > 0 && (static_cast<unsigned char>(*in) & 0xC0) == 0x80);
        ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    ::iconv_close(cd);
    return out;
}

}  // namespace

std::string GbkToUtf8(std::string_view gbk) {
    return Convert("UTF-8", "GBK", false, gbk, "\xEF\xBF\xBD");
}

std::string Utf8ToGbk(std::string_view utf8) {
    return Convert("GBK", "UTF-8", true, utf8, "?");
}

std::string AnsiToUtf8(std::string_view ansi) {
    return std::string(ansi);
}

std::string Utf8ToAnsi(std::string_view utf8) {
    return std::string(utf8);
}

// `text` must not be empty, as its first byte is read unchecked. `cp` may already be overwritten
// when 0 is returned.
size_t DecodeUtf8(std::string_view text, uint32_t& cp) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char c = byte(0);
    if (c < 0x80) {
        cp = c;
        return 1;
    }
    size_t len = 0;
    uint32_t min = 0;
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2, min = 0x80, cp = c & 0x1Fu;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3, min = 0x800, cp = c & 0x0Fu;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4, min = 0x10000, cp = c & 0x07u;
    } else {
        return 0;
    }
    if (text.size() < len) return 0;
    for (size_t k = 1; k < len; ++k) {
        if ((byte(k) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (byte(k) & 0x3Fu);
    }
    // E0 80 80 decodes to 0, below the three-byte minimum 0x800, and ED A0 80 to the surrogate
    // 0xD800; both give 0.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
}

}  // namespace platform
