/*
 * Checks the byte layout of the resume query and the reading of the device's answer, including
 * when an answer permits resuming.
 */
#include <gtest/gtest.h>

#include <array>

#include "lorvex/upgrade/UpgradeProtocol.h"

namespace upgrade {
namespace {

// The header holds 16 and 8 as two-byte numbers, high byte first; the 8 matches the two four-byte
// values that follow.
TEST(UpgradeProtocolTest, QueryIsBigEndian) {
    const auto query = BuildResumeQuery(0x01020304, 0xA0B0C0D0);
    const std::array<uint8_t, 12> expected{0, 16, 0, 8, 1, 2, 3, 4, 0xA0, 0xB0, 0xC0, 0xD0};
    EXPECT_EQ(query, expected);
}

// Resuming takes the exact header and an offset no greater than the file length. Equality is
// allowed, as the rows with 0 and 0xFFFFFFFF show, while 8193 of 8192 is not. The offset is still
// read when the header is wrong.
TEST(UpgradeProtocolTest, AnswersThatResumeAndThatDoNot) {
    struct Case {
        std::array<uint8_t, 8> bytes;
        uint64_t file_length;
        bool resumes;
        uint32_t offset;
    };
    const Case cases[] = {
        {{0, 17, 0, 4, 0, 0, 0x10, 0}, 8192, true, 4096},
        {{0, 17, 0, 4, 0, 0, 0, 0}, 0, true, 0},            // an empty package
        {{0, 17, 0, 4, 0, 0, 0x20, 1}, 8192, false, 8193},  // past the end
        {{0, 17, 0, 8, 0, 0, 0x10, 0}, 8192, false, 4096},  // another length
        {{0, 16, 0, 4, 0, 0, 0x10, 0}, 8192, false, 4096},  // another command
        {{0, 0, 0, 0, 0, 0, 0, 0}, 8192, false, 0},         // silence leaves zeros
        {{0, 17, 0, 4, 0xFF, 0xFF, 0xFF, 0xFF}, 0xFFFFFFFF, true, 0xFFFFFFFF},
    };
    for (const auto& c : cases) {
        const ResumeAnswer answer = ParseResumeAnswer(c.bytes);
        EXPECT_EQ(answer.Resumes(c.file_length), c.resumes) << answer.offset;
        EXPECT_EQ(answer.offset, c.offset);
    }
    // A short answer reads as zeros beyond its end.
    const std::array<uint8_t, 3> short_answer{0, 17, 0};
    EXPECT_FALSE(ParseResumeAnswer(short_answer).Resumes(10));
}

}  // namespace
}  // namespace upgrade
