/*
 * Converts a window placement to and from a fixed record of eleven 32-bit numbers. ToBytes and
 * FromBytes rely on the same field order, so a change to one needs the same change in the other.
 */
#include "lorvex/settings/WindowPlacement.h"

namespace settings {

namespace {

void Put(std::array<uint8_t, WindowPlacement::kSize>& out, size_t offset, uint32_t value) {
    // Shifting fixes the byte order whatever the machine's own: 44 is stored as 2C 00 00 00.
    for (size_t i = 0; i < 4; ++i) out[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t Get(std::span<const uint8_t> in, size_t offset) {
    uint32_t value = 0;
    // The byte is widened before the shift, since as an int 0x80 or more would reach the sign bit
    // when shifted by 24.
    for (size_t i = 0; i < 4; ++i) value |= static_cast<uint32_t>(in[offset + i]) << (8 * i);
    return value;
}

}  // namespace

std::array<uint8_t, WindowPlacement::kSize> WindowPlacement::ToBytes() const {
    std::array<uint8_t, kSize> out{};
    const uint32_t fields[] = {static_cast<uint32_t>(kSize),
                               flags,
                               show_cmd,
                               static_cast<uint32_t>(min_x),
                               static_cast<uint32_t>(min_y),
                               static_cast<uint32_t>(max_x),
                               static_cast<uint32_t>(max_y),
                               static_cast<uint32_t>(left),
                               static_cast<uint32_t>(top),
                               static_cast<uint32_t>(right),
                               static_cast<uint32_t>(bottom)};
    for (size_t i = 0; i < std::size(fields); ++i) Put(out, 4 * i, fields[i]);
    return out;
}

std::optional<WindowPlacement> WindowPlacement::FromBytes(std::span<const uint8_t> bytes) {
    // This test also keeps every Get below within the block: the last one reads bytes 40 to 43.
    if (bytes.size() != kSize) return std::nullopt;
    WindowPlacement p;
    p.flags = Get(bytes, 4);
    p.show_cmd = Get(bytes, 8);
    // Coordinates may be negative: -1 is stored as FF FF FF FF, and the cast restores it.
    p.min_x = static_cast<int32_t>(Get(bytes, 12));
    p.min_y = static_cast<int32_t>(Get(bytes, 16));
    p.max_x = static_cast<int32_t>(Get(bytes, 20));
    p.max_y = static_cast<int32_t>(Get(bytes, 24));
    p.left = static_cast<int32_t>(Get(bytes, 28));
    p.top = static_cast<int32_t>(Get(bytes, 32));
    p.right = static_cast<int32_t>(Get(bytes, 36));
    p.bottom = static_cast<int32_t>(Get(bytes, 40));
    return p;
}

}  // namespace settings
