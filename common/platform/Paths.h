#pragma once
// Where the programs keep their files, and writing a file so that a crash never leaves it
// half-written.

#include <filesystem>
#include <string_view>

namespace platform {

// The folder of the running executable.
std::filesystem::path ExecutableDir();
// $XDG_CONFIG_HOME/lorvex (default ~/.config/lorvex); created on first use.
std::filesystem::path UserConfigDir();
// $XDG_CACHE_HOME/lorvex (default ~/.cache/lorvex); created on first use.
std::filesystem::path UserCacheDir();
// Whether a new file can be created in `dir`.
bool IsDirWritable(const std::filesystem::path& dir);

// Writes `content` to a temporary file beside `path`, flushes it to disk and renames it
// over `path`: readers see the old file or the new one, never a part. False on failure,
// with the old file untouched.
bool AtomicWriteFile(const std::filesystem::path& path, std::string_view content);

}  // namespace platform
