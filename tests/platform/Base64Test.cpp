/*
 * Checks Base64 against known pairs in both directions and checks that malformed texts are
 * refused.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/platform/Base64.h"

namespace {

TEST(Base64, KnownTextsRoundTrip) {
    struct Case {
        std::string bytes;
        const char* text;
    };
    // The explicit length 3 keeps the leading NUL, which would otherwise end the string.
    const Case cases[] = {
        {"", ""},        {"f", "Zg=="},        {"fo", "Zm8="},
        {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {std::string("\0\xff\x10", 3), "AP8Q"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::Base64Encode(c.bytes), c.text) << c.text;
        EXPECT_EQ(platform::Base64Decode(c.text), c.bytes) << c.text;
    }
    // 1000 is 3 * 333 + 1, so the encoding ends in two padding characters.
    const std::string long_input(1000, '\xAB');
    EXPECT_EQ(platform::Base64Decode(platform::Base64Encode(long_input)), long_input);
}

TEST(Base64, TextsNoEncoderMakesAreRefused) {
    for (const char* text :
         {"Z", "Zg", "Zm9", "Zm9v!", "Zm9v!A==", "Zm 9v", "Zg===", "Z===", "Zm=v", "Zm9vY"})
        EXPECT_FALSE(platform::Base64Decode(text)) << text;
}

}  // namespace
