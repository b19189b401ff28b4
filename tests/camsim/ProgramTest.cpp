// The camsim program's exit status for its options, as scripts rely on it. Every case ends
// before a socket is opened.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/platform/Process.h"
#include "tests/support/Sandbox.h"

namespace {

// Runs the real program and waits for it, since the exit status exists once it has ended. The
// arguments are taken by value, so putting the program's path in front leaves the caller's list
// alone.
platform::ProcessResult RunCamsim(std::vector<std::string> args) {
    args.insert(args.begin(), CAMSIM_PROGRAM);
    platform::ProcessOptions options;
    options.wait = true;
    options.capture_output = true;
    // Bounds the wait: should the program accept bad options and keep running, the test reports a
    // timeout instead of hanging.
    options.timeout_ms = 20'000;
    return platform::StartProcess(args, options);
}

TEST(CamsimProgram, BadOptionsExitTwoAndSayWhatIsWrong) {
    testsupport::Sandbox box;
    const std::string not_json = box.Write("a.json", "{devices").string();
    const std::string bad_key = box.Write("b.json", R"({"devices":[{"colour":"red"}]})").string();
    struct Case {
        std::vector<std::string> args;
        std::string says;  // a part of the message
    };
    // Covers missing, malformed and out-of-range values. NaN deserves its own case because its
    // ordered comparisons are all false, so a check for "below 0 or above 1" would let it through.
    const std::vector<Case> cases = {
        {{"--bogus"}, "--bogus"},
        {{"--count"}, "--count"},
        {{"--count", "0"}, "--count"},
        {{"--count", "x"}, "--count"},
        {{"--count", "1", "--port", "70000"}, "--port"},
        {{"--count", "1", "--silent", "loud"}, "--silent"},
        {{"--count", "1", "--drop", "2"}, "--drop"},
        {{"--count", "1", "--drop", "nan"}, "--drop"},
        {{"--count", "1", "--p2p", "inf"}, "--p2p"},
        {{"--count", "1", "--bind", "1.2.3", "--check"}, "--bind"},
        {{"--fleet", (box / "missing.json").string()}, "missing.json"},
        {{"--fleet", not_json}, "not JSON"},
        {{"--fleet", bad_key}, "colour"},
        {{}, "no devices"},
        {{"ctl"}, "socket"},
        {{"--count", "1", "stray"}, "stray"},
    };
    for (const auto& c : cases) {
        std::string shown;
        for (const auto& a : c.args) shown += a + " ";
        const auto result = RunCamsim(c.args);
        // Without a started process the exit status and output below would mean nothing.
        ASSERT_TRUE(result.started) << result.error;
        EXPECT_FALSE(result.timed_out) << shown;
        EXPECT_EQ(result.exit_code, 2) << shown << "\n" << result.output;
        EXPECT_NE(result.output.find(c.says), std::string::npos) << shown << "\n" << result.output;
    }
}

TEST(CamsimProgram, HelpAndCheckExitZero) {
    const auto help = RunCamsim({"--help"});
    EXPECT_EQ(help.exit_code, 0) << help.output;
    EXPECT_NE(help.output.find("--fleet"), std::string::npos);
    // IDs are the prefix and a six-digit number counted from 1, so finding CHK000002 shows that
    // the second camera was built and listed.
    const auto check = RunCamsim({"--count", "2", "--check", "--id-prefix", "CHK"});
    EXPECT_EQ(check.exit_code, 0) << check.output;
    EXPECT_NE(check.output.find("CHK000002"), std::string::npos) << check.output;
}

}  // namespace
