/*
 * Turns JSON objects into lines of a log file. A caller opens the log once, builds each object,
 * puts the payload in with PutPayload and hands it to Write, which adds two times and appends the
 * line. UTF-8 validity decides whether a payload is stored as text or as base64, so its bytes can
 * be recovered either way. Until Open succeeds, Write and Flush do nothing.
 */
#include "tools/camsim/DatagramLog.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <nlohmann/json.hpp>

#include "common/platform/Base64.h"

namespace camsim {

namespace {

// Zero point of "mono_ms", taken from the steady clock so that gaps between lines stay right when
// the system clock is set.
const auto kProcessStart = std::chrono::steady_clock::now();

}  // namespace

bool IsValidUtf8(std::string_view bytes) {
    size_t i = 0;
    while (i < bytes.size()) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        size_t extra = 0;
        uint32_t code = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1;
            code = c & 0x1Fu;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            code = c & 0x0Fu;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            code = c & 0x07u;
        } else {
            return false;
        }
        // The last continuation byte would be at i + extra, so a sequence cut off by the end of
        // the payload fails here, before the loop reads past it.
        if (i + extra >= bytes.size()) return false;
        for (size_t j = 1; j <= extra; ++j) {
            const auto next = static_cast<unsigned char>(bytes[i + j]);
            if ((next & 0xC0) != 0x80) return false;
            // Each continuation byte adds six bits: C3 A9 starts as 3 and becomes 0xE9.
            code = (code << 6) | (next & 0x3Fu);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        static constexpr uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
        if (code < kMin[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

void PutPayload(nlohmann::json& line, std::string_view payload) {
    line["len"] = payload.size();
    if (IsValidUtf8(payload)) {
        line["payload"] = std::string(payload);
    } else {
        line["payload_base64"] = platform::Base64Encode(payload);
    }
}

std::string FormatUtcMillis(int64_t unix_ms) {
    // 1714564800123 splits into 1714564800 seconds for the calendar fields and 123 for the
    // fraction.
    const std::time_t seconds = static_cast<std::time_t>(unix_ms / 1000);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                  static_cast<int>(unix_ms % 1000));
    return text;
}

DatagramLog::~DatagramLog() {
    if (m_file != nullptr) std::fclose(m_file);
}

std::string DatagramLog::Open(const std::string& path) {
    m_file = std::fopen(path.c_str(), "w");
    if (m_file == nullptr)
        return "cannot write the datagram log " + path + ": " + std::strerror(errno);
    return {};
}

void DatagramLog::Write(nlohmann::json& line) {
    if (m_file == nullptr) return;
    using namespace std::chrono;
    const auto now = system_clock::now();
    line["time"] = FormatUtcMillis(duration_cast<milliseconds>(now.time_since_epoch()).count());
    line["mono_ms"] = duration_cast<milliseconds>(steady_clock::now() - kProcessStart).count();
    // With the replace handler, a bad byte in some other string of the line is substituted; the
    // default handler would throw.
    const std::string text = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    std::fwrite(text.data(), 1, text.size(), m_file);
    std::fputc('\n', m_file);
}

void DatagramLog::Flush() {
    if (m_file != nullptr) std::fflush(m_file);
}

}  // namespace camsim
