#pragma once
// Small system routines: clearing the PC's address-resolution cache after device addresses
// changed, and testing for the upgrade package.

#include <filesystem>

namespace util {

// Flushes the IPv4 neighbour (ARP) cache with the system's own tool, "ip -4 neigh flush all",
// started directly (no shell) and waited for. Changing the cache needs administrator
// rights; without them, or without the tool, the cache stays as it was and nothing is
// reported. Blocks until the tool has ended: call it from a worker thread. Returns 1.
int FlushArpCache();

// True when `path` names an existing file system entry that is not a directory; false for a
// missing path, a directory, or a null pointer.
bool FileExists(const char* path);
bool FileExists(const std::filesystem::path& path);

}  // namespace util
