#pragma once
// sembrix-view's command line.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tools/sembrix-view/ViewSource.h"

namespace sembrixview {

struct ViewerOptions {
    std::vector<ViewSource> views;  // in the order given
    std::optional<int> grid;
    std::filesystem::path media_dir;  // empty: the default
    std::filesystem::path settings;   // empty: the default
    bool remember = true;
    bool help = false;
    bool version = false;
};

struct OptionsResult {
    ViewerOptions options;
    std::string error;  // for the user, with a hint to --help
};

OptionsResult ParseOptions(const std::vector<std::string>& args);
std::string HelpText();

}  // namespace sembrixview
