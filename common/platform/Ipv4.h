#pragma once
// IPv4 addresses in host byte order and their dotted-decimal text.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Strict dotted decimal: four numbers 0..255, nothing else.
std::optional<uint32_t> ParseIpv4(std::string_view text);
std::string FormatIpv4(uint32_t address);

constexpr uint32_t kIpv4Any = 0;
constexpr uint32_t kIpv4Broadcast = 0xFFFFFFFFu;

struct Ipv4Endpoint {
    uint32_t address = 0;  // host byte order
    uint16_t port = 0;
    friend bool operator==(const Ipv4Endpoint&, const Ipv4Endpoint&) = default;
};

std::string FormatEndpoint(const Ipv4Endpoint& endpoint);

}  // namespace platform
