#pragma once
// The views the viewer remembers between runs, in <config>/sembrix-view/views.json: the
// grid and each cell's source without its password (a view read back asks for it). Written
// through a temporary file and a rename, so a crash never leaves half a file.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tools/sembrix-view/ViewSource.h"

namespace sembrixview {

struct ViewerSettings {
    int grid = 4;  // 1, 4 or 9 views
    // One entry per cell, in reading order; an empty one is a cell without a source.
    std::vector<std::optional<ViewSource>> views;
};

// 1, 4 or 9: the smallest grid with room for `count` views (at most 9).
int GridFor(size_t count);
bool IsGrid(int grid);

// $XDG_CONFIG_HOME/sembrix-view/views.json
std::filesystem::path DefaultSettingsPath();

struct LoadedSettings {
    ViewerSettings settings;
    // What was wrong with the file, for a warning; the usable rest is kept.
    std::vector<std::string> problems;
};
// A missing file gives the defaults without a problem.
LoadedSettings LoadSettings(const std::filesystem::path& path);
std::string SettingsToJson(const ViewerSettings& settings);
// Empty on success, else why it failed.
std::string SaveSettings(const std::filesystem::path& path, const ViewerSettings& settings);

}  // namespace sembrixview
