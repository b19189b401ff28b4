/*
 * Checks the format of debug log lines, the choice between two viewers and the length limits by
 * receiving the lines as a viewer would. Each test points LORVEX_LOG_DIR at a sandbox of its own,
 * where a FakeViewer may bind a datagram socket under one of the two viewer names. LogDebug then
 * runs on the test's thread, and the line is read back from that socket or from a LogCapture. The
 * remembered viewer outlives a single test, so the fixture resets it before and after each one.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "common/debuglog/DebugLog.h"
#include "tests/support/LogCapture.h"
#include "tests/support/Sandbox.h"

namespace {

// A viewer endpoint bound in the sandbox, as lorvex-logview makes it.
class FakeViewer {
public:
    // From the bind on, datagrams queue in the socket, so a test can log first and call Next()
    // afterwards on the same thread.
    FakeViewer(const std::string& dir, std::string_view name) {
        m_path = dir + "/" + std::string(name);
        m_fd = ::socket(AF_UNIX, SOCK_DGRAM, 0);
        sockaddr_un sa{};
        sa.sun_family = AF_UNIX;
        // The address was zeroed and the copy stops one byte short of the field, so the path stays
        // terminated.
        std::strncpy(sa.sun_path, m_path.c_str(), sizeof sa.sun_path - 1);
        EXPECT_EQ(::bind(m_fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
        // 200 ms is how long Next() waits before it reports that nothing came. Without this limit
        // the tests that expect silence would block forever.
        timeval tv{0, 200'000};
        setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    }
    ~FakeViewer() {
        ::close(m_fd);
        ::unlink(m_path.c_str());
    }
    // The next line received, or "" when none came.
    std::string Next() {
        // The buffer exceeds the longest line expected here, 65,535 characters and a NUL, because
        // recv cuts a larger datagram without an error.
        std::string buffer(70'000, '\0');
        const ssize_t n = ::recv(m_fd, buffer.data(), buffer.size(), 0);
        if (n <= 0) return {};
        buffer.resize(static_cast<size_t>(n));
        EXPECT_EQ(buffer.back(), '\0') << "a line travels with its terminating NUL";
        buffer.pop_back();
        return buffer;
    }

private:
    std::string m_path;
    int m_fd = -1;
};

class DebugLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("LORVEX_LOG_DIR", m_sandbox.Path().c_str(), 1);
        // The reset follows the change of directory, so a viewer found for an earlier test is not
        // used again.
        debuglog::ResetViewerCache();
    }
    void TearDown() override {
        ::unsetenv("LORVEX_LOG_DIR");
        debuglog::ResetViewerCache();
    }
    testsupport::Sandbox m_sandbox;
};

TEST_F(DebugLogTest, LineFormatEmbedsCallerFormat) {
    testsupport::LogCapture capture;
    LogDebug(LogSite{"src/Broadcaster.cpp", 42, kLogError}, "DEVID %s, CMD %s", "X1",
             "ethcfg -act list");
    ASSERT_EQ(capture.Lines().size(), 1u);
    EXPECT_EQ(capture.Lines()[0],
              "$$@@src/Broadcaster.cpp(42)$$@@256$$@@DEVID X1, CMD ethcfg -act list");
}

TEST_F(DebugLogTest, NoViewerDropsLineAndReturnsZero) {
    EXPECT_EQ(LogDebug(LogSite{"a.cpp", 1, kLogInfo}, "nobody listens"), 0);
}

TEST_F(DebugLogTest, PreferredViewerWinsOverFallback) {
    FakeViewer fallback(m_sandbox.Path(), debuglog::kFallbackViewer);
    FakeViewer preferred(m_sandbox.Path(), debuglog::kPreferredViewer);
    LogDebug(LogSite{"a.cpp", 7, kLogInfo}, "hello %d", 5);
    EXPECT_EQ(preferred.Next(), "$$@@a.cpp(7)$$@@4096$$@@hello 5");
    // The fallback was bound first and still gets nothing, so the name decides and not the order
    // of starting.
    EXPECT_EQ(fallback.Next(), "");
}

TEST_F(DebugLogTest, ViewerStartedLaterReceivesLines) {
    LogDebug(LogSite{"a.cpp", 1, kLogInfo}, "before");
    FakeViewer fallback(m_sandbox.Path(), debuglog::kFallbackViewer);
    // The call before found no viewer. This one must look again, so a failed search may not be
    // remembered for good.
    LogDebug(LogSite{"a.cpp", 2, kLogInfo}, "after");
    EXPECT_EQ(fallback.Next(), "$$@@a.cpp(2)$$@@4096$$@@after");
}

TEST_F(DebugLogTest, CutsLongLinesAtTheirLimits) {
    FakeViewer viewer(m_sandbox.Path(), debuglog::kPreferredViewer);
    const std::string big(70'000, 'x');
    LogDebug(LogSite{"a.cpp", 3, kLogInfo}, "%s", big.c_str());
    const std::string line = viewer.Next();
    // The 70,000 characters are cut to 65,535, prefix included; with the NUL the datagram has
    // 65,536 bytes.
    EXPECT_EQ(line.size(), 65'535u);

    // The line format (site and caller format) is cut at 1 023 characters before expansion.
    testsupport::LogCapture capture;
    const std::string long_format(2'000, 'f');
    LogDebug(LogSite{"a.cpp", 4, kLogInfo}, "%s", long_format.c_str());  // expands fine
    // A caller format that itself is too long (no placeholders, so no arguments).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-security"
    LogDebug(LogSite{"a.cpp", 5, kLogInfo}, long_format.c_str());
#pragma GCC diagnostic pop
    ASSERT_EQ(capture.Lines().size(), 2u);
    // The prefix has 24 characters, so this line has 2,024: text that comes in through an argument
    // is not bound by the format's limit. In the second line the limit of 1,023 includes the
    // prefix and leaves 999 of the 2,000 letters.
    EXPECT_EQ(capture.Lines()[0].size(), std::string("$$@@a.cpp(4)$$@@4096$$@@").size() + 2'000);
    EXPECT_EQ(capture.Lines()[1].size(), 1'023u);
}

}  // namespace
