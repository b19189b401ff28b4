#pragma once
// Where the programs keep their files (FileIo.h reads and writes them).

#include <filesystem>

namespace platform {

// The folder of the running executable.
std::filesystem::path ExecutableDir();
// $XDG_CONFIG_HOME/lorvex (default ~/.config/lorvex); created on first use.
std::filesystem::path UserConfigDir();
// $XDG_CACHE_HOME/lorvex (default ~/.cache/lorvex); created on first use.
std::filesystem::path UserCacheDir();
// Whether a new file can be created in `dir`.
bool IsDirWritable(const std::filesystem::path& dir);

}  // namespace platform
