/*
 * Checks that views and grid survive a save and a load, and that a damaged settings file still
 * gives usable settings. Errors do not stop a load: LoadSettings returns settings together with a
 * list of problems, and the tests look at both. Passwords are left out of the file, so a loaded
 * source equals the saved one except for its password fields. A table at the end ties the number
 * of views to the grid size.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/Sandbox.h"
#include "tools/sembrix-view/ViewerSettings.h"

namespace {

using sembrixview::LoadSettings;
using sembrixview::SaveSettings;
using sembrixview::ViewerSettings;
using sembrixview::ViewSource;

std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The stream is a temporary, so the file is flushed and closed at the end of this statement,
// before LoadSettings opens it.
void Write(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path) << text;
}

TEST(ViewerSettings, RemembersTheViewsButNeverThePassword) {
    testsupport::Sandbox sandbox;
    const auto path = sandbox / "sembrix-view" / "views.json";
    ViewerSettings settings;
    settings.grid = 9;
    auto camera =
        sembrixview::ParseViewSource("op:hunter2@10.0.0.1:8554/sub", ViewSource::Kind::kCamera);
    auto recorder = sembrixview::ParseViewSource("op:hunter2@10.0.0.9/3/sub/playback",
                                                 ViewSource::Kind::kRecorder);
    ASSERT_TRUE(camera.source && recorder.source);
    camera.source->name = "Gate";
    // The empty cell in the middle has to come back as an empty cell. If it were dropped, the
    // recorder would move from the third place to the second.
    settings.views = {camera.source, std::nullopt, recorder.source};
    ASSERT_EQ(SaveSettings(path, settings), "");
    // Searches the raw text of the file, so the password would be found under whatever key it was
    // written.
    EXPECT_EQ(ReadAll(path).find("hunter2"), std::string::npos) << ReadAll(path);

    const auto loaded = LoadSettings(path);
    EXPECT_TRUE(loaded.problems.empty());
    EXPECT_EQ(loaded.settings.grid, 9);
    ASSERT_EQ(loaded.settings.views.size(), 3u);
    EXPECT_FALSE(loaded.settings.views[1]);
    // The two cells that hold a source; cell 1 was checked as empty above.
    for (const size_t i : {size_t{0}, size_t{2}}) {
        ASSERT_TRUE(loaded.settings.views[i]) << i;
        // Works on a copy and clears what is not saved. The rest is compared as a whole, including
        // the name "Gate", which was set after parsing.
        ViewSource expected = *settings.views[i];
        expected.password.clear();
        expected.has_password = false;
        EXPECT_EQ(*loaded.settings.views[i], expected) << i;
    }
}

TEST(ViewerSettings, AMissingFileGivesTheDefaults) {
    testsupport::Sandbox sandbox;
    // A missing file is no problem to report, unlike one that cannot be read as JSON.
    const auto loaded = LoadSettings(sandbox / "none.json");
    EXPECT_TRUE(loaded.problems.empty());
    EXPECT_EQ(loaded.settings.grid, 4);
    EXPECT_TRUE(loaded.settings.views.empty());
}

TEST(ViewerSettings, ABadFileKeepsItsUsableRestAndSaysWhatWasWrong) {
    struct Case {
        const char* file;
        int grid;
        size_t views;   // entries kept (refused ones stay as empty cells)
        size_t usable;  // of which have a source
        const char* problem;
    };
    // A grid of 5 falls back to 4, and a file without a grid gives 4 as well. A refused entry
    // keeps its cell: "bad host" followed by a good address gives 2 views, 1 usable. Ten entries
    // are cut to 9, and being plain numbers none of them is usable.
    const Case cases[] = {
        {"not json", 4, 0, 0, "not a JSON object"},
        {"[1, 2]", 4, 0, 0, "not a JSON object"},
        {R"({"grid": 5, "views": [{"address": "10.0.0.1"}]})", 4, 1, 1, "grid 5"},
        {R"({"grid": "four"})", 4, 0, 0, "grid is not a number"},
        {R"({"grid": 1, "views": [{"address": "bad host"}, {"address": "10.0.0.2"}]})", 1, 2, 1,
         "view 1"},
        {R"({"views": [{"kind": "dvr", "address": "10.0.0.1"}]})", 4, 1, 0, "neither camera"},
        {R"({"views": [{"address": 7}]})", 4, 1, 0, "wrong type"},
        {R"({"views": [1, 2, 3, 4, 5, 6, 7, 8, 9, 10]})", 4, 9, 0, "more than 9 views"},
    };
    for (const Case& c : cases) {
        testsupport::Sandbox sandbox;
        const auto path = sandbox / "views.json";
        Write(path, c.file);
        const auto loaded = LoadSettings(path);
        EXPECT_EQ(loaded.settings.grid, c.grid) << c.file;
        EXPECT_EQ(loaded.settings.views.size(), c.views) << c.file;
        size_t usable = 0;
        for (const auto& view : loaded.settings.views) usable += view ? 1u : 0u;
        EXPECT_EQ(usable, c.usable) << c.file;
        std::string problems;
        // Joins the messages, because a file may have several problems and the expected one need
        // not come first.
        for (const auto& problem : loaded.problems) problems += problem + "\n";
        EXPECT_NE(problems.find(c.problem), std::string::npos) << c.file << ": " << problems;
    }
}

TEST(ViewerSettings, GridForTheViewsGiven) {
    // The smallest of 1, 4 and 9 that holds the views: 2 needs a grid of 4, and 5 needs 9. No
    // views still give a grid of 1.
    const std::pair<size_t, int> cases[] = {{0, 1}, {1, 1}, {2, 4}, {4, 4}, {5, 9}, {9, 9}};
    for (const auto& [count, grid] : cases) EXPECT_EQ(sembrixview::GridFor(count), grid) << count;
}

}  // namespace
