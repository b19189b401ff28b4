/*
 * Turns typed ports and IPv4 addresses into numbers and refuses text that does not fit.
 * ParseDottedIpv4 only cuts its text into four fields and leaves the judging to ParseIpFields,
 * which takes each one through ParseOctet, so both ways of typing an address follow the same
 * rules. Ports have a parser of their own, which also trims blanks. No state is kept between
 * calls.
 */
#include "lorvex/operations/InputCheck.h"

namespace operations {
namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

std::optional<int> ParseOctet(std::string_view text) {
    if (text.empty() || text.size() > 3) return std::nullopt;
    int value = 0;
    for (const char c : text) {
        if (!IsDigit(c)) return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value > 255) return std::nullopt;
    return value;
}

}  // namespace

std::optional<int> ParsePort(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    // Five digits give at most 99999, so value cannot overflow before the range check; 00080 still
    // reads as 80.
    if (text.empty() || text.size() > 5) return std::nullopt;
    int value = 0;
    for (const char c : text) {
        if (!IsDigit(c)) return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value < 1 || value > 65535) return std::nullopt;
    return value;
}

uint32_t CheckPorts(std::string_view rtsp, std::string_view web) {
    if (!ParsePort(rtsp)) return kMsgRtspPortInvalid;
    if (!ParsePort(web)) return kMsgWebPortInvalid;
    return 0;
}

std::optional<uint32_t> ParseIpFields(const IpFields& fields) {
    uint32_t address = 0;
    for (const std::string& field : fields) {
        const std::optional<int> octet = ParseOctet(field);
        if (!octet) return std::nullopt;
        // The first field ends up in the highest byte: 10, 0, 1, 2 gives 0x0A000102.
        address = (address << 8) | static_cast<uint32_t>(*octet);
    }
    return address;
}

IpFields IpFieldsOf(uint32_t address) {
    IpFields fields;
    for (size_t i = 0; i < 4; ++i) fields[i] = std::to_string((address >> (24 - 8 * i)) & 0xFFu);
    return fields;
}

std::optional<uint32_t> ParseDottedIpv4(std::string_view text) {
    IpFields fields;
    for (size_t i = 0; i < 4; ++i) {
        // The last field takes all that is left, so 1.2.3.4.5 leaves 4.5 there and ParseOctet
        // refuses it at the dot.
        const size_t dot = i < 3 ? text.find('.') : text.size();
        if (dot == std::string_view::npos) return std::nullopt;
        fields[i] = std::string(text.substr(0, dot));
        text.remove_prefix(i < 3 ? dot + 1 : dot);
    }
    return ParseIpFields(fields);
}

}  // namespace operations
