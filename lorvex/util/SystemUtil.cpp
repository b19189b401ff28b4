/*
 * Clears the IPv4 neighbour cache by running the ip tool, and tests paths for an existing
 * non-directory.
 */
#include "lorvex/util/SystemUtil.h"

#include <sys/stat.h>

#include "common/debuglog/DebugLog.h"
#include "common/platform/Process.h"

namespace util {

int FlushArpCache() {
    const std::string tool = platform::FindSystemTool("ip");
    if (tool.empty()) {
        LORVEX_LOG(kLogError, "FlushArpCache: the ip tool is not installed");
        return 1;
    }
    platform::ProcessOptions options;
    options.wait = true;
    options.discard_output = true;
    const auto result = platform::StartProcess({tool, "-4", "neigh", "flush", "all"}, options);
    // A tool that could not be started is logged as an error, a non-zero exit only as information;
    // the caller gets 1 either way.
    if (!result.started)
        LORVEX_LOG(kLogError, "FlushArpCache: %s", result.error.c_str());
    else if (result.exit_code != 0)
        LORVEX_LOG(kLogInfo, "FlushArpCache: ip ended with %d (it needs administrator rights)",
                   result.exit_code);
    return 1;
}

bool FileExists(const char* path) {
    if (path == nullptr || *path == '\0') return false;
    struct stat info {};
    // stat follows symbolic links: a link to a file counts, one to a directory or to nothing does
    // not.
    return ::stat(path, &info) == 0 && !S_ISDIR(info.st_mode);
}

bool FileExists(const std::filesystem::path& path) {
    return FileExists(path.c_str());
}

}  // namespace util
