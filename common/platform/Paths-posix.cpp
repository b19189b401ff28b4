#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>

#include "common/platform/Paths.h"

namespace platform {

namespace {

std::filesystem::path XdgDir(const char* variable, const char* fallback_below_home,
                             std::string_view program) {
    std::filesystem::path base;
    if (const char* value = std::getenv(variable); value != nullptr && *value == '/') {
        base = value;
    } else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        base = std::filesystem::path(home) / fallback_below_home;
    } else {
        base = std::filesystem::temp_directory_path();
    }
    auto dir = base / program;
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    return dir;
}

}  // namespace

std::filesystem::path ExecutableDir() {
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    // Without a readable link, the working directory stands in.
    return ec ? std::filesystem::current_path() : exe.parent_path();
}

std::filesystem::path UserConfigDir(std::string_view program) {
    return XdgDir("XDG_CONFIG_HOME", ".config", program);
}
std::filesystem::path UserCacheDir(std::string_view program) {
    return XdgDir("XDG_CACHE_HOME", ".cache", program);
}
std::filesystem::path UserDataDir(std::string_view program) {
    return XdgDir("XDG_DATA_HOME", ".local/share", program);
}

bool IsDirWritable(const std::filesystem::path& dir) {
    return ::access(dir.c_str(), W_OK) == 0;
}

}  // namespace platform
