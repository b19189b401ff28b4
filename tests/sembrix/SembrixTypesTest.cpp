/*
 * Checks the string class and the window messages that the player code builds on. The CString
 * tests fix the edge cases callers depend on: replacing in one pass, clamped positions, null text,
 * comparison without case and formatting of long results. The last test posts messages through a
 * window handle to a UI loop run by hand, so it can see that nothing is delivered until the loop
 * runs.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "common/platform/VirtualUiLoop.h"
#include "sembrix/SembrixTypes.h"

namespace {

TEST(CString, ReplaceIsOneLeftToRightPass) {
    struct Case {
        const char* text;
        const char* from;
        const char* to;
        const char* result;
        int count;
    };
    // In C++ source each backslash is written twice, so the first row is a, two backslashes, b. In
    // the second row the first two of three shrink to one and the third is copied, leaving two.
    // Inserted text is not searched again, or "aaa" would grow without end. An empty pattern
    // matches nothing.
    const std::array<Case, 6> cases = {{
        {"a\\\\b", "\\\\", "\\", "a\\b", 1},
        {"a\\\\\\b", "\\\\", "\\", "a\\\\b", 1},
        {"a\\\\\\\\b", "\\\\", "\\", "a\\\\b", 2},
        {"aaa", "a", "aa", "aaaaaa", 3},
        {"abc", "x", "y", "abc", 0},
        {"abc", "", "y", "abc", 0},
    }};
    for (const auto& c : cases) {
        CString s(c.text);
        EXPECT_EQ(s.Replace(c.from, c.to), c.count) << c.text;
        EXPECT_EQ(s.Str(), c.result) << c.text;
    }
}

TEST(CString, OutOfRangeArgumentsAreClamped) {
    const CString s("record");
    EXPECT_EQ(s.Left(-1).Str(), "");
    EXPECT_EQ(s.Left(99).Str(), "record");
    EXPECT_EQ(s.Right(3).Str(), "ord");
    EXPECT_EQ(s.Right(99).Str(), "record");
    EXPECT_EQ(s.Mid(4).Str(), "rd");
    EXPECT_EQ(s.Mid(99).Str(), "");
    EXPECT_EQ(s.Mid(2, 99).Str(), "cord");
    // A negative start is moved to 0 and the count is kept, so two characters come back.
    EXPECT_EQ(s.Mid(-3, 2).Str(), "re");
    // Index 6 is one past the last character of "record"; it gives NUL, as a negative index does.
    EXPECT_EQ(s.GetAt(6), '\0');
    EXPECT_EQ(s.GetAt(-1), '\0');
    // The search starts at index 1, so the r at 0 is skipped and the one at 4 is found.
    EXPECT_EQ(s.Find('r', 1), 4);
    EXPECT_EQ(s.Find("or", -5), 3);
    EXPECT_EQ(s.Find("x"), -1);
    EXPECT_EQ(s.Find(static_cast<const char*>(nullptr)), -1);
    EXPECT_EQ(s.ReverseFind('r'), 4);
    EXPECT_EQ(CString(static_cast<const char*>(nullptr)).GetLength(), 0);
}

TEST(CString, CaseAndComparison) {
    CString channel("Stream1 Main");
    EXPECT_EQ(channel.CompareNoCase("stream1 main"), 0);
    EXPECT_LT(channel.CompareNoCase("stream1 mainx"), 0);
    EXPECT_GT(channel.CompareNoCase("stream0"), 0);
    EXPECT_EQ(channel.MakeLower().Str(), "stream1 main");
    EXPECT_TRUE(channel == "stream1 main");
    EXPECT_TRUE(channel != CString("Stream1 Main"));
    EXPECT_EQ(("a" + CString("b") + 'c' + "d").Str(), "abcd");
}

TEST(CString, FormatTakesPatternsOnlyFromTheCaller) {
    CString media;
    media.Format("media=0/channel=%d&level=%d", 3, 1);
    EXPECT_EQ(media.Str(), "media=0/channel=3&level=1");
    CString longer;
    // 5000 characters must arrive uncut, so the result may not depend on a buffer of small fixed
    // size.
    longer.Format("%s", std::string(5000, 'x').c_str());
    EXPECT_EQ(longer.GetLength(), 5000);
}

TEST(PostTarget, LoopTargetDeliversOnTheLoopAndOwnsTheText) {
    platform::VirtualClock clock;
    platform::VirtualUiLoop loop(clock);
    std::vector<platform::WindowMessage> received;
    HWND window = nullptr;
    platform::LoopPostTarget target(
        loop, [&](const platform::WindowMessage& m) { received.push_back(m); });
    // Messages are posted through the handle, as code that knows only an HWND would do it.
    window = &target;

    // True means the message was accepted for the loop, not that it has been handled.
    EXPECT_TRUE(platform::PostTo(window, 0x0BFE, 7, 0, "ALARM DATE 2024"));
    EXPECT_TRUE(platform::PostTo(window, 0x0C00, 3, 0));
    EXPECT_TRUE(received.empty()) << "delivery waits for the loop";
    loop.RunUntilIdle();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].message, 0x0BFEu);
    EXPECT_EQ(received[0].wParam, 7u);
    EXPECT_EQ(received[0].text, "ALARM DATE 2024");
    EXPECT_EQ(received[1].wParam, 3u);

    EXPECT_FALSE(platform::PostTo(nullptr, 0x0C00, 1, 0));
    // This target takes messages but no pictures, and says so by returning false.
    EXPECT_FALSE(target.Present(std::make_shared<platform::VideoPicture>()));
    loop.Close();
    EXPECT_FALSE(platform::PostTo(window, 0x0C00, 1, 0)) << "a closed loop drops the message";
}

}  // namespace
