#include "sembrix/RecordFileNaming.h"

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "common/platform/Clock.h"
#include "sembrix/internal/RecordPaths.h"

namespace sembrix {

namespace {

std::tm LocalTime(int64_t seconds) {
    const auto t = static_cast<std::time_t>(seconds);
    std::tm tm{};
#if defined(_WIN32)
    localtime_s(&tm, &t);
#else
    localtime_r(&t, &tm);
#endif
    return tm;
}

CString TimeText(const std::tm& tm, const char* format) {
    char text[64];
    const size_t n = std::strftime(text, sizeof text, format, &tm);
    return CString(text, static_cast<int>(n));
}

bool IsDirectory(const std::string& path) {
    std::error_code ec;
    return !path.empty() && std::filesystem::is_directory(std::filesystem::path(path), ec);
}

bool PathExists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::symlink_status(std::filesystem::path(path), ec).type() !=
           std::filesystem::file_type::not_found;
}

// Names have one-second resolution: a segment that rolls over by size, or a second snapshot,
// within the same second would otherwise truncate the file written just before it.
CString FirstFreeName(const CString& directory, const CString& stem, const char* extension) {
    CString name = stem + extension;
    for (int n = 2; PathExists((directory + kPathSeparator + name).Str()); ++n) {
        // Not std::to_string: its inline templates would be exported from the library.
        char counter[16];
        std::snprintf(counter, sizeof counter, "-%d", n);
        name = stem + counter + extension;
    }
    return name;
}

// Type 4 shares the manual folder but keeps the alarm label: such a file is
// manual_record/.../093015-Alarm.mp4.
const char* TypeFolder(int type) {
    switch (type) {
        case RECORD_MANUAL:
        case RECORD_ALARM_IN_MANUAL:
            return "manual_record";
        case RECORD_SNAPSHOT:
            return "snap";
        default:
            return "sche_record";
    }
}

}  // namespace

CString ToPlatformSeparators(CString path) {
    path.Replace('\\', kPathSeparator);
    path.Replace('/', kPathSeparator);
    return path;
}

CString JoinPath(const CString& first, const CString& second) {
    CString a = ToPlatformSeparators(first);
    const CString b = ToPlatformSeparators(second);
    const bool aEnds = !a.IsEmpty() && a[a.GetLength() - 1] == kPathSeparator;
    const bool bBegins = !b.IsEmpty() && b[0] == kPathSeparator;
    // A separator on both sides is kept: "a/" and "/b" give "a//b", which FormatNewFile reduces at
    // its end.
    if (!aEnds && !bBegins) a += kPathSeparator;
    return a += b;
}

CString SanitizePathPiece(const CString& piece) {
    std::string text = piece.Str();
    for (char& c : text) {
        if (c == '/' || c == '\\' || c == '\0') c = '-';
    }
    // Runs after the separators are gone: "../x" has already become the ordinary name "..-x", so
    // what is left to change is a piece made of one or two dots alone.
    if (text == "." || text == "..") text.assign(text.size(), '-');
    return CString(std::move(text));
}

CString CollapseDoubleSeparators(const CString& path) {
    CString result = path;
    const char pair[] = {kPathSeparator, kPathSeparator, '\0'};
    const char single[] = {kPathSeparator, '\0'};
    result.Replace(pair, single);
    return result;
}

bool FolderExists(const CString& path) {
    return IsDirectory(ToPlatformSeparators(path).Str());
}

bool CreateFolderWithParents(const CString& path) {
    const std::string full = ToPlatformSeparators(path).Str();
    // Walk up by prefix lengths (no recursion: a long path costs no stack),
    // then create from the topmost missing folder down.
    std::vector<size_t> missing;
    // With "/a" present and "/a/b/c" asked for, the walk records lengths 6 and 4 and stops at 2;
    // read backwards they create "/a/b", then "/a/b/c".
    size_t length = full.size();
    while (true) {
        if (length == 0) return false;
        if (IsDirectory(full.substr(0, length))) break;
        if (full[length - 1] == kPathSeparator && --length == 0) return false;
        missing.push_back(length);
        const size_t cut = full.rfind(kPathSeparator, length - 1);
        if (cut == std::string::npos) return false;
        length = cut == 0 ? 1 : cut;  // the parent of "/a" is the file-system root
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        const std::string folder = full.substr(0, *it);
        std::error_code ec;
        std::filesystem::create_directory(std::filesystem::path(folder), ec);
        // Asks the disk instead of relying on the call's result: a folder another thread made
        // meanwhile counts as success, a plain file of that name as failure.
        if (!IsDirectory(folder)) return false;
    }
    return true;
}

CString FormatNewFile(const CString& root, const CString& folder, const CString& channel, int type,
                      platform::Clock& clock) {
    const CString base = ToPlatformSeparators(root);
    if (!FolderExists(base)) CreateFolderWithParents(base);

    const std::tm now = LocalTime(clock.WallSeconds());
    CString directory =
        JoinPath(JoinPath(JoinPath(base, TypeFolder(type)), TimeText(now, "%Y%m%d")),
                 SanitizePathPiece(folder));
    directory += kPathSeparator;
    directory += SanitizePathPiece(channel);
    if (!FolderExists(directory)) CreateFolderWithParents(directory);

    const CString name =
        type == RECORD_SNAPSHOT
            ? FirstFreeName(directory, TimeText(now, "%m%d-%H'%M'%S") + "-" + FormatRecType(type),
                            ".jpg")
            : FirstFreeName(directory, TimeText(now, "%H%M%S") + "-" + FormatRecType(type), ".mp4");
    return CollapseDoubleSeparators(directory + kPathSeparator + name);
}

}  // namespace sembrix

extern "C" CString FormatRecType(int type) {
    switch (type) {
        case RECORD_MANUAL:
            return "Manual";
        case RECORD_ALARM:
        case RECORD_ALARM_IN_MANUAL:
            return "Alarm";
        case RECORD_SNAPSHOT:
            return "Snap";
        default:
            return "Sched";
    }
}

extern "C" CString FormatNewFile(CString root, CString folder, CString channel, int type) {
    return sembrix::FormatNewFile(root, folder, channel, type, platform::SystemClock());
}
