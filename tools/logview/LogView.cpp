// lorvex-logview: the debug log viewer. Takes the lines that the programs and the library
// send and prints each one on standard output.

#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/debuglog/DebugLog.h"

namespace {

volatile sig_atomic_t g_stop = 0;
void OnSignal(int) {
    g_stop = 1;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: lorvex-logview [--fallback] [--count N]\n"
                 "  Receives debug lines in %s and prints them.\n"
                 "  --fallback  listen as the fallback viewer \"DebugHelper \" instead of \"DT \"\n"
                 "  --count N   exit after N lines\n",
                 debuglog::ViewerDirectory().c_str());
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string name(debuglog::kPreferredViewer);
    long count = -1;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--fallback") {
            name = std::string(debuglog::kFallbackViewer);
        } else if (arg == "--count" && i + 1 < argc) {
            char* end = nullptr;
            count = std::strtol(argv[++i], &end, 10);
            if (*end != '\0' || count < 1) return Usage();
        } else {
            return Usage();
        }
    }

    const std::string dir = debuglog::ViewerDirectory();
    ::mkdir(dir.c_str(), 0700);
    const std::string path = dir + "/" + name;
    sockaddr_un sa{};
    sa.sun_family = AF_UNIX;
    if (path.size() >= sizeof sa.sun_path) {
        std::fprintf(stderr, "lorvex-logview: path too long: %s\n", path.c_str());
        return 1;
    }
    std::memcpy(sa.sun_path, path.c_str(), path.size() + 1);

    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ::unlink(path.c_str());
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        std::fprintf(stderr, "lorvex-logview: cannot listen on %s: %s\n", path.c_str(),
                     std::strerror(errno));
        return 1;
    }
    int rcvbuf = 1 << 20;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &rcvbuf, sizeof rcvbuf);

    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);

    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::vector<char> buffer(70'000);
    while (!g_stop && count != 0) {
        const ssize_t n = ::recv(fd, buffer.data(), buffer.size() - 1, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        buffer[static_cast<size_t>(n)] = '\0';
        // The sender includes the terminating NUL; print the text up to it.
        std::printf("%s\n", buffer.data());
        if (count > 0) --count;
    }
    ::close(fd);
    ::unlink(path.c_str());
    return 0;
}
