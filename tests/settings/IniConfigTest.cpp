/*
 * Checks reading and writing of INI settings files, mostly by comparing the bytes on disk before
 * and after. Reads fall back to the caller's default when a value or the file is missing or
 * unreadable. Writes go through a whole-file rewrite that either succeeds or leaves the old
 * content in place. The later tests provoke failures with file modes, special files and a file
 * size limit, and look for leftovers in the folder as well as at the result.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>

#include "lorvex/settings/IniConfig.h"
#include "tests/support/FileAccess.h"
#include "tests/support/LogCapture.h"
#include "tests/support/Sandbox.h"

namespace {

using settings::IniConfig;
using testsupport::ReadFile;

// Directory order is unspecified, so the names are sorted. Comparing the full list with one
// expected name also reveals a temporary file left behind.
std::vector<std::string> FileNames(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(IniConfigTest, MissingFileGivesDefaults) {
    testsupport::Sandbox box;
    const IniConfig ini(box / "Varnisk.ini");
    EXPECT_EQ(ini.GetInt("Varnisk", "m_nRefreshInterval", 0), 0);
    EXPECT_EQ(ini.GetInt("Varnisk", "m_bAutoRefresh", 5), 5);
    EXPECT_EQ(ini.GetString("setting", "usr", "admin"), "admin");
    EXPECT_EQ(ini.GetString("setting", "usr", "admin  "), "admin")
        << "trailing blanks of a default go";
    EXPECT_FALSE(ini.GetBinary("Settings", "CLorvexDlg"));
    EXPECT_FALSE(std::filesystem::exists(box / "Varnisk.ini")) << "reading creates nothing";
}

TEST(IniConfigTest, IntegersReadLikeTheProfileIntegerCall) {
    testsupport::Sandbox box;
    // The default applies to an empty or missing value. Text without digits is a value, so "abc"
    // reads as 0 and not as the default 9. Blanks around a number are ignored.
    const IniConfig ini(box.Write("a.ini", "[s]\nempty=\nneg=-4\nword=abc\nnum= 8 \n"));
    EXPECT_EQ(ini.GetInt("s", "empty", 9), 9) << "an empty value gives the default";
    EXPECT_EQ(ini.GetInt("s", "neg", 0), -4);
    EXPECT_EQ(ini.GetInt("s", "word", 9), 0);
    EXPECT_EQ(ini.GetInt("s", "num", 0), 8);
    EXPECT_EQ(ini.GetInt("s", "missing", 3), 3);
}

TEST(IniConfigTest, WritesTextThatOtherReadersUnderstand) {
    testsupport::Sandbox box;
    IniConfig ini(box / "Varnisk.ini");
    ASSERT_TRUE(ini.WriteInt("Varnisk", "m_nRefreshInterval", 7));
    ASSERT_TRUE(ini.WriteInt("Varnisk", "m_bAutoRefresh", -1));
    ASSERT_TRUE(ini.WriteString("setting", "usr", "admin"));
    // The order of writing is kept, and a blank line separates a new section from the one before.
    EXPECT_EQ(box.Read("Varnisk.ini"),
              "[Varnisk]\nm_nRefreshInterval=7\nm_bAutoRefresh=-1\n\n[setting]\nusr=admin\n");
}

TEST(IniConfigTest, KeepsTheLineEndingsOfAFileFromAnotherEditor) {
    testsupport::Sandbox box;
    // The comment line and the CRLF endings must survive a change to one key, so the expected text
    // differs from this one in a single digit.
    IniConfig ini(box.Write("Varnisk.ini", "; mine\r\n[Varnisk]\r\nm_bAutoRefresh=0\r\n"));
    ASSERT_TRUE(ini.WriteInt("Varnisk", "m_bAutoRefresh", 1));
    EXPECT_EQ(box.Read("Varnisk.ini"), "; mine\r\n[Varnisk]\r\nm_bAutoRefresh=1\r\n");
}

TEST(IniConfigTest, BinaryBlocksRoundTrip) {
    testsupport::Sandbox box;
    IniConfig ini(box / "Lorvex.ini");
    const std::vector<uint8_t> block = {0x2C, 0x00, 0xFF, 0x10, 0x7F};
    ASSERT_TRUE(ini.WriteBinary("Settings", "CLorvexDlg", block));
    // Each byte is stored as two upper-case hex digits without separators: 0x2C, 0x00 gives
    // "2C00", and five bytes give ten digits.
    EXPECT_EQ(ini.GetString("Settings", "CLorvexDlg"), "2C00FF107F");
    EXPECT_EQ(ini.GetBinary("Settings", "CLorvexDlg"), block);
    // "ABC" has an odd digit count and would end in half a byte, while "ZZ" has the right length
    // but is not hex. Both read as no value instead of a partial block.
    ASSERT_TRUE(ini.WriteString("Settings", "odd", "ABC"));
    ASSERT_TRUE(ini.WriteString("Settings", "bad", "ZZ"));
    EXPECT_FALSE(ini.GetBinary("Settings", "odd"));
    EXPECT_FALSE(ini.GetBinary("Settings", "bad"));
}

TEST(IniConfigTest, UpdateIsOneRewrite) {
    testsupport::Sandbox box;
    IniConfig ini(box / "Varnisk.ini");
    // The callback edits the document in memory, and its return value decides whether the result
    // is stored. Thirty keys therefore cost one rewrite, not thirty.
    ASSERT_TRUE(ini.Update([](platform::IniDocument& doc) {
        for (int k = 0; k < 30; ++k)
            doc.Set("Varnisk", "DEV_LIST_IDX_VISIBLE_" + std::to_string(k), "1");
        return true;
    }));
    EXPECT_EQ(ini.GetInt("Varnisk", "DEV_LIST_IDX_VISIBLE_29", 0), 1);
    // The key is changed in memory and then given up by returning false, so the value 1 from the
    // first update must still be read.
    EXPECT_FALSE(ini.Update([](platform::IniDocument& doc) {
        doc.Set("Varnisk", "DEV_LIST_IDX_VISIBLE_0", "0");
        return false;
    }));
    EXPECT_EQ(ini.GetInt("Varnisk", "DEV_LIST_IDX_VISIBLE_0", 9), 1)
        << "an abandoned edit writes nothing";
}

TEST(IniConfigTest, AWriteThatCannotStoreItsValueChangesNothing) {
    testsupport::Sandbox box;
    const std::string original = "[setting]\nusr=admin\n";
    IniConfig ini(box.Write("Lorvex.ini", original));
    // Written as it stands, the line break would end the value, and the rest would be read back as
    // a section and a key. The write is refused instead.
    EXPECT_FALSE(ini.WriteString("setting", "usr", "x\n[setting]\npwd=secret"));
    EXPECT_EQ(box.Read("Lorvex.ini"), original);
}

TEST(IniConfigTest, AnUnwritableLocationFailsQuietlyAndReadsDefaults) {
    testsupport::Sandbox box;
    box.Write("not-a-folder", "x");
    // The parent of this path is a regular file, so neither the settings file nor a folder for it
    // can be created.
    IniConfig ini(box / "not-a-folder" / "Varnisk.ini");
    EXPECT_FALSE(ini.WriteInt("Varnisk", "m_bAutoRefresh", 1));
    EXPECT_EQ(ini.GetInt("Varnisk", "m_bAutoRefresh", 0), 0);
}

TEST(IniConfigTest, AnUnreadableFileIsNeverOverwritten) {
    testsupport::Sandbox box;
    const std::string original = "[Varnisk]\nDEV_LIST_IDX_VISIBLE_3=1\n";
    const auto path = box.Write("Varnisk.ini", original);
    ::chmod(path.c_str(), 0);
    // 1: the file could be read after all; 2: defaults did not apply; 3: it was written.
    const int result = testsupport::RunWithFileModesEnforced([&] {
        if (std::ifstream(path).good()) return 1;
        IniConfig ini(path);
        // The file holds 1 for this key, so getting the default 0 shows that the content was not
        // read.
        if (ini.GetInt("Varnisk", "DEV_LIST_IDX_VISIBLE_3", 0) != 0) return 2;
        // A write keeps the other keys by starting from the current content. When that cannot be
        // read, writing would lose them, so it must fail.
        if (ini.WriteInt("Varnisk", "m_bAutoRefresh", 1)) return 3;
        return 0;
    });
    EXPECT_EQ(result, 0);
    ::chmod(path.c_str(), 0600);
    // The mode is restored first because this check has to read the file itself.
    EXPECT_EQ(ReadFile(path), original);
}

// A folder, a FIFO or a device where the settings file should be: defaults for the run,
// nothing waits on it, nothing replaces it, and one log line says so.
TEST(IniConfigTest, ANonRegularFileReadsAsDefaultsAndIsKept) {
    struct Case {
        const char* why;
        std::function<void(const std::filesystem::path&)> make;
        std::filesystem::file_type kind;  // what must still be there
    };
    const std::vector<Case> kCases = {
        {"folder", [](const auto& p) { std::filesystem::create_directory(p); },
         std::filesystem::file_type::directory},
        {"FIFO", [](const auto& p) { ::mkfifo(p.c_str(), 0600); },
         std::filesystem::file_type::fifo},
        {"link to a device", [](const auto& p) { std::filesystem::create_symlink("/dev/null", p); },
         std::filesystem::file_type::symlink},
    };
    for (const Case& c : kCases) {
        testsupport::Sandbox box;
        const auto path = box / "Varnisk.ini";
        c.make(path);
        testsupport::LogCapture log;
        // Opening a FIFO for reading blocks until a writer appears. The work runs on another
        // thread so that the test can give up after 5 s instead of hanging.
        auto run = std::async(std::launch::async, [&] {
            IniConfig ini(path);
            const int value = ini.GetInt("Varnisk", "m_nRefreshInterval", 7);
            // The second write is tried only when the first was refused. With the read above that
            // makes three accesses to the bad path, and still one log line is expected.
            const bool written = ini.WriteInt("Varnisk", "m_bAutoRefresh", 1) ||
                                 ini.WriteInt("Varnisk", "m_bAutoRefresh", 0);
            return std::pair(value, written);
        });
        if (run.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
            // Let the blocked open go before failing.
            const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
            ADD_FAILURE() << c.why << ": reading waits forever";
            // The thread uses path by reference, so it has to finish before this pass of the loop
            // ends.
            run.wait();
            ::close(fd);
            continue;
        }
        const auto [value, written] = run.get();
        EXPECT_EQ(value, 7) << c.why;
        EXPECT_FALSE(written) << c.why;
        // symlink_status does not follow links, so for the last case this checks the link itself
        // and not the device it points to.
        EXPECT_EQ(std::filesystem::symlink_status(path).type(), c.kind) << c.why;
        EXPECT_EQ(log.Count("cannot be read"), 1) << c.why;
        EXPECT_EQ(FileNames(box.Path()), std::vector<std::string>{"Varnisk.ini"}) << c.why;
    }
}

// A write that runs out of space half-way (a full disk, simulated by a file size limit in a
// child process) leaves the old file whole and no temporary file behind.
TEST(IniConfigTest, AnInterruptedWriteLeavesTheOldFileReadable) {
    testsupport::Sandbox box;
    const std::string original = "[Varnisk]\nm_nRefreshInterval=7\nm_bAutoRefresh=1\n";
    const auto path = box.Write("Varnisk.ini", original);

    // The file size limit applies to a whole process and its hard part cannot be raised again
    // without privilege, so it is set in a child.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        // The original file fits well within 4096 bytes, but the 64 KiB value does not, so writing
        // fails part-way. With SIGXFSZ ignored, the write returns an error instead of ending the
        // child.
        const rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        IniConfig ini(path);
        // The result travels to the parent as the exit status. The child leaves with _exit, which
        // runs no destructors, so its copy of the sandbox does not clean up the folder the parent
        // still needs.
        const bool written = ini.WriteString("Varnisk", "big", std::string(64 * 1024, 'x'));
        ::_exit(written ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // False if a signal ended the child, in which case there would be no exit status to read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the write must report its failure";

    EXPECT_EQ(ReadFile(path), original);
    // A new IniConfig reads from disk, so this shows that the old file can still be parsed, not
    // just that its bytes match.
    EXPECT_EQ(IniConfig(path).GetInt("Varnisk", "m_nRefreshInterval", 0), 7);
    EXPECT_EQ(FileNames(box.Path()), std::vector<std::string>{"Varnisk.ini"});
}

}  // namespace
