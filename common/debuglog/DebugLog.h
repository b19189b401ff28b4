#pragma once
// The diagnostic line channel shared by every program and the library. A line is
// "$$@@<file>(<line>)$$@@<level>$$@@<message>" and goes to a log viewer if one runs
// (lorvex-logview); without a viewer it is dropped. There is no log file.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

struct LogSite {
    const char* file;
    int line;
    int level;
};

// Levels: caught exceptions and transfer traces, failures and commands sent, information.
constexpr int kLogTrace = 16;
constexpr int kLogError = 256;
constexpr int kLogInfo = 4096;

// Formats and delivers one line; always returns 0. Callable from any thread. The message
// is cut at 65 535 characters, the line format (site plus the caller's format) at 1 023.
int LogDebug(const LogSite& site, const char* format, ...) __attribute__((format(printf, 2, 3)));

#define LORVEX_LOG(level, ...) LogDebug(LogSite{__FILE__, __LINE__, (level)}, __VA_ARGS__)

namespace debuglog {

// Viewer endpoints: a local datagram socket per viewer name, in this folder
// ($LORVEX_LOG_DIR, else $XDG_RUNTIME_DIR/lorvex-log, else /tmp/lorvex-log-<uid>).
std::string ViewerDirectory();
// The viewer names in order of preference.
constexpr std::string_view kPreferredViewer = "DT ";
constexpr std::string_view kFallbackViewer = "DebugHelper ";
constexpr uint32_t kDeliveryTimeoutMs = 10'000;

// Test hook: every formatted line is also handed to `sink` (nullptr removes it).
// Returns the previous sink.
using LineSink = std::function<void(std::string_view line)>;
LineSink SetLineSink(LineSink sink);

// Forgets the cached viewer, as at process start.
void ResetViewerCache();

}  // namespace debuglog
