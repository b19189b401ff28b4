// lorvex-logview: the debug log viewer. Takes the lines that the programs and the library
// send and prints each one on standard output.

#include <signal.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/debuglog/DebugLog.h"
#include "common/platform/LocalSocket.h"

namespace {

// The type the C and C++ standards allow a signal handler to write; volatile makes the loop read
// it afresh on each pass.
volatile sig_atomic_t g_stop = 0;
// Sets a flag and nothing more, since stdio calls are not allowed in a signal handler.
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
    // -1 means no limit: the loop stops only at 0, and only positive counts are reduced.
    long count = -1;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--fallback") {
            name = std::string(debuglog::kFallbackViewer);
        } else if (arg == "--count" && i + 1 < argc) {
            char* end = nullptr;
            count = std::strtol(argv[++i], &end, 10);
            // Refuses "5x", "0" and an empty argument, which strtol reads as 0.
            if (*end != '\0' || count < 1) return Usage();
        } else {
            return Usage();
        }
    }

    // The directory may already exist, so the mkdir result is ignored; if it is unusable, Bind
    // reports that.
    const std::string dir = debuglog::ViewerDirectory();
    ::mkdir(dir.c_str(), 0700);
    const std::string path = dir + "/" + name;
    auto socket = platform::LocalDatagramSocket::Open();
    const std::string error =
        socket.Valid() ? socket.Bind(path) : std::string("cannot open a local socket");
    if (!error.empty()) {
        std::fprintf(stderr, "lorvex-logview: cannot listen on %s: %s\n", path.c_str(),
                     error.c_str());
        return 1;
    }
    // Room for 1,048,576 bytes, so a burst can queue while lines are printed.
    socket.SetReceiveBufferBytes(1 << 20);

    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);

    // Line buffering makes each line appear at once even when the output is a pipe or a file.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::vector<char> buffer(70'000);
    while (!g_stop && count != 0) {
        // A short wait, so a signal ends the loop soon.
        const auto n = socket.Receive(std::span(buffer.data(), buffer.size() - 1), 200);
        if (!n) {
            if (platform::LastSocketError() == platform::sockerr::kTimedOut) continue;
            break;
        }
        // One byte was held back from Receive for this terminator, so a datagram without a NUL,
        // even one of 69,999 bytes, still ends inside the buffer.
        buffer[*n] = '\0';
        // The sender includes the terminating NUL; print the text up to it.
        std::printf("%s\n", buffer.data());
        // With --count 2 the value goes 2, 1, 0 and the loop ends; timeouts are not counted.
        if (count > 0) --count;
    }
    return 0;
}
