#pragma once
// Reading and writing whole files. Nothing here throws: every failure comes back as a value
// with its reason, so "unreadable" is a case callers handle, not an exception that
// unwinds through them.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <string_view>

namespace platform {

enum class FileStatus : uint8_t {
    kOk,
    kMissing,      // no such file (or a folder on the way is missing)
    kNotRegular,   // a folder, FIFO, device or socket where a regular file was asked for
    kTooLarge,     // more bytes than the reader accepts
    kReadOnly,     // the file is there but its owner made it read-only
    kSystemError,  // anything else the system reported; `error` holds errno
};

struct FileResult {
    FileStatus status = FileStatus::kOk;
    int error = 0;  // errno for kSystemError

    explicit operator bool() const { return status == FileStatus::kOk; }
    // For the user: "not a regular file", "the file is read-only", strerror(error) ...
    std::string Message() const;
};

struct FileContent : FileResult {
    std::string bytes;
};

struct ReadOptions {
    // Read at most this many bytes; a longer file gives kTooLarge (after reading one more).
    size_t max_bytes = std::numeric_limits<size_t>::max();
    // Only a regular file is opened: a FIFO or device is refused before anything waits on it.
    bool regular_only = true;
};

FileContent ReadFile(const std::filesystem::path& path, const ReadOptions& options = {});
// Standard input, up to `options.max_bytes` (regular_only does not apply).
FileContent ReadStandardInput(const ReadOptions& options = {});

struct WriteOptions {
    // Flush the file and its folder to disk before and after the rename. Settings need
    // it; an image the user writes and prints right away does not.
    bool durable = true;
    // A target that is not a regular file (a pipe, /dev/stdout) is written in place;
    // without this it is refused.
    bool direct_to_non_regular = false;
};

// Replaces the file at `path` with `content` through a temporary file in the same folder and
// a rename, so readers see the old file or the new one, never a part. A symbolic link is
// followed and its target replaced; the old file's mode stays (a new file gets the
// process's default); a file without any write permission is refused (kReadOnly) and left
// as it is. A writer killed half-way leaves nothing where the file system has unnamed files
// (O_TMPFILE); elsewhere the next save of the file removes the temporary it left.
FileResult AtomicWriteFile(const std::filesystem::path& path, std::string_view content,
                           const WriteOptions& options = {});

// The file AtomicWriteFile writes to for `path`: symbolic links followed to their end.
std::filesystem::path ResolveWriteTarget(const std::filesystem::path& path);

// Whether `name` (a file name without folder) is a temporary file of AtomicWriteFile for a
// target called `target_name`.
bool IsTemporaryFileOf(std::string_view name, std::string_view target_name);

}  // namespace platform
