#include "common/debuglog/DebugLog.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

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

sockaddr_un Address(const std::string& path, socklen_t* len) {
    sockaddr_un sa{};
    sa.sun_family = AF_UNIX;
    std::strncpy(sa.sun_path, path.c_str(), sizeof sa.sun_path - 1);
    *len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + std::strlen(sa.sun_path) + 1);
    return sa;
}

bool ViewerAlive(int which) {
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    socklen_t len = 0;
    const sockaddr_un sa = Address(ViewerPath(which), &len);
    const bool alive = ::connect(fd, reinterpret_cast<const sockaddr*>(&sa), len) == 0;
    ::close(fd);
    return alive;
}

int LookUpViewer() {
    if (ViewerAlive(1)) return 1;
    if (ViewerAlive(2)) return 2;
    return 0;
}

// Sends the line with its terminating NUL, waiting at most the delivery time-out for a
// viewer that is slow to take it. Returns false when the viewer is gone.
bool Deliver(int which, const char* line, size_t length) {
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return true;
    timeval tv{};
    tv.tv_sec = kDeliveryTimeoutMs / 1000;
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    // Let long lines through in one datagram.
    int sndbuf = static_cast<int>(kMessageBytes * 2 + 4096);
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &sndbuf, sizeof sndbuf);
    socklen_t len = 0;
    const sockaddr_un sa = Address(ViewerPath(which), &len);
    bool alive = true;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&sa), len) != 0) {
        alive = false;
    } else {
        ssize_t n;
        do {
            n = ::send(fd, line, length + 1, MSG_NOSIGNAL);
        } while (n < 0 && errno == EINTR);
        if (n < 0 && (errno == ECONNREFUSED || errno == ENOTCONN)) alive = false;
    }
    ::close(fd);
    return alive;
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
