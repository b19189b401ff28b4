#pragma once
// AtomicWriteFile as file systems without unnamed files (O_TMPFILE) get it: the content goes
// into a named temporary beside the target, and each save first removes the temporaries that
// killed writers left. Here so that its tests can take that way on any file system.

#include <filesystem>
#include <string_view>

#include "common/platform/FileIo.h"

namespace platform::internal {

FileResult AtomicWriteThroughNamedTemporary(const std::filesystem::path& path,
                                            std::string_view content,
                                            const WriteOptions& options = {});

}  // namespace platform::internal
