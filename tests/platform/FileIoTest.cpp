/*
 * Exercises reading and atomic replacement of files on a real file system, with a fresh sandbox
 * folder for each test. Reads are checked for the bytes or the exact reason of failure, on regular
 * files, links, folders, FIFOs and devices. Writes are checked for content, mode, link handling
 * and leftovers, the last by listing the folder afterwards. Two writers share one signature:
 * AtomicWriteFile and the variant that goes through a named temporary. Some tests fork writers
 * that are killed in mid-write, and use file locks to stand for a writer that is still alive.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "common/platform/FileIo.h"
#include "common/platform/internal/AtomicWrite.h"
#include "tests/support/FileAccess.h"
#include "tests/support/Sandbox.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// Directory order is unspecified, so the names are sorted to compare with a fixed list. Dot files
// are listed too, which is how a forgotten temporary shows up.
std::vector<std::string> FileNames(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

using Writer = FileResult (*)(const fs::path&, std::string_view, const WriteOptions&);

// The mask drops the file type and keeps the permission, set-id and sticky bits: 0100640 becomes
// 0640.
mode_t ModeOf(const fs::path& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

// Runs `read` and fails, instead of hanging, when it waits on the FIFO at `path`.
FileContent ReadWithoutWaiting(const fs::path& path, const std::function<FileContent()>& read) {
    // The read runs on its own thread so that this one can give up after five seconds.
    auto run = std::async(std::launch::async, read);
    if (run.wait_for(std::chrono::seconds(5)) == std::future_status::ready) return run.get();
    ADD_FAILURE() << "reading " << path << " waits";
    // Opening the write end releases a reader stuck in opening the FIFO, and O_NONBLOCK keeps this
    // open from waiting in turn. The thread has to finish before the return, because the future
    // from std::async waits for it in its destructor.
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
    run.wait();
    ::close(fd);
    return {};
}

// Runs with the default options, under which only a regular file is read. Links are followed and
// judged by what they point to: "link" reads like "file", while "zero" is refused as a device. A
// path that goes through a regular file, as "file/below" does, counts as missing.
TEST(FileIoTest, ReadGivesTheBytesOrTheReason) {
    testsupport::Sandbox box;
    // The length is given because the content has a NUL inside; without it the string would stop
    // after "a".
    box.Write("file", std::string("a\0b\r\n", 5));
    box.Write("empty", "");
    fs::create_directory(box / "folder");
    ::mkfifo((box / "fifo").c_str(), 0600);
    fs::create_symlink("/dev/zero", box / "zero");
    fs::create_symlink(box / "file", box / "link");
    struct Case {
        const char* name;
        FileStatus status;
        std::string bytes;
    };
    const std::vector<Case> kCases = {
        {"file", FileStatus::kOk, std::string("a\0b\r\n", 5)},
        {"empty", FileStatus::kOk, ""},
        {"link", FileStatus::kOk, std::string("a\0b\r\n", 5)},
        {"missing", FileStatus::kMissing, ""},
        {"file/below", FileStatus::kMissing, ""},
        {"folder", FileStatus::kNotRegular, ""},
        {"fifo", FileStatus::kNotRegular, ""},
        {"zero", FileStatus::kNotRegular, ""},
    };
    for (const Case& c : kCases) {
        const auto path = box / c.name;
        const FileContent got = ReadWithoutWaiting(path, [&] { return ReadFile(path); });
        EXPECT_EQ(got.status, c.status) << c.name << ": " << got.Message();
        EXPECT_EQ(got.bytes, c.bytes) << c.name;
    }
}

// The limit is inclusive: ten bytes pass with a limit of 10 and are too large with 9. With
// `regular_only` off, the devices get as far as the limit check instead of being refused for their
// kind.
TEST(FileIoTest, ReadStopsOneByteAfterTheLimit) {
    testsupport::Sandbox box;
    box.Write("ten", "0123456789");
    struct Case {
        fs::path path;
        size_t max_bytes;
        FileStatus status;
    };
    const std::vector<Case> kCases = {
        {box / "ten", 10, FileStatus::kOk},
        {box / "ten", 9, FileStatus::kTooLarge},
        {box / "ten", 0, FileStatus::kTooLarge},
        // An endless device: only a bounded read returns at all.
        {"/dev/zero", 5596, FileStatus::kTooLarge},
        {"/dev/null", 5596, FileStatus::kOk},
    };
    for (const Case& c : kCases) {
        const FileContent got = ReadFile(c.path, {.max_bytes = c.max_bytes, .regular_only = false});
        EXPECT_EQ(got.status, c.status) << c.path << " " << c.max_bytes;
        if (got) {
            EXPECT_EQ(got.bytes, c.path == box / "ten" ? "0123456789" : "") << c.path;
        }
    }
    // A folder is never read, even when other kinds of file are allowed.
    EXPECT_EQ(ReadFile(box.Path(), {.regular_only = false}).status, FileStatus::kNotRegular);
}

TEST(FileIoTest, AFileWithoutReadPermissionIsASystemError) {
    testsupport::Sandbox box;
    const auto path = box.Write("secret", "x");
    ::chmod(path.c_str(), 0);
    // Mode 0 does not keep root from reading, so the read goes through the helper. The lambda sums
    // up both checks, status and errno, as 0 for right and 1 for wrong.
    EXPECT_EQ(testsupport::RunWithFileModesEnforced([&] {
                  const FileContent got = ReadFile(path);
                  return got.status == FileStatus::kSystemError && got.error == EACCES ? 0 : 1;
              }),
              0);
}

TEST(FileIoTest, WriteReplacesTheFileAndKeepsItsMode) {
    for (const Writer write :
         {Writer{AtomicWriteFile}, internal::AtomicWriteThroughNamedTemporary}) {
        testsupport::Sandbox box;
        for (const mode_t mode : {0600u, 0640u, 0644u, 0755u, 0604u}) {
            const auto path = box.Write("f", "old");
            ::chmod(path.c_str(), mode);
            // The two rounds write different texts, so the second cannot pass on what the first
            // left in the file.
            for (const bool durable : {true, false}) {
                ASSERT_TRUE(write(path, durable ? "new" : "newer", {.durable = durable}))
                    << std::oct << mode;
                EXPECT_EQ(ReadFile(path).bytes, durable ? "new" : "newer") << std::oct << mode;
                EXPECT_EQ(ModeOf(path), mode) << std::oct << mode;
            }
            // Removed so that the next mode starts from a newly made file, and so that only "new"
            // is left for the listing below.
            fs::remove(path);
        }
        // A new file gets the mode any program would give it under the umask.
        const mode_t mask = ::umask(022);
        ASSERT_TRUE(write(box / "new", "x", {.durable = false}));
        ::umask(mask);
        // 0666 without the umask bits 022 gives 0644.
        EXPECT_EQ(ModeOf(box / "new"), 0644);
        EXPECT_EQ(FileNames(box.Path()), std::vector<std::string>{"new"});
    }
}

TEST(FileIoTest, WriteGoesThroughSymbolicLinksToTheirTarget) {
    testsupport::Sandbox box;
    fs::create_directories(box / "real" / "deep");
    const auto target = box.Write("real/deep/Varnisk.ini", "old");
    ::chmod(target.c_str(), 0640);
    // A relative target counts from the folder the link is in, so this resolves inside the sandbox
    // whatever the working directory is.
    fs::create_symlink("real/deep/Varnisk.ini", box / "hop");        // relative
    fs::create_symlink(box / "hop", box / "Varnisk.ini");            // a chain
    fs::create_symlink("real/deep/none.ini", box / "dangling.ini");  // not there yet

    // Two links lie between this name and the file. Replacing the name itself would turn the link
    // into a regular file and leave the real one old, which the checks below would catch.
    ASSERT_TRUE(AtomicWriteFile(box / "Varnisk.ini", "new"));
    EXPECT_TRUE(fs::is_symlink(box / "Varnisk.ini"));
    EXPECT_TRUE(fs::is_symlink(box / "hop"));
    EXPECT_EQ(ReadFile(target).bytes, "new");
    EXPECT_EQ(ModeOf(target), 0640);
    EXPECT_EQ(ResolveWriteTarget(box / "Varnisk.ini"), box / "real/deep/Varnisk.ini");

    // A loop of links is an error, and both links stay.
    fs::create_symlink("loop-b", box / "loop-a");
    fs::create_symlink("loop-a", box / "loop-b");
    const FileResult loop = AtomicWriteFile(box / "loop-a", "x");
    EXPECT_EQ(loop.status, FileStatus::kSystemError);
    EXPECT_EQ(loop.error, ELOOP);
    EXPECT_TRUE(fs::is_symlink(box / "loop-a"));
    EXPECT_TRUE(fs::is_symlink(box / "loop-b"));

    // Writing through a link to nothing creates the file it names and keeps the link.
    ASSERT_TRUE(AtomicWriteFile(box / "dangling.ini", "made"));
    EXPECT_TRUE(fs::is_symlink(box / "dangling.ini"));
    EXPECT_EQ(ReadFile(box / "real/deep/none.ini").bytes, "made");
    EXPECT_EQ(FileNames(box / "real/deep"), (std::vector<std::string>{"Varnisk.ini", "none.ini"}));
}

TEST(FileIoTest, AReadOnlyFileIsRefusedAndKept) {
    testsupport::Sandbox box;
    const auto path = box.Write("Lorvex.ini", "mine");
    ::chmod(path.c_str(), 0444);
    // Replacing a file by rename needs write permission on its folder only, so the file's own mode
    // would not stop it; the refusal has to come from an explicit check.
    const FileResult r = AtomicWriteFile(path, "theirs");
    EXPECT_EQ(r.status, FileStatus::kReadOnly);
    EXPECT_EQ(r.Message(), "the file is read-only");
    EXPECT_EQ(ReadFile(path).bytes, "mine");
    EXPECT_EQ(ModeOf(path), 0444);
    EXPECT_EQ(FileNames(box.Path()), std::vector<std::string>{"Lorvex.ini"});
    // Writable for its owner, who is someone else, counts as read-only for us.
    ::chmod(path.c_str(), 0644);
    // Giving a file away needs privilege, so without it this part is skipped. It is also skipped
    // when we run as that very user, since the file would then be our own.
    if (::geteuid() != 65534 && ::chown(path.c_str(), 65534, 65534) == 0) {
        EXPECT_EQ(testsupport::RunWithFileModesEnforced([&] {
                      return AtomicWriteFile(path, "theirs").status == FileStatus::kReadOnly ? 0
                                                                                             : 1;
                  }),
                  0);
        EXPECT_EQ(ReadFile(path).bytes, "mine");
    }
}

TEST(FileIoTest, ANonRegularTargetIsWrittenInPlaceOnlyWhenAsked) {
    testsupport::Sandbox box;
    const auto fifo = box / "fifo";
    ::mkfifo(fifo.c_str(), 0600);
    EXPECT_EQ(AtomicWriteFile(fifo, "x").status, FileStatus::kNotRegular);
    EXPECT_EQ(AtomicWriteFile(box.Path(), "x", {.direct_to_non_regular = true}).status,
              FileStatus::kNotRegular)
        << "a folder is never a target";

    // Opening a FIFO to write waits for a reader, so one is started on another thread first. Its
    // read ends when the writer closes the pipe.
    auto reader = std::async(std::launch::async,
                             [&] { return ReadFile(fifo, {.regular_only = false}).bytes; });
    EXPECT_TRUE(AtomicWriteFile(fifo, "through the pipe", {.direct_to_non_regular = true}));
    EXPECT_EQ(reader.get(), "through the pipe");
    // A rename would have put a regular file in the FIFO's place.
    EXPECT_EQ(fs::symlink_status(fifo).type(), fs::file_type::fifo);
    EXPECT_EQ(FileNames(box.Path()), std::vector<std::string>{"fifo"});
}

// Starts `kills` writers of a large `path` that the file size limit's signal kills half-way.
void KillWritersHalfWay(Writer write, const fs::path& path, int kills) {
    // Each child is waited for before the next starts, so the writers do not overlap. An ASSERT
    // here leaves only this helper, not the test that called it.
    for (int kill = 0; kill < kills; ++kill) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::signal(SIGXFSZ, SIG_DFL);
            // The child may write 4096 bytes to a file but tries 65536, so SIGXFSZ ends it on the
            // way. The signal was set to its default action first, as an inherited "ignore" would
            // let the write fail without killing.
            const rlimit limit{4096, 4096};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            (void)write(path, std::string(64 * 1024, 'x'), {});
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        // A child that got as far as _exit(0) was not killed, and the test would prove nothing.
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer was to die in the middle";
    }
}

TEST(FileIoTest, AKilledWriterLeavesNothingBehind) {
    testsupport::Sandbox box;
    const auto path = box.Write("Varnisk.ini", "[Varnisk]\n");
    box.Write("Varnisk.ini.bak", "the user's");
    const auto live = box.Write(".Varnisk.ini.tmp-livewrit", "being written");
    const int held = ::open(live.c_str(), O_RDONLY);
    // The lock marks the temporary as in use. It belongs to the open descriptor, so `held` stays
    // open until the checks are done.
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    const std::vector<std::string> before = FileNames(box.Path());

    KillWritersHalfWay(AtomicWriteFile, path, 3);
    EXPECT_EQ(FileNames(box.Path()), before);
    EXPECT_EQ(ReadFile(path).bytes, "[Varnisk]\n");

    ASSERT_TRUE(AtomicWriteFile(path, "[Varnisk]\nm_bAutoRefresh=1\n", {}));
    EXPECT_EQ(FileNames(box.Path()), before) << "another writer's temporary stays";
    EXPECT_EQ(ReadFile(path).bytes, "[Varnisk]\nm_bAutoRefresh=1\n");
    ::close(held);
}

// Without unnamed files a killed writer leaves its temporary; the next save of that file
// removes it.
TEST(FileIoTest, WithoutUnnamedFilesTheNextSaveRemovesWhatAKilledWriterLeft) {
    testsupport::Sandbox box;
    const auto path = box.Write("Varnisk.ini", "[Varnisk]\n");
    box.Write("Varnisk.ini.bak", "the user's");
    // Differs from the live writer's name below only in its suffix, seven characters instead of
    // eight, and must survive every save here.
    box.Write(".Varnisk.ini.tmp-notmine", "another file's pattern, not ours");
    KillWritersHalfWay(internal::AtomicWriteThroughNamedTemporary, path, 3);
    // Four names: the file, its backup, the "notmine" file and one leftover, although three
    // writers were killed.
    ASSERT_EQ(FileNames(box.Path()).size(), 4u)
        << "the last killed writer's temporary is there; each writer removed the one before";
    EXPECT_EQ(ReadFile(path).bytes, "[Varnisk]\n");

    // A temporary that a live writer holds stays.
    const auto live = box.Write(".Varnisk.ini.tmp-livewrit", "being written");
    const int held = ::open(live.c_str(), O_RDONLY);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);

    // This save clears the last killed writer's leftover but passes over the locked one.
    ASSERT_TRUE(internal::AtomicWriteThroughNamedTemporary(path, "[Varnisk]\nm_bAutoRefresh=1\n"));
    EXPECT_EQ(FileNames(box.Path()),
              (std::vector<std::string>{".Varnisk.ini.tmp-livewrit", ".Varnisk.ini.tmp-notmine",
                                        "Varnisk.ini", "Varnisk.ini.bak"}));
    EXPECT_EQ(ReadFile(path).bytes, "[Varnisk]\nm_bAutoRefresh=1\n");
    ::close(held);
    // With the descriptor closed the lock is gone, so the same file now counts as abandoned and is
    // removed.
    ASSERT_TRUE(internal::AtomicWriteThroughNamedTemporary(path, "[Varnisk]\n"));
    EXPECT_EQ(FileNames(box.Path()), (std::vector<std::string>{".Varnisk.ini.tmp-notmine",
                                                               "Varnisk.ini", "Varnisk.ini.bak"}));
}

TEST(FileIoTest, AFailedWriteReportsWhyAndLeavesNothing) {
    testsupport::Sandbox box;
    const FileResult r = AtomicWriteFile(box / "no" / "such" / "folder.ini", "x");
    EXPECT_FALSE(r);
    EXPECT_EQ(r.status, FileStatus::kMissing);
    EXPECT_EQ(r.Message(), "No such file or directory");
    EXPECT_FALSE(AtomicWriteFile("", "x"));
    // The missing parent folders were not created on the way either.
    EXPECT_TRUE(FileNames(box.Path()).empty());
}

}  // namespace
}  // namespace platform
