// The resume answer comes from whatever listens on the device's upgrade port.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "lorvex/upgrade/UpgradeProtocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    const upgrade::ResumeAnswer answer = upgrade::ParseResumeAnswer(bytes);
    const uint64_t length = size >= 12 ? (uint64_t{data[8]} << 24 | uint64_t{data[9]} << 16 |
                                          uint64_t{data[10]} << 8 | data[11])
                                       : 0;
    // Resume mode never starts past the end of the package, and only for command 17, length 4.
    if (answer.Resumes(length) &&
        (answer.offset > length || answer.command != 17 || answer.length != 4))
        std::abort();
    // The query round-trips its fields through the same big-endian reading.
    const auto query = upgrade::BuildResumeQuery(static_cast<uint32_t>(length), answer.offset);
    const upgrade::ResumeAnswer back = upgrade::ParseResumeAnswer(std::span(query).subspan(4));
    if (back.command != static_cast<uint16_t>(length >> 16) ||
        back.length != static_cast<uint16_t>(length & 0xFFFF) || back.offset != answer.offset)
        std::abort();
    return 0;
}
