#pragma once
// The main window's position and state as the 44-byte placement record the application
// profile keeps: length, flags, show state, minimised and maximised positions and the
// normal rectangle, each a 32-bit little-endian number.

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace settings {

struct WindowPlacement {
    static constexpr size_t kSize = 44;
    // Show states.
    static constexpr uint32_t kShowNormal = 1;
    static constexpr uint32_t kShowMinimized = 2;
    static constexpr uint32_t kShowMaximized = 3;

    uint32_t flags = 0;
    uint32_t show_cmd = kShowNormal;
    int32_t min_x = -1, min_y = -1;
    int32_t max_x = -1, max_y = -1;
    int32_t left = 0, top = 0, right = 0, bottom = 0;

    // The record, its length field set to 44.
    std::array<uint8_t, kSize> ToBytes() const;
    // Only a block of exactly 44 bytes is a placement.
    static std::optional<WindowPlacement> FromBytes(std::span<const uint8_t> bytes);

    friend bool operator==(const WindowPlacement&, const WindowPlacement&) = default;
};

}  // namespace settings
