/*
 * Checks how values are cut out of reply text, how the encoder list is read, and how resolution
 * and level codes map to names and back. Output arguments start with a marker value, so the tests
 * can tell an output that was left alone from one that was written.
 */
#include <gtest/gtest.h>

#include <array>

#include "lorvex/command/ReplyParsing.h"

namespace command {
namespace {

// The value runs from the end of the key to the next terminator. Without a terminator, as in
// "b=22", nothing is found; an empty value counts as found.
TEST(GetValue, FindsFirstKeyAndTerminator) {
    struct Case {
        const char* text;
        const char* key;
        bool ok;
        const char* value;
    };
    const std::array cases = {
        Case{"a=1;b=22;", "b=", true, "22"},
        Case{"a=1;b=22;", "c=", false, "untouched"},
        Case{"b=22", "b=", false, "untouched"},
        Case{"a=;", "a=", true, ""},
        Case{"danale_id=XYZ;id=1;", "id=", true, "XYZ"},  // a key's tail matches inside another
        Case{"x=1;x=2;", "x=", true, "1"},
    };
    for (const auto& c : cases) {
        std::string out = "untouched";
        EXPECT_EQ(GetValue(c.text, c.key, ";", out), c.ok) << c.text << " " << c.key;
        EXPECT_EQ(out, c.value) << c.text << " " << c.key;
    }
}

// Leading blanks are skipped and reading stops at the first character that is no digit. Text
// without a number gives 0 and still succeeds, and 99999999999 is held at the largest 32-bit
// value.
TEST(GetIntValue, ReadsLikeAtoi) {
    struct Case {
        const char* text;
        bool ok;
        int value;
    };
    const std::array cases = {
        Case{"x=abc;", true, 0},
        Case{"x= 42;", true, 42},
        Case{"x=-7z;", true, -7},
        Case{"y=1;", false, 0},
        Case{"x=99999999999;", true, 2147483647},
    };
    for (const auto& c : cases) {
        int out = 123;
        EXPECT_EQ(GetIntValue(c.text, "x=", ";", out), c.ok) << c.text;
        EXPECT_EQ(out, c.value) << c.text;
    }
}

// A third record is ignored, so the 9 below goes nowhere.
TEST(ParseEncoderList, ReadsTheFirstTwoRecords) {
    discovery::DeviceInfo device;
    EXPECT_TRUE(ParseEncoderList(
        "[Success]id=0;enable=1;vencsize=5;#id=1;enable=1;vencsize=1;#id=2;vencsize=9;#", device));
    EXPECT_EQ(device.MainVencSize, 5);
    EXPECT_EQ(device.SubVencSize, 1);

    discovery::DeviceInfo none;
    EXPECT_FALSE(ParseEncoderList("[Success]id=0;vencsize=5;", none));
    EXPECT_EQ(none.MainVencSize, -1);

    discovery::DeviceInfo one;
    // The second record lacks its closing "#", so it is not accepted.
    EXPECT_FALSE(ParseEncoderList("[Success]id=0;vencsize=5;#id=1;vencsize=1;", one));
    EXPECT_EQ(one.MainVencSize, 5) << "the first record is read before the parse fails";
    EXPECT_EQ(one.SubVencSize, -1);

    discovery::DeviceInfo missing;
    // Both records are complete here; the parse fails because the success mark is missing.
    EXPECT_FALSE(ParseEncoderList("id=0;vencsize=5;#id=1;vencsize=1;#", missing));
}

// The lookup is case-sensitive: "1080p" is not found as "1080P" and gets 3 instead of 5.
TEST(Resolution, TableLookups) {
    EXPECT_EQ(ResolutionCode("1080P"), 5);
    EXPECT_EQ(ResolutionCode("1080p"), 3);
    EXPECT_EQ(ResolutionCode("5M"), 13);
    EXPECT_EQ(ResolutionName(14), "");
    EXPECT_EQ(ResolutionName(10), "180P");
    for (int code = 0; code <= 13; ++code)
        EXPECT_EQ(ResolutionCode(ResolutionName(code)), code) << code;
}

// Levels count in tens from 10. One that is not in the table, such as 35, gives index 0.
TEST(Level, IndexesAndValues) {
    EXPECT_EQ(LevelIndex(10), 0);
    EXPECT_EQ(LevelIndex(50), 4);
    EXPECT_EQ(LevelIndex(35), 0);
    EXPECT_EQ(LevelValue(LevelIndex(40)), 40);
}

}  // namespace
}  // namespace command
