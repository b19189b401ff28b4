#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "common/platform/FileIo.h"
#include "common/platform/internal/AtomicWrite.h"

namespace platform {

namespace {

constexpr std::string_view kTempInfix = ".tmp-";
constexpr size_t kTempRandomChars = 8;
constexpr int kMaxLinkHops = 40;
constexpr long kProcSuperMagic = 0x9fa0;
// A temporary file its writer has not locked yet is still empty; leave it this long.
constexpr time_t kUnlockedTempGraceS = 60;

FileResult Error(FileStatus status, int error = 0) {
    FileResult r;
    r.status = status;
    r.error = error;
    return r;
}

// ENOTDIR counts as missing too: a parent in the path is not a folder, so the file cannot exist.
FileResult SystemError(int error) {
    if (error == ENOENT || error == ENOTDIR) return Error(FileStatus::kMissing, error);
    return Error(FileStatus::kSystemError, error);
}

// Owns one descriptor and closes it on every return path. It takes a negative number as well, so
// the result of an open call can be wrapped first and tested afterwards. Copying is off because
// two owners would close the same number twice.
class Fd {
public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd() {
        if (m_fd >= 0) ::close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }
    // close() can report a late write error (NFS, quota); it counts.
    int Close() {
        const int rc = ::close(m_fd);
        // Cleared even when close fails, since Linux has released the number by then and a second
        // close could hit a descriptor opened by another thread.
        m_fd = -1;
        return rc;
    }

private:
    int m_fd;
};

FileContent ReadFd(int fd, const struct stat& st, size_t max_bytes) {
    FileContent out;
    // Reading one byte past the maximum tells a file that just fits from one that is too large:
    // with a maximum of 10, a file of 10 bytes passes and the 11th byte marks a larger one. The
    // greatest size_t is left alone because adding 1 would wrap it to 0.
    const size_t limit =
        max_bytes == std::numeric_limits<size_t>::max() ? max_bytes : max_bytes + 1;
    // The size is only a hint for the allocation. Files in /proc report 0 and others can grow, so
    // the loop reads until the end or the limit.
    if (S_ISREG(st.st_mode) && st.st_size > 0)
        out.bytes.reserve(std::min(static_cast<size_t>(st.st_size), limit));
    char buffer[64 * 1024];
    while (out.bytes.size() < limit) {
        const size_t want = std::min(sizeof buffer, limit - out.bytes.size());
        const ssize_t n = ::read(fd, buffer, want);
        if (n < 0) {
            if (errno == EINTR) continue;
            out.status = FileStatus::kSystemError;
            out.error = errno;
            out.bytes.clear();
            return out;
        }
        if (n == 0) break;
        out.bytes.append(buffer, static_cast<size_t>(n));
    }
    if (out.bytes.size() > max_bytes) {
        out.status = FileStatus::kTooLarge;
        out.bytes.clear();
    }
    return out;
}

bool WriteAll(int fd, std::string_view content) {
    while (!content.empty()) {
        const ssize_t n = ::write(fd, content.data(), content.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // A write may take only part of the data, so the rest goes round again.
        content.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

std::string RandomChars() {
    static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char raw[kTempRandomChars];
    if (::getrandom(raw, sizeof raw, 0) != static_cast<ssize_t>(sizeof raw)) {
        // No entropy source: the time and the process still make a name that O_EXCL checks.
        const auto seed = static_cast<unsigned long long>(::clock()) ^
                          static_cast<unsigned long long>(::getpid()) << 20 ^
                          static_cast<unsigned long long>(::time(nullptr));
        for (size_t i = 0; i < sizeof raw; ++i)
            raw[i] = static_cast<unsigned char>(seed >> (i * 5));
    }
    std::string s;
    for (const unsigned char c : raw) s += kAlphabet[c % (sizeof kAlphabet - 1)];
    return s;
}

// For "a.txt" this gives ".a.txt.tmp-" and 8 random characters, 19 in all. IsTemporaryFileOf
// checks this very shape, so the two must change together or stale files are no longer found.
std::string TempName(std::string_view target_name) {
    std::string name = ".";
    name += target_name;
    name += kTempInfix;
    name += RandomChars();
    return name;
}

std::filesystem::path FolderOf(const std::filesystem::path& path) {
    return path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
}

// Removes temporaries of `target_name` whose writer is gone. A live writer holds a lock on
// its file from the moment it has created it, so a file we can lock is abandoned.
void RemoveStaleTemporaries(int dir_fd, std::string_view target_name) {
    // closedir also closes the descriptor given to fdopendir, so the scan gets a duplicate and the
    // caller's stays open.
    const int scan_fd = ::dup(dir_fd);
    if (scan_fd < 0) return;
    DIR* dir = ::fdopendir(scan_fd);
    if (dir == nullptr) {
        ::close(scan_fd);
        return;
    }
    while (const dirent* entry = ::readdir(dir)) {
        if (!IsTemporaryFileOf(entry->d_name, target_name)) continue;
        // O_NOFOLLOW and O_NONBLOCK keep a link or a FIFO with a matching name from being followed
        // or waited for.
        Fd fd(::openat(dir_fd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (fd.get() < 0) continue;
        struct stat st {};
        if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) continue;
        if (st.st_size == 0 && ::time(nullptr) - st.st_mtime < kUnlockedTempGraceS) continue;
        ::unlinkat(dir_fd, entry->d_name, 0);
    }
    ::closedir(dir);
}

// Asks about the folder, not the link, because statfs would follow the link to the file system of
// its target.
bool InProcFs(const std::filesystem::path& link) {
    struct statfs fs {};
    return ::statfs(FolderOf(link).c_str(), &fs) == 0 &&
           static_cast<long>(fs.f_type) == kProcSuperMagic;
}

struct Resolved {
    std::filesystem::path target;
    bool through_proc = false;  // a /proc/…/fd link: an open file of some process, not a path
    bool loop = false;          // more links than the system follows: nothing to write to
};

// Follows links one at a time so that it can stop at one in /proc, whose text need not be a path
// that can be opened. A path that does not exist is returned as it stands, so a dangling link
// yields the place where the new file is created.
Resolved Resolve(const std::filesystem::path& path) {
    Resolved r{path, false, false};
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        struct stat st {};
        if (::lstat(r.target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return r;
        if (InProcFs(r.target)) {
            r.through_proc = true;
            return r;
        }
        std::error_code ec;
        const auto next = std::filesystem::read_symlink(r.target, ec);
        if (ec) return r;
        // A relative link counts from the folder that holds it: /a/b pointing to ../c becomes
        // /a/../c. The dots are left for the system to resolve, since dropping them as text goes
        // wrong when a folder is itself a link.
        r.target = next.is_absolute() ? next : FolderOf(r.target) / next;
    }
    struct stat st {};
    // A chain of exactly 40 links that ends at something else is still accepted; only a further
    // link counts as a loop.
    r.loop = ::lstat(r.target.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
    return r;
}

// Opens without O_CREAT or O_TRUNC, so the path must exist and old content is not cut. A failure
// midway leaves the part already written.
FileResult WriteInPlace(const std::filesystem::path& path, std::string_view content, int flags) {
    Fd fd(::open(path.c_str(), O_WRONLY | O_CLOEXEC | flags));
    if (fd.get() < 0) return SystemError(errno);
    if (!WriteAll(fd.get(), content)) return SystemError(errno);
    if (fd.Close() != 0) return SystemError(errno);
    return {};
}

}  // namespace

std::string FileResult::Message() const {
    switch (status) {
        case FileStatus::kOk:
            return "done";
        case FileStatus::kMissing:
            return error != 0 ? std::strerror(error) : "no such file";
        case FileStatus::kNotRegular:
            return "not a regular file";
        case FileStatus::kTooLarge:
            return "the file is too large";
        case FileStatus::kReadOnly:
            return "the file is read-only";
        case FileStatus::kSystemError:
            break;
    }
    return std::strerror(error);
}

FileContent ReadFile(const std::filesystem::path& path, const ReadOptions& options) {
    FileContent out;
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
    const int flags = O_RDONLY | O_CLOEXEC | (options.regular_only ? O_NONBLOCK : 0);
    Fd fd(::open(path.c_str(), flags));
    if (fd.get() < 0) {
        static_cast<FileResult&>(out) = SystemError(errno);
        return out;
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) {
        static_cast<FileResult&>(out) = SystemError(errno);
        return out;
    }
    // A folder can be opened for reading but not read as a file, so it is refused here even when
    // other non-regular files are allowed.
    if (S_ISDIR(st.st_mode) || (options.regular_only && !S_ISREG(st.st_mode))) {
        out.status = FileStatus::kNotRegular;
        return out;
    }
    return ReadFd(fd.get(), st, options.max_bytes);
}

// Pipes and terminals are accepted whatever `regular_only` says, and the descriptor stays open
// afterwards.
FileContent ReadStandardInput(const ReadOptions& options) {
    struct stat st {};
    if (::fstat(STDIN_FILENO, &st) != 0) {
        FileContent out;
        static_cast<FileResult&>(out) = SystemError(errno);
        return out;
    }
    if (S_ISDIR(st.st_mode)) {
        FileContent out;
        out.status = FileStatus::kNotRegular;
        return out;
    }
    return ReadFd(STDIN_FILENO, st, options.max_bytes);
}

bool IsTemporaryFileOf(std::string_view name, std::string_view target_name) {
    // The exact length comes first and keeps the later substrings in range. The random characters
    // themselves are not checked.
    if (name.size() != 1 + target_name.size() + kTempInfix.size() + kTempRandomChars) return false;
    if (name.front() != '.' || name.substr(1, target_name.size()) != target_name) return false;
    return name.substr(1 + target_name.size(), kTempInfix.size()) == kTempInfix;
}

std::filesystem::path ResolveWriteTarget(const std::filesystem::path& path) {
    return Resolve(path).target;
}

namespace {

enum class Temporary { kUnnamed, kNamed };

// Links an unnamed file into the folder under a temporary name, ready for the rename. By
// its descriptor where the kernel lets its opener do that (Linux 6.10 on, or with the right
// to), else through /proc. Errno of the last attempt on failure.
bool LinkUnnamed(int fd, int dir_fd, std::string_view target_name, std::string& temp) {
    char proc_path[32];
    std::snprintf(proc_path, sizeof proc_path, "/proc/self/fd/%d", fd);
    for (int attempt = 0; attempt < 16; ++attempt) {
        temp = TempName(target_name);
        if (::linkat(fd, "", dir_fd, temp.c_str(), AT_EMPTY_PATH) == 0) return true;
        if (errno == ENOENT &&
            ::linkat(AT_FDCWD, proc_path, dir_fd, temp.c_str(), AT_SYMLINK_FOLLOW) == 0)
            return true;
        if (errno != EEXIST) return false;
    }
    errno = EEXIST;
    return false;
}

FileResult WriteThrough(Temporary kind, const std::filesystem::path& path, std::string_view content,
                        const WriteOptions& options) {
    if (path.empty() || !path.has_filename()) return Error(FileStatus::kSystemError, EINVAL);
    const Resolved resolved = Resolve(path);
    if (resolved.loop) return Error(FileStatus::kSystemError, ELOOP);
    const std::filesystem::path& target = resolved.target;

    struct stat old {};
    const bool exists = ::stat(target.c_str(), &old) == 0;
    if (resolved.through_proc || (exists && !S_ISREG(old.st_mode))) {
        if (exists && S_ISDIR(old.st_mode)) return Error(FileStatus::kNotRegular);
        if (!options.direct_to_non_regular) return Error(FileStatus::kNotRegular);
        // A regular file behind /proc/self/fd is the caller's redirection: add to it as the
        // shell opened it, never truncate what ">>" asked to keep.
        const int flags = exists && S_ISREG(old.st_mode) ? O_APPEND : 0;
        return WriteInPlace(resolved.through_proc ? path : target, content, flags);
    }
    if (exists &&
        ((old.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(target.c_str(), W_OK) != 0))
        return Error(FileStatus::kReadOnly);

    const auto folder = FolderOf(target);
    const std::string target_name = target.filename().string();
    Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0) return SystemError(errno);

    // 0666 under the umask: the mode a new file would get from any other program.
    int raw_fd = -1;
    if (kind == Temporary::kUnnamed) {
        // A file without a name until it is whole: a writer killed half-way leaves nothing, so
        // no save has to look through the folder (thousands of labels) for what one left.
        raw_fd = ::openat(dir.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        if (raw_fd < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            return SystemError(errno);
        if (raw_fd < 0) kind = Temporary::kNamed;  // the file system has no unnamed files
    }
    std::string temp;
    if (kind == Temporary::kNamed) {
        RemoveStaleTemporaries(dir.get(), target_name);
        for (int attempt = 0; attempt < 16 && raw_fd < 0; ++attempt) {
            temp = TempName(target_name);
            raw_fd =
                ::openat(dir.get(), temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (raw_fd < 0 && errno != EEXIST) return SystemError(errno);
        }
        if (raw_fd < 0) return SystemError(EEXIST);
    }
    Fd fd(raw_fd);
    // Held until the file is renamed or removed: a locked temporary belongs to a live writer.
    ::flock(fd.get(), LOCK_EX);

    bool ok = true;
    if (exists) {
        ok = ::fchmod(fd.get(), old.st_mode & 07777) == 0;
        if (ok && (old.st_uid != ::geteuid() || old.st_gid != ::getegid()))
            (void)::fchown(fd.get(), old.st_uid, old.st_gid);  // only root may; best effort
    }
    // Without a flush, blocks allocated before the write: with nothing left to allocate late,
    // ext4 does not start writing the file out inside the rename that replaces the old one.
    if (ok && !options.durable && !content.empty())
        (void)::fallocate(fd.get(), 0, 0, static_cast<off_t>(content.size()));
    ok = ok && WriteAll(fd.get(), content);
    if (ok && options.durable) ok = ::fsync(fd.get()) == 0;
    if (!ok) {
        const int saved = errno;
        if (kind == Temporary::kNamed) ::unlinkat(dir.get(), temp.c_str(), 0);
        return SystemError(saved);
    }
    if (kind == Temporary::kUnnamed && !LinkUnnamed(fd.get(), dir.get(), target_name, temp)) {
        if (errno == EEXIST || errno == ENOSPC || errno == EDQUOT || errno == EROFS)
            return SystemError(errno);
        // Neither /proc nor the right to link by descriptor: a named temporary instead.
        return WriteThrough(Temporary::kNamed, path, content, options);
    }
    if (::renameat(dir.get(), temp.c_str(), dir.get(), target_name.c_str()) != 0) {
        const int saved = errno;
        ::unlinkat(dir.get(), temp.c_str(), 0);
        return SystemError(saved);
    }
    fd.Close();
    // Make the rename itself durable.
    if (options.durable) ::fsync(dir.get());
    return {};
}

}  // namespace

FileResult AtomicWriteFile(const std::filesystem::path& path, std::string_view content,
                           const WriteOptions& options) {
    return WriteThrough(Temporary::kUnnamed, path, content, options);
}

namespace internal {

FileResult AtomicWriteThroughNamedTemporary(const std::filesystem::path& path,
                                            std::string_view content, const WriteOptions& options) {
    return WriteThrough(Temporary::kNamed, path, content, options);
}

}  // namespace internal

}  // namespace platform
