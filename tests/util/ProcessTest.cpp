/*
 * Exercises StartProcess and FindSystemTool with small shell commands. Results are checked through
 * exit codes, captured output and files written into a sandbox.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "common/platform/Process.h"
#include "tests/support/Sandbox.h"

namespace {

using platform::ProcessOptions;
using platform::StartProcess;

// Options for the tests that need the program's end, since without waiting no exit code is
// available.
ProcessOptions Wait() {
    ProcessOptions options;
    options.wait = true;
    return options;
}

// A program killed by a signal reports 128 plus its number, as shells do: TERM is 15, which gives
// 143. The second call also passes a bare name.
TEST(ProcessTest, ReportsTheExitCode) {
    const auto result = StartProcess({"/bin/sh", "-c", "exit 3"}, Wait());
    EXPECT_TRUE(result.started);
    EXPECT_EQ(result.exit_code, 3);
    EXPECT_EQ(StartProcess({"sh", "-c", "kill -TERM $$"}, Wait()).exit_code, 128 + 15)
        << "found in PATH";
}

// The text travels as $1, after the "sh" that fills $0. The script quotes it, so only an extra
// shell in between could expand the substitutions or strip the quotes.
TEST(ProcessTest, ArgumentsArriveAsTheyAreWithoutAShell) {
    testsupport::Sandbox box;
    const auto out = box / "args";
    const std::string tricky = "http://10.0.0.5:80/$(touch x);`touch y` \"q\" 'a b'";
    const auto result = StartProcess(
        {"/bin/sh", "-c", "printf '%s' \"$1\" > \"$2\"", "sh", tricky, out.string()}, Wait());
    ASSERT_EQ(result.exit_code, 0);
    EXPECT_EQ(box.Read("args"), tricky);
    EXPECT_FALSE(std::filesystem::exists(box / "x"));
    EXPECT_FALSE(std::filesystem::exists(box / "y"));
}

// An empty argument list is refused in the same way as an unknown program.
TEST(ProcessTest, AProgramThatIsNotThereDoesNotStart) {
    const auto result = StartProcess({"lorvex-no-such-tool"}, Wait());
    EXPECT_FALSE(result.started);
    EXPECT_FALSE(result.error.empty());
    EXPECT_FALSE(StartProcess({}, Wait()).started);
}

// A descriptor opened without O_CLOEXEC survives exec by default, so StartProcess has to close it
// itself. The probe exits with 1 if that number is open in the shell.
TEST(ProcessTest, InheritsNoDescriptors) {
    testsupport::Sandbox box;
    const int fd = ::open(box.Write("open", "").c_str(), O_RDONLY);  // without O_CLOEXEC
    ASSERT_GE(fd, 3);
    const std::string probe = "[ -e /proc/self/fd/" + std::to_string(fd) + " ] && exit 1; exit 0";
    EXPECT_EQ(StartProcess({"/bin/sh", "-c", probe}, Wait()).exit_code, 0);
    ::close(fd);
}

// The exit code is -1 because the call returns before the end is known. The poll then allows up to
// 5 s for the file to appear.
TEST(ProcessTest, WithoutWaitingTheProgramRunsOn) {
    testsupport::Sandbox box;
    const auto done = box / "done";
    const auto result = StartProcess({"/bin/sh", "-c", "echo ok > \"$1\"", "sh", done.string()});
    EXPECT_TRUE(result.started);
    EXPECT_EQ(result.exit_code, -1);
    for (int i = 0; i < 500 && box.Read("done") != "ok\n"; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(box.Read("done"), "ok\n");
}

// Both streams end up in one text, in the order they were written.
TEST(ProcessTest, CapturesOutputAndErrors) {
    ProcessOptions options = Wait();
    options.capture_output = true;
    const auto result = StartProcess({"/bin/sh", "-c", "echo out; echo err >&2; exit 4"}, options);
    EXPECT_EQ(result.exit_code, 4);
    EXPECT_EQ(result.output, "out\nerr\n");
    EXPECT_FALSE(result.timed_out);
}

// KILL is 9, hence 137. The exec makes sleep replace the shell, so the killed process is the one
// holding the output pipe. Text written before the limit is kept.
TEST(ProcessTest, ACapturedProgramThatHangsIsKilledAtItsTimeLimit) {
    ProcessOptions options = Wait();
    options.capture_output = true;
    options.timeout_ms = 200;
    const auto result = StartProcess({"/bin/sh", "-c", "echo started; exec sleep 30"}, options);
    EXPECT_TRUE(result.timed_out);
    EXPECT_EQ(result.exit_code, 128 + 9);
    EXPECT_EQ(result.output, "started\n");
}

// A name with path parts is not resolved, even when such a file may exist.
TEST(ProcessTest, SystemToolsAreFoundInTheSystemFolders) {
    const std::string sh = platform::FindSystemTool("sh");
    EXPECT_FALSE(sh.empty());
    EXPECT_EQ(sh.front(), '/');
    EXPECT_TRUE(platform::FindSystemTool("lorvex-no-such-tool").empty());
    EXPECT_TRUE(platform::FindSystemTool("../bin/sh").empty());
}

}  // namespace
