/*
 * Pins the conversions between UTF-8, GBK and ANSI, including what damaged or unrepresentable
 * input turns into: U+FFFD on the way to UTF-8, one question mark on the way to GBK.
 */
#include <gtest/gtest.h>

#include "common/platform/TextEncoding.h"

namespace {

TEST(TextEncodingTest, GbkRoundTrip) {
    const std::string utf8 = "简体中文 升级 (&U) ASCII 123";
    const std::string gbk = platform::Utf8ToGbk(utf8);
    EXPECT_NE(gbk, utf8);
    EXPECT_EQ(gbk.substr(0, 2), "\xBC\xF2") << "简 in GBK";
    EXPECT_EQ(platform::GbkToUtf8(gbk), utf8);
}

TEST(TextEncodingTest, DamagedGbkStillConverts) {
    // The literals are split because a hex escape would swallow the B as a further digit.
    EXPECT_EQ(platform::GbkToUtf8("A\xFF"
                                  "B"),
              "A\xEF\xBF\xBD"
              "B");
    EXPECT_EQ(platform::GbkToUtf8("\xBC"), "\xEF\xBF\xBD") << "a cut-off pair at the end";
    EXPECT_EQ(platform::GbkToUtf8(""), "");
}

TEST(TextEncodingTest, CharactersGbkLacksBecomeOneQuestionMarkEach) {
    EXPECT_EQ(platform::Utf8ToGbk("a\xF0\x9F\x98\x80"
                                  "b"),
              "a?b");
    // 0xC3 opens a two-byte sequence; b cannot continue it and so survives.
    EXPECT_EQ(platform::Utf8ToGbk("a\xC3"
                                  "b"),
              "a?b")
        << "malformed UTF-8";
}

TEST(TextEncodingTest, AnsiIsUtf8Here) {
    EXPECT_EQ(platform::AnsiToUtf8("Türkçe"), "Türkçe");
    EXPECT_EQ(platform::Utf8ToAnsi("中文"), "中文");
}

}  // namespace
