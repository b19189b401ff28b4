/*
 * Checks how command line arguments become viewer options, or an error text that points to --help.
 * The arguments come without the program name. Sources are parsed in place and kept as views in
 * the order given, with cameras and recorders mixed. Limits that concern several arguments, such
 * as too many views for the grid, are tested next to errors in a single one.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/sembrix-view/ViewerOptions.h"

namespace {

using sembrixview::ParseOptions;

TEST(ViewerOptions, KeepsTheViewsInTheOrderGiven) {
    // Mixes both ways to give a value, "--camera X" and "--recorder=X", since either has to work.
    const auto parsed = ParseOptions({"--camera", "admin:pw@10.0.0.1", "--recorder=10.0.0.9/1",
                                      "--camera", "10.0.0.2/sub", "--grid", "9", "--no-remember",
                                      "--media-dir", "/tmp/m", "--settings=/tmp/s.json"});
    ASSERT_EQ(parsed.error, "");
    const auto& options = parsed.options;
    ASSERT_EQ(options.views.size(), 3u);
    EXPECT_EQ(options.views[0].address, "10.0.0.1");
    // The second view is the recorder. Sorting by kind would move it and fail here.
    EXPECT_TRUE(options.views[1].IsRecorder());
    EXPECT_EQ(options.views[2].channel, "sub");
    EXPECT_EQ(options.grid, 9);
    EXPECT_FALSE(options.remember);
    EXPECT_EQ(options.media_dir, "/tmp/m");
    EXPECT_EQ(options.settings, "/tmp/s.json");
}

TEST(ViewerOptions, RefusesBadCommandLinesWithAHint) {
    struct Case {
        std::vector<std::string> args;
        const char* reason;
    };
    // An option at the end of the line has no value to take, and an empty path counts as missing.
    // A grid of 1 with two cameras is refused, although each argument is fine alone.
    const std::vector<Case> cases = {
        {{"--camera"}, "needs a source"},
        {{"--camera", "10.0.0.1:99999"}, "port"},
        {{"--grid", "2"}, "1, 4 or 9"},
        {{"--grid"}, "1, 4 or 9"},
        {{"--media-dir", ""}, "needs a path"},
        {{"--frobnicate"}, "unknown option \"--frobnicate\""},
        {{"10.0.0.1"}, "unknown option"},
        {{"--grid", "1", "--camera", "10.0.0.1", "--camera", "10.0.0.2"}, "no room for 2 views"},
        {std::vector<std::string>(20, "--camera=10.0.0.1"), "at most 9 views"},
    };
    for (const Case& c : cases) {
        const auto parsed = ParseOptions(c.args);
        EXPECT_NE(parsed.error.find(c.reason), std::string::npos) << parsed.error;
        // The hint is expected in each of these errors, whatever the reason.
        EXPECT_NE(parsed.error.find("--help"), std::string::npos) << parsed.error;
    }
}

TEST(ViewerOptions, HelpNamesEveryOption) {
    EXPECT_TRUE(ParseOptions({"--help"}).options.help);
    EXPECT_TRUE(ParseOptions({"-h"}).options.help);
    const std::string help = sembrixview::HelpText();
    // A new option has to be added to this list by hand; the test does not find it by itself.
    for (const char* option : {"--camera", "--recorder", "--grid", "--media-dir", "--settings",
                               "--no-remember", "--version", "--help"})
        EXPECT_NE(help.find(option), std::string::npos) << option;
}

}  // namespace
