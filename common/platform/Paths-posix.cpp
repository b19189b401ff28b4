#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "common/platform/Paths.h"

namespace platform {

namespace {

std::filesystem::path XdgDir(const char* variable, const char* fallback_below_home) {
    std::filesystem::path base;
    if (const char* value = std::getenv(variable); value != nullptr && *value == '/') {
        base = value;
    } else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        base = std::filesystem::path(home) / fallback_below_home;
    } else {
        base = std::filesystem::temp_directory_path();
    }
    auto dir = base / "lorvex";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    return dir;
}

bool WriteAll(int fd, std::string_view content) {
    while (!content.empty()) {
        const ssize_t n = ::write(fd, content.data(), content.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        content.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

}  // namespace

std::filesystem::path ExecutableDir() {
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::current_path() : exe.parent_path();
}

std::filesystem::path UserConfigDir() {
    return XdgDir("XDG_CONFIG_HOME", ".config");
}
std::filesystem::path UserCacheDir() {
    return XdgDir("XDG_CACHE_HOME", ".cache");
}

bool IsDirWritable(const std::filesystem::path& dir) {
    return ::access(dir.c_str(), W_OK) == 0;
}

bool AtomicWriteFile(const std::filesystem::path& path, std::string_view content) {
    std::string temp = path.string() + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) return false;
    bool ok = WriteAll(fd, content) && ::fsync(fd) == 0;
    // mkstemp makes the file 0600; settings files are private anyway.
    ok = ::close(fd) == 0 && ok;
    if (ok) ok = ::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) {
        ::unlink(temp.c_str());
        return false;
    }
    // Make the rename itself durable.
    const int dir = ::open(path.parent_path().empty() ? "." : path.parent_path().c_str(),
                           O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

}  // namespace platform
