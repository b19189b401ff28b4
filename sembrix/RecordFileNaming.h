#pragma once
// Where record (MP4) and snapshot (JPEG) files go: one folder per kind of file, per day,
// per device and per channel under a root the host chooses, with names made of the time
// and the record type:
//
//   <root>/manual_record/20240501/<folder>/<channel>/093015-Manual.mp4
//   <root>/snap/20240501/<folder>/<channel>/0501-09'30'15-Snap.jpg
//
// Callers may write paths with "\" or "/"; results use the platform's separator. The
// folder and channel pieces often come from devices (channel and device names): they are
// made into single folder names, so no piece can climb out of the root or reach another
// folder.

#include "sembrix/SembrixExport.h"
#include "sembrix/SembrixTypes.h"

namespace platform {
class Clock;
}

enum Record_Type : int {
    RECORD_MANUAL = 0,
    RECORD_SCHEDULED = 1,
    RECORD_ALARM = 2,
    RECORD_SNAPSHOT = 3,
    RECORD_ALARM_IN_MANUAL = 4,  // an alarm that interrupted a manual record
};

#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wreturn-type-c-linkage"
#endif
extern "C" {

// "Manual", "Sched", "Alarm", "Snap", "Alarm" for types 0 to 4; "Sched" for any other.
SEMBRIX_EXPORT CString FormatRecType(int type);

// The full path of a new file of record type `type` at the current local time, creating
// its folders. A folder that cannot be created does not stop it: the path is returned all
// the same (StartRecord tries again; a snapshot with no folder is dropped).
SEMBRIX_EXPORT CString FormatNewFile(CString root, CString folder, CString channel, int type);

}  // extern "C"
#if defined(__clang__)
#pragma clang diagnostic pop
#endif

namespace sembrix {

#if defined(_WIN32)
constexpr char kPathSeparator = '\\';
#else
constexpr char kPathSeparator = '/';
#endif

// FormatNewFile reading the time from `clock`.
SEMBRIX_EXPORT CString FormatNewFile(const CString& root, const CString& folder,
                                     const CString& channel, int type, platform::Clock& clock);

// Every "\" and "/" made the platform's separator.
SEMBRIX_EXPORT CString ToPlatformSeparators(CString path);
// `first`, a separator unless `first` ends with one or `second` begins with one, `second`.
SEMBRIX_EXPORT CString JoinPath(const CString& first, const CString& second);
// A single folder name: separators and NUL become "-", and "." or ".." becomes dashes.
SEMBRIX_EXPORT CString SanitizePathPiece(const CString& piece);
// Each pair of separators made one, in one left-to-right pass.
SEMBRIX_EXPORT CString CollapseDoubleSeparators(const CString& path);

SEMBRIX_EXPORT bool FolderExists(const CString& path);
// An empty path fails and an existing folder succeeds; otherwise one trailing separator is
// dropped, the parent (the text before the last separator, or the file-system root) is
// created the same way, then the folder itself. A relative path's first piece is never
// created, so a path without any separator that does not exist fails.
SEMBRIX_EXPORT bool CreateFolderWithParents(const CString& path);

}  // namespace sembrix
