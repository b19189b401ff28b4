/*
 * Turns the remembered grid and views into JSON text and back. LoadSettings reads the file under a
 * size limit, parses it, takes the grid and passes each object in the view list through FromJson;
 * an entry it can't use becomes a line in the problems while the rest is kept. SaveSettings goes
 * the other way, through SettingsToJson and ToJson. A key has to have the same name in ToJson and
 * FromJson, or reading silently falls back to the default.
 */
#include "tools/sembrix-view/ViewerSettings.h"

#include <nlohmann/json.hpp>

#include "common/platform/FileIo.h"
#include "common/platform/Paths.h"

namespace sembrixview {

namespace {

using nlohmann::json;

constexpr size_t kMaxSettingsBytes = 1 << 20;
constexpr size_t kMaxViews = 9;

json ToJson(const ViewSource& source) {
    json view = {{"kind", source.IsRecorder() ? "recorder" : "camera"},
                 {"name", source.name},
                 {"address", source.address},
                 {"port", source.port},
                 {"user", source.user}};
    // Only the fields that belong to the source's kind are written; FromJson gives the absent ones
    // their defaults.
    if (source.IsRecorder()) {
        view["recorder_channel"] = source.recorder_channel;
        view["level"] = source.level == 1 ? "sub" : "main";
        view["playback"] = source.playback;
    } else {
        view["channel"] = source.channel;
    }
    return view;
}

// Throws json::exception on a wrong type; the caller turns it into a problem.
std::optional<ViewSource> FromJson(const json& view, std::string& problem) {
    ViewSource source;
    const std::string kind = view.value("kind", "camera");
    if (kind == "recorder") {
        source.kind = ViewSource::Kind::kRecorder;
        // Set before the port is read below, so a recorder entry without a port falls back to the
        // recorder default.
        source.port = ViewSource::kRecorderPort;
    } else if (kind != "camera") {
        problem = "kind \"" + kind + "\" is neither camera nor recorder";
        return std::nullopt;
    }
    source.name = view.value("name", "");
    source.address = view.value("address", "");
    source.port = view.value("port", source.port);
    source.user = view.value("user", source.user);
    source.channel = view.value("channel", "");
    source.recorder_channel = view.value("recorder_channel", 0);
    source.level = view.value("level", "main") == "sub" ? 1 : 0;
    source.playback = view.value("playback", false);
    if (std::string why = CheckViewSource(source); !why.empty()) {
        problem = why;
        return std::nullopt;
    }
    return source;
}

}  // namespace

// 0 gives 1, 5 gives 9, and so does any larger count.
int GridFor(size_t count) {
    return count <= 1 ? 1 : count <= 4 ? 4 : 9;
}

bool IsGrid(int grid) {
    return grid == 1 || grid == 4 || grid == 9;
}

std::filesystem::path DefaultSettingsPath() {
    return platform::UserConfigDir("sembrix-view") / "views.json";
}

LoadedSettings LoadSettings(const std::filesystem::path& path) {
    LoadedSettings loaded;
    platform::ReadOptions options;
    options.max_bytes = kMaxSettingsBytes;
    const platform::FileContent file = platform::ReadFile(path, options);
    if (file.status == platform::FileStatus::kMissing) return loaded;
    if (!file) {
        loaded.problems.push_back(path.string() + ": " + file.Message());
        return loaded;
    }
    // With exceptions turned off by the last argument, bad syntax gives a discarded value, which
    // the next test catches.
    const json document = json::parse(file.bytes, nullptr, false);
    if (document.is_discarded() || !document.is_object()) {
        loaded.problems.push_back(path.string() + ": not a JSON object");
        return loaded;
    }
    // A missing grid counts as 4. A bad one leaves the default in place, and the views are still
    // read.
    try {
        const int grid = document.value("grid", 4);
        if (IsGrid(grid)) {
            loaded.settings.grid = grid;
        } else {
            loaded.problems.push_back("grid " + std::to_string(grid) + " is not 1, 4 or 9");
        }
    } catch (const json::exception&) {
        loaded.problems.push_back("grid is not a number");
    }
    const auto views = document.find("views");
    if (views == document.end() || !views->is_array()) return loaded;
    for (const json& view : *views) {
        // Tested before adding, so nine entries load without complaint; a tenth is reported once
        // and ends the loop.
        if (loaded.settings.views.size() == kMaxViews) {
            loaded.problems.push_back("more than 9 views: the rest are left out");
            break;
        }
        std::string problem;
        std::optional<ViewSource> source;
        try {
            if (view.is_object())
                source = FromJson(view, problem);
            else if (!view.is_null())
                problem = "not an object";
        } catch (const json::exception&) {
            problem = "a value of the wrong type";
        }
        // After a problem the source is still empty, but it is added all the same so that later
        // views keep their cells: if the second of three is bad, "view 2" is reported and the
        // third stays third. A null entry is an empty cell, not a problem.
        if (!problem.empty()) {
            loaded.problems.push_back("view " + std::to_string(loaded.settings.views.size() + 1) +
                                      ": " + problem);
        }
        loaded.settings.views.push_back(source);
    }
    return loaded;
}

std::string SettingsToJson(const ViewerSettings& settings) {
    json views = json::array();
    // An empty cell is written as null rather than skipped, which keeps the position of those
    // after it.
    for (const auto& view : settings.views) views.push_back(view ? ToJson(*view) : json());
    return json{{"grid", settings.grid}, {"views", views}}.dump(2) + "\n";
}

std::string SaveSettings(const std::filesystem::path& path, const ViewerSettings& settings) {
    std::error_code ec;
    // The error code keeps a failure here from throwing; the result returned comes from the write
    // alone.
    std::filesystem::create_directories(path.parent_path(), ec);
    const platform::FileResult written = platform::AtomicWriteFile(path, SettingsToJson(settings));
    return written ? std::string() : path.string() + ": " + written.Message();
}

}  // namespace sembrixview
