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
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(input);
    std::string out;
    out.reserve(input.size() * 3 / 2 + 8);
    char buffer[4096];
    char* in = const_cast<char*>(input.data());
    size_t in_left = input.size();
    while (true) {
        char* dst = buffer;
        size_t dst_left = sizeof buffer;
        const size_t rc = in_left > 0 ? ::iconv(cd, &in, &in_left, &dst, &dst_left)
                                      : ::iconv(cd, nullptr, nullptr, &dst, &dst_left);
        out.append(buffer, static_cast<size_t>(dst - buffer));
        if (rc != static_cast<size_t>(-1)) {
            if (in_left == 0) break;
            continue;
        }
        if (errno == E2BIG) continue;
        // EILSEQ, or EINVAL for a sequence cut off at the end.
        out.append(replacement);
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

}  // namespace platform
