/*
 * Builds the resume query and decodes its answer with byte shifts, so the big-endian wire order
 * holds whatever the host's own order is.
 */
#include "lorvex/upgrade/UpgradeProtocol.h"

namespace upgrade {

std::array<uint8_t, kQueryBytes> BuildResumeQuery(uint32_t file_length, uint32_t file_time) {
    std::array<uint8_t, kQueryBytes> out{};
    out[1] = kQueryCommand;
    // The length field counts the 8 bytes after the 4-byte header: file length, then file time.
    out[3] = 8;
    for (size_t i = 0; i < 4; ++i) {
        // The shifts run 24, 16, 8, 0, so 0x00012345 is written as 00 01 23 45.
        const unsigned shift = 24 - 8 * static_cast<unsigned>(i);
        out[4 + i] = static_cast<uint8_t>(file_length >> shift);
        out[8 + i] = static_cast<uint8_t>(file_time >> shift);
    }
    return out;
}

ResumeAnswer ParseResumeAnswer(std::span<const uint8_t> bytes) {
    std::array<uint8_t, kAnswerBytes> buffer{};
    for (size_t i = 0; i < buffer.size() && i < bytes.size(); ++i) buffer[i] = bytes[i];
    ResumeAnswer answer;
    answer.command = static_cast<uint16_t>(buffer[0] << 8 | buffer[1]);
    answer.length = static_cast<uint16_t>(buffer[2] << 8 | buffer[3]);
    answer.offset = static_cast<uint32_t>(buffer[4]) << 24 |
                    static_cast<uint32_t>(buffer[5]) << 16 | static_cast<uint32_t>(buffer[6]) << 8 |
                    buffer[7];
    return answer;
}

}  // namespace upgrade
