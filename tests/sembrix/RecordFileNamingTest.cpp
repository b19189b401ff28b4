#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/platform/Clock.h"
#include "sembrix/internal/RecordPaths.h"
#include "tests/support/Sandbox.h"

namespace {

namespace fs = std::filesystem;
using sembrix::CreateFolderWithParents;
using sembrix::FolderExists;

// The digits in the name give the UTC date and time: 1 May 2024, 09:30:15.
constexpr int64_t k20240501_093015 = 1714555815;  // UTC
// The last second of 2024 in UTC, so advancing the clock by 1000 ms crosses into the new year.
constexpr int64_t k20241231_235959 = 1735689599;
// Still 30 April, 16:30:15, in UTC, but already 1 May, 00:30:15, in a zone eight hours ahead.
constexpr int64_t k20240430_163015 = 1714494615;

// Local time decides the day folder and the names: the tests choose the zone.
class TimeZone {
public:
    // The old value is copied before setenv, which may invalidate the pointer from getenv. tzset
    // makes the C library take up the new zone.
    explicit TimeZone(const char* zone) {
        if (const char* old = ::getenv("TZ")) m_old = old;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    // An unset TZ and an empty one mean different things, so a variable that was not there is
    // removed again instead of being set to an empty text.
    ~TimeZone() {
        if (m_old) {
            ::setenv("TZ", m_old->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }
    // A copy would restore the variable a second time, so copying is ruled out.
    TimeZone(const TimeZone&) = delete;
    TimeZone& operator=(const TimeZone&) = delete;

private:
    std::optional<std::string> m_old;
};

class RecordFileNaming : public ::testing::Test {
protected:
    std::string Root() const { return m_sandbox.Path().string(); }
    std::string Rooted(const std::string& relative) const { return Root() + "/" + relative; }
    // Reads m_clock at each call, so a StartAt or Advance in the test takes effect on the next
    // path.
    std::string NewFile(const std::string& root, const CString& folder, const CString& channel,
                        int type) {
        return sembrix::FormatNewFile(root.c_str(), folder, channel, type, *m_clock).Str();
    }
    // Replaces the clock as a whole, so a test can also start earlier than the fixture's default
    // time.
    void StartAt(int64_t wall_seconds) {
        m_clock = std::make_unique<platform::VirtualClock>(1000, wall_seconds);
    }

    // Declared first, so UTC is in force before the other members are built and the old zone
    // returns after they are gone.
    TimeZone m_zone{"UTC0"};
    testsupport::Sandbox m_sandbox;
    std::unique_ptr<platform::VirtualClock> m_clock =
        std::make_unique<platform::VirtualClock>(1000, k20240501_093015);
};

// Types 2 and 4 share the text Alarm; the folder is what tells them apart in the next test. The
// values -1, 5 and 7 fall back to Sched.
TEST(FormatRecType, Table) {
    struct Case {
        int type;
        const char* text;
    };
    const std::array<Case, 8> cases = {{
        {-1, "Sched"},
        {0, "Manual"},
        {1, "Sched"},
        {2, "Alarm"},
        {3, "Snap"},
        {4, "Alarm"},
        {5, "Sched"},
        {7, "Sched"},
    }};
    for (const auto& c : cases) EXPECT_EQ(FormatRecType(c.type).Str(), c.text) << c.type;
}

TEST_F(RecordFileNaming, EveryTypeGetsItsFolderAndName) {
    struct Case {
        int type;
        const char* relative;
    };
    // Types 0 and 4 go under manual_record, type 3 under snap and the others here under
    // sche_record. A recording is named by its time alone, while a snapshot also repeats month and
    // day, as in 0501-09'30'15.
    const std::array<Case, 7> cases = {{
        {0, "manual_record/20240501/192.168.1.10-Gate/ch0/093015-Manual.mp4"},
        {1, "sche_record/20240501/192.168.1.10-Gate/ch0/093015-Sched.mp4"},
        {2, "sche_record/20240501/192.168.1.10-Gate/ch0/093015-Alarm.mp4"},
        {3, "snap/20240501/192.168.1.10-Gate/ch0/0501-09'30'15-Snap.jpg"},
        {4, "manual_record/20240501/192.168.1.10-Gate/ch0/093015-Alarm.mp4"},
        {7, "sche_record/20240501/192.168.1.10-Gate/ch0/093015-Sched.mp4"},
        {-1, "sche_record/20240501/192.168.1.10-Gate/ch0/093015-Sched.mp4"},
    }};
    for (const auto& c : cases) {
        const std::string path = NewFile(Root(), "192.168.1.10-Gate", "ch0", c.type);
        EXPECT_EQ(path, Rooted(c.relative)) << "type " << c.type;
        EXPECT_TRUE(fs::is_directory(fs::path(path).parent_path())) << path;
        EXPECT_FALSE(fs::exists(path)) << "only the folders are made: " << path;
    }
}

TEST_F(RecordFileNaming, ANameTakenInTheSameSecondGetsACounterInsteadOfTruncatingIt) {
    struct Case {
        int type;
        const char* first;
        const char* second;
        const char* third;
    };
    const std::array<Case, 2> cases = {{
        {0, "093015-Manual.mp4", "093015-Manual-2.mp4", "093015-Manual-3.mp4"},
        {3, "0501-09'30'15-Snap.jpg", "0501-09'30'15-Snap-2.jpg", "0501-09'30'15-Snap-3.jpg"},
    }};
    for (const auto& c : cases) {
        std::vector<std::string> names;
        for (int i = 0; i < 3; ++i) {
            const std::string path = NewFile(Root(), "192.168.1.10-Gate", "ch0", c.type);
            std::ofstream(path) << "segment " << i;
            names.push_back(fs::path(path).filename().string());
        }
        EXPECT_EQ(names, (std::vector<std::string>{c.first, c.second, c.third})) << c.type;
    }
    // A gap left by a deleted short record is used again; nothing that exists is reused.
    const std::string dir = Rooted("manual_record/20240501/192.168.1.10-Gate/ch0/");
    fs::remove(dir + "093015-Manual.mp4");
    EXPECT_EQ(NewFile(Root(), "192.168.1.10-Gate", "ch0", 0), dir + "093015-Manual.mp4");
}

TEST_F(RecordFileNaming, RootSpellingsGiveTheSamePath) {
    CString backslashed(Root());
    backslashed.Replace('/', '\\');
    const std::string expected = Rooted("manual_record/20240501/cam/ch0/093015-Manual.mp4");
    // Trailing, doubled and backward separators must all lead to one path, so the same root typed
    // differently does not split the records over several folders.
    for (const std::string& root : {Root(), Root() + "/", Root() + "\\", Root() + "//",
                                    backslashed.Str(), backslashed.Str() + "\\"}) {
        EXPECT_EQ(NewFile(root, "cam", "ch0", 0), expected) << root;
    }
}

TEST_F(RecordFileNaming, PiecesFromDevicesStayInsideTheRoot) {
    struct Case {
        const char* label;
        CString folder;
        CString channel;
        const char* relative;
    };
    // Separators and NUL inside a piece turn into '-', so "../../etc" becomes the single folder
    // "..-..-etc". A piece that is just "." or ".." has its dots replaced as well, giving "-" or
    // "--". Other dots stay, as in "cam..1" and "...". An empty channel adds no folder level.
    const std::array<Case, 11> cases = {{
        {"slash in the channel", "cam", "a/b", "cam/a-b/"},
        {"backslash in the channel", "cam", "a\\b", "cam/a-b/"},
        {"channel ..", "cam", "..", "cam/--/"},
        {"channel .", "cam", ".", "cam/-/"},
        {"folder climbing out", "../../etc", "ch0", "..-..-etc/ch0/"},
        {"folder climbing with backslashes", "..\\..\\x", "ch0", "..-..-x/ch0/"},
        {"absolute folder", "/abs", "ch0", "-abs/ch0/"},
        {"NUL in the channel", "cam", CString(std::string("a\0b", 3)), "cam/a-b/"},
        {"dots inside a name", "cam..1", "...", "cam..1/.../"},
        {"empty channel", "cam", "", "cam/"},
        {"format characters as plain text", "%s%n%d", "%x", "%s%n%d/%x/"},
    }};
    const std::string day = Rooted("sche_record/20240501/");
    for (const auto& c : cases) {
        const std::string path = NewFile(Root(), c.folder, c.channel, 1);
        EXPECT_EQ(path, day + c.relative + "093015-Sched.mp4") << c.label;
        // lexically_normal resolves any ".." in the text of the path. If a piece climbed out, the
        // result would no longer begin with the day folder, which is what rfind(day, 0) == 0
        // tests.
        const fs::path normal = fs::path(path).lexically_normal();
        EXPECT_EQ(normal.string().rfind(day, 0), 0u) << c.label << ": " << normal;
        EXPECT_TRUE(fs::is_directory(fs::path(path).parent_path())) << c.label;
    }
}

TEST_F(RecordFileNaming, DayFolderAndSnapshotNameRollOverAtNewYear) {
    StartAt(k20241231_235959);
    EXPECT_EQ(NewFile(Root(), "cam", "ch0", 3),
              Rooted("snap/20241231/cam/ch0/1231-23'59'59-Snap.jpg"));
    EXPECT_EQ(NewFile(Root(), "cam", "ch0", 0),
              Rooted("manual_record/20241231/cam/ch0/235959-Manual.mp4"));
    // One second later it is 1 January 2025, 00:00:00. Day folder, snapshot date and time must all
    // change together.
    m_clock->Advance(1000);
    EXPECT_EQ(NewFile(Root(), "cam", "ch0", 3),
              Rooted("snap/20250101/cam/ch0/0101-00'00'00-Snap.jpg"));
    EXPECT_EQ(NewFile(Root(), "cam", "ch0", 0),
              Rooted("manual_record/20250101/cam/ch0/000000-Manual.mp4"));
    // Both day folders exist now: the roll-over adds the new one and leaves the old.
    EXPECT_TRUE(fs::is_directory(Rooted("snap/20241231/cam/ch0")));
    EXPECT_TRUE(fs::is_directory(Rooted("snap/20250101/cam/ch0")));
}

TEST_F(RecordFileNaming, UsesLocalTime) {
    // In a POSIX zone text the sign is reversed: CST-8 is eight hours ahead of UTC. This object
    // overrides the fixture's zone and puts UTC back when the test ends.
    TimeZone shanghai("CST-8");
    StartAt(k20240430_163015);
    EXPECT_EQ(NewFile(Root(), "cam", "ch0", 0),
              Rooted("manual_record/20240501/cam/ch0/003015-Manual.mp4"));
    EXPECT_EQ(NewFile(Root(), "cam", "ch0", 3),
              Rooted("snap/20240501/cam/ch0/0501-00'30'15-Snap.jpg"));
}

TEST_F(RecordFileNaming, CreatesAMissingRootWithItsParents) {
    const std::string root = Rooted("records/site a/roof");
    EXPECT_EQ(NewFile(root, "cam", "ch0", 0),
              root + "/manual_record/20240501/cam/ch0/093015-Manual.mp4");
    EXPECT_TRUE(fs::is_directory(root + "/manual_record/20240501/cam/ch0"));
}

// A regular file stands where the root should be, so no folder can be made. The path comes back as
// usual, so a caller cannot tell from it that the folders are missing.
TEST_F(RecordFileNaming, ReturnsThePathWhenFoldersCannotBeMade) {
    m_sandbox.Write("blocked", "a file where the root should be");
    const std::string root = Rooted("blocked");
    EXPECT_EQ(NewFile(root, "cam", "ch0", 0),
              root + "/manual_record/20240501/cam/ch0/093015-Manual.mp4");
    EXPECT_TRUE(fs::is_regular_file(root));
}

TEST_F(RecordFileNaming, PublicFunctionUsesTheSystemClock) {
    // The day is taken before and after the call, since midnight may pass in between. The path has
    // to match one of the two.
    const std::time_t before = std::time(nullptr);
    const std::string path = FormatNewFile(Root().c_str(), "cam", "ch0", 0).Str();
    const std::time_t after = std::time(nullptr);
    char day[16];
    std::tm tm{};
    bool matched = false;
    for (std::time_t t : {before, after}) {
        localtime_r(&t, &tm);
        std::strftime(day, sizeof day, "%Y%m%d", &tm);
        matched = matched || path.rfind(Rooted("manual_record/") + day + "/cam/ch0/", 0) == 0;
    }
    EXPECT_TRUE(matched) << path;
    // The suffix "-Manual.mp4" is 11 characters long. The time in front of it is left unchecked
    // because it depends on the moment of the call.
    EXPECT_EQ(path.substr(path.size() - 11), "-Manual.mp4");
}

TEST_F(RecordFileNaming, CreateFolderWithParentsTable) {
    m_sandbox.Write("file", "x");
    struct Case {
        const char* label;
        std::string path;
        bool created;
    };
    CString backslashed(Rooted("back/slash/ed"));
    backslashed.Replace('/', '\\');
    // An existing folder counts as success. A bare relative name without a separator is refused
    // and nothing is made; the process id in it avoids a clash with a folder that happens to
    // exist.
    const std::array<Case, 8> cases = {{
        {"empty", "", false},
        {"existing", Root(), true},
        {"existing with a separator", Root() + "/", true},
        {"nested", Rooted("a/b/c"), true},
        {"nested with a separator", Rooted("d/e/"), true},
        {"backslashes", backslashed.Str(), true},
        {"under a file", Rooted("file/sub"), false},
        {"relative without a separator", "sembrix-test-missing-" + std::to_string(::getpid()),
         false},
    }};
    for (const auto& c : cases) {
        EXPECT_EQ(CreateFolderWithParents(c.path.c_str()), c.created) << c.label;
        // For non-empty paths FolderExists must agree with the result, so a false answer also
        // means that no folder was left there.
        if (!c.path.empty()) {
            EXPECT_EQ(FolderExists(c.path.c_str()), c.created) << c.label;
        }
    }
    EXPECT_TRUE(fs::is_directory(Rooted("back/slash/ed")));
}

TEST(RecordFileNamingHelpers, JoinPath) {
    struct Case {
        const char* first;
        const char* second;
        const char* joined;
    };
    // At most one separator is absorbed: "a/" + "b" and "a" + "/b" both give "a/b", but with one
    // on each side both stay, giving "a//b". A backslash at the joint becomes a slash. An empty
    // side still gets the separator.
    const std::array<Case, 8> cases = {{
        {"a", "b", "a/b"},
        {"a/", "b", "a/b"},
        {"a", "/b", "a/b"},
        {"a/", "/b", "a//b"},
        {"a\\", "b", "a/b"},
        {"a", "\\b", "a/b"},
        {"", "b", "/b"},
        {"a", "", "a/"},
    }};
    for (const auto& c : cases) {
        EXPECT_EQ(sembrix::JoinPath(c.first, c.second).Str(), c.joined)
            << c.first << " + " << c.second;
    }
}

TEST(RecordFileNamingHelpers, CollapseDoubleSeparatorsInOnePass) {
    struct Case {
        const char* path;
        const char* collapsed;
    };
    // A pair becomes one separator and the scan moves on without looking at its result again. So
    // three in a row become two: the first pair shrinks and the third is copied. Four become two
    // as well.
    const std::array<Case, 5> cases = {{
        {"a/b", "a/b"},
        {"a//b", "a/b"},
        {"a///b", "a//b"},
        {"a////b", "a//b"},
        {"//a//", "/a/"},
    }};
    for (const auto& c : cases) {
        EXPECT_EQ(sembrix::CollapseDoubleSeparators(c.path).Str(), c.collapsed) << c.path;
    }
}

}  // namespace
