#include "common/platform/Ipv4.h"

#include <charconv>

namespace platform {

std::optional<uint32_t> ParseIpv4(std::string_view text) {
    uint32_t result = 0;
    const char* p = text.data();
    const char* end = text.data() + text.size();
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (p == end || *p != '.') return std::nullopt;
            ++p;
        }
        // Each part must start with a digit, which refuses blanks, signs and empty parts.
        if (p == end || *p < '0' || *p > '9') return std::nullopt;
        unsigned value = 0;
        auto [next, ec] = std::from_chars(p, end, value);
        // The length limit refuses "0001"; "010" passes and is decimal 10.
        if (ec != std::errc() || value > 255 || next - p > 3) return std::nullopt;
        p = next;
        result = (result << 8) | value;
    }
    // Trailing text fails the whole parse.
    if (p != end) return std::nullopt;
    return result;
}

std::string FormatIpv4(uint32_t address) {
    return std::to_string(address >> 24) + '.' + std::to_string((address >> 16) & 0xFF) + '.' +
           std::to_string((address >> 8) & 0xFF) + '.' + std::to_string(address & 0xFF);
}

std::string FormatEndpoint(const Ipv4Endpoint& endpoint) {
    return FormatIpv4(endpoint.address) + ':' + std::to_string(endpoint.port);
}

}  // namespace platform
