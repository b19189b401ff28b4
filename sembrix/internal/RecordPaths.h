#pragma once
// The path helpers behind FormatNewFile, for the library and its tests; none is exported.

#include "sembrix/RecordFileNaming.h"
#include "sembrix/SembrixTypes.h"

namespace platform {
class Clock;
}

namespace sembrix {

#if defined(_WIN32)
constexpr char kPathSeparator = '\\';
#else
constexpr char kPathSeparator = '/';
#endif

// FormatNewFile reading the time from `clock`.
CString FormatNewFile(const CString& root, const CString& folder, const CString& channel, int type,
                      platform::Clock& clock);

// Every "\" and "/" made the platform's separator.
CString ToPlatformSeparators(CString path);
// `first`, a separator unless `first` ends with one or `second` begins with one, `second`.
CString JoinPath(const CString& first, const CString& second);
// A single folder name: separators and NUL become "-", and "." or ".." becomes dashes.
CString SanitizePathPiece(const CString& piece);
// Each pair of separators made one, in one left-to-right pass.
CString CollapseDoubleSeparators(const CString& path);

bool FolderExists(const CString& path);
// An empty path fails and an existing folder succeeds; otherwise one trailing separator is
// dropped, the parent (the text before the last separator, or the file-system root) is
// created the same way, then the folder itself. A relative path's first piece is never
// created, so a path without any separator that does not exist fails.
bool CreateFolderWithParents(const CString& path);

}  // namespace sembrix
