#include "common/debuglog/DebugLog.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "common/platform/LocalSocket.h"

namespace debuglog {

namespace {

constexpr size_t kLineFormatChars = 1023;
constexpr size_t kMessageBytes = 65536;

std::mutex g_sinkMutex;
LineSink g_sink;

// The cached viewer: 0 none, 1 preferred, 2 fallback. A single word, read and replaced
// without a lock: two threads that look it up at once find the same viewer.
std::atomic<int> g_viewer{-1};

std::string ViewerPath(int which) {
    return ViewerDirectory() + "/" + std::string(which == 1 ? kPreferredViewer : kFallbackViewer);
}

bool ViewerAlive(int which) {
    auto socket = platform::LocalDatagramSocket::Open();
    return socket.Valid() && socket.Connect(ViewerPath(which));
}

int LookUpViewer() {
    if (ViewerAlive(1)) return 1;
    if (ViewerAlive(2)) return 2;
    return 0;
}

// Sends the line with its terminating NUL, waiting at most the delivery time-out for a
// viewer that is slow to take it. Returns false when the viewer is gone.
bool Deliver(int which, const char* line, size_t length) {
    auto socket = platform::LocalDatagramSocket::Open();
    if (!socket.Valid()) return true;
    socket.SetSendTimeoutMs(kDeliveryTimeoutMs);
    // Let long lines through in one datagram.
    socket.SetSendBufferBytes(static_cast<int>(kMessageBytes * 2 + 4096));
    if (!socket.Connect(ViewerPath(which))) return false;
    if (socket.Send(std::string_view(line, length + 1)) < 0) {
        const int error = platform::LastSocketError();
        if (error == platform::sockerr::kConnectionRefused ||
            error == platform::sockerr::kNotConnected)
            return false;
    }
    return true;
}

}  // namespace

std::string ViewerDirectory() {
    if (const char* dir = std::getenv("LORVEX_LOG_DIR"); dir != nullptr && *dir != '\0') return dir;
    if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run != nullptr && *run != '\0')
        return std::string(run) + "/lorvex-log";
    return "/tmp/lorvex-log-" + std::to_string(::getuid());
}

LineSink SetLineSink(LineSink sink) {
    std::lock_guard lock(g_sinkMutex);
    std::swap(g_sink, sink);
    return sink;
}

void ResetViewerCache() {
    g_viewer.store(-1);
}

}  // namespace debuglog

int LogDebug(const LogSite& site, const char* format, ...) {
    using namespace debuglog;

    // The caller's format is embedded in the line format before the expansion, so its
    // placeholders take the caller's arguments in order.
    char line_format[kLineFormatChars + 1] = {};
    std::snprintf(line_format, sizeof line_format, "$$@@%s(%d)$$@@%d$$@@%s", site.file, site.line,
                  site.level, format);

    static thread_local std::vector<char> message(kMessageBytes);
    std::fill(message.begin(), message.end(), '\0');
    va_list args;
    va_start(args, format);
    const int written = std::vsnprintf(message.data(), kMessageBytes, line_format, args);
    va_end(args);
    if (written < 0) return 0;
    const size_t length = std::min(static_cast<size_t>(written), kMessageBytes - 1);

    {
        std::lock_guard lock(g_sinkMutex);
        if (g_sink) g_sink(std::string_view(message.data(), length));
    }

    int viewer = g_viewer.load();
    if (viewer <= 0) {
        viewer = LookUpViewer();
        g_viewer.store(viewer);
    }
    if (viewer == 0) return 0;
    if (!Deliver(viewer, message.data(), length)) {
        // The cached viewer is gone: look again, once, and send there.
        viewer = LookUpViewer();
        g_viewer.store(viewer);
        if (viewer != 0) Deliver(viewer, message.data(), length);
    }
    return 0;
}
