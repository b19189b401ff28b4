/*
 * Tests two helpers: FileExists against entries of many kinds in a sandbox, and FlushArpCache
 * against a real neighbour table. The second test needs a private network namespace and skips
 * itself elsewhere.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

#include "lorvex/util/SystemUtil.h"
#include "tests/support/Sandbox.h"

namespace {

// Links count as what they point to, so a link to a file exists and a dangling one does not. A
// path that runs through a regular file, an empty path and a null pointer all give false.
TEST(FileExistsTest, OnlyEntriesThatAreNotFolders) {
    testsupport::Sandbox box;
    const auto file = box.Write("firmware.tgz", "x");
    const auto empty = box.Write("empty.tgz", "");
    std::filesystem::create_directory(box / "folder.tgz");
    std::filesystem::create_symlink(file, box / "link.tgz");
    std::filesystem::create_symlink(box / "gone.tgz", box / "dangling.tgz");
    struct Case {
        std::string path;
        bool expected;
    };
    const std::array cases = {
        Case{file.string(), true},
        Case{empty.string(), true},
        Case{(box / "folder.tgz").string(), false},
        Case{(box / "missing.tgz").string(), false},
        Case{(box / "link.tgz").string(), true},
        Case{(box / "dangling.tgz").string(), false},
        Case{(box / "firmware.tgz" / "x").string(), false},
        Case{"", false},
    };
    for (const auto& c : cases) {
        // Both overloads have to agree on every case.
        EXPECT_EQ(util::FileExists(c.path.c_str()), c.expected) << c.path;
        EXPECT_EQ(util::FileExists(std::filesystem::path(c.path)), c.expected) << c.path;
    }
    EXPECT_FALSE(util::FileExists(static_cast<const char*>(nullptr)));
}

// Returns what the command prints on standard output, or an empty text if it cannot be started.
// Lines longer than the buffer arrive in pieces and are joined again.
std::string Output(const char* command) {
    std::string out;
    if (FILE* pipe = ::popen(command, "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
        ::pclose(pipe);
    }
    return out;
}

// Changes the neighbour table, so it runs only inside the private namespace of scripts/netns,
// on an interface of its own.
TEST(FlushArpCacheTest, EmptiesTheNeighbourTable) {
    const char* in_netns = ::getenv("LORVEX_IN_NETNS");
    if (in_netns == nullptr || std::string(in_netns) != "1")
        GTEST_SKIP() << "only inside scripts/netns";
    // The commands are chained with &&, so one failing step, for instance for lack of rights,
    // skips the test instead of failing it. The entry is added by hand, as no real neighbour
    // answers there.
    if (std::system("ip tuntap add dev lvxarp0 mode tap 2>/dev/null && ip link set lvxarp0 up && "
                    "ip addr add 10.77.0.1/24 dev lvxarp0 && "
                    "ip neigh add 10.77.0.2 lladdr 02:00:00:00:00:02 dev lvxarp0 nud stale") != 0)
        GTEST_SKIP() << "cannot make a test interface here";
    // Proves that the entry is present before the flush; without this the last check could pass on
    // a table that was empty all along.
    ASSERT_NE(Output("ip -4 neigh show dev lvxarp0").find("10.77.0.2"), std::string::npos);

    EXPECT_EQ(util::FlushArpCache(), 1);

    EXPECT_EQ(Output("ip -4 neigh show dev lvxarp0").find("10.77.0.2"), std::string::npos);
    std::system("ip link del lvxarp0");
}

}  // namespace
