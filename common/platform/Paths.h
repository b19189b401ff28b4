#pragma once
// Where the programs keep their files (FileIo.h reads and writes them).

#include <filesystem>
#include <string_view>

namespace platform {

// The folder of the running executable.
std::filesystem::path ExecutableDir();
// $XDG_CONFIG_HOME/<program> (default ~/.config/<program>); created on first use.
std::filesystem::path UserConfigDir(std::string_view program = "lorvex");
// $XDG_CACHE_HOME/<program> (default ~/.cache/<program>); created on first use.
std::filesystem::path UserCacheDir(std::string_view program = "lorvex");
// $XDG_DATA_HOME/<program> (default ~/.local/share/<program>); created on first use.
std::filesystem::path UserDataDir(std::string_view program);
// Whether a new file can be created in `dir`.
bool IsDirWritable(const std::filesystem::path& dir);

}  // namespace platform
