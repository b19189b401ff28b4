#pragma once
// Starting another program: the system's tools and the desktop's browser.

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct ProcessOptions {
    // Wait until the program has ended and report its exit code. Without it the program runs
    // on in its own session and is reaped in the background.
    bool wait = false;
    // Standard output and error go to /dev/null (a tool's chatter is not ours to show).
    bool discard_output = false;
    // With `wait`: standard output and error are read into ProcessResult::output (the first
    // 64 KiB), and a program still running after `timeout_ms` (0: no limit) is killed.
    bool capture_output = false;
    uint32_t timeout_ms = 0;
};

struct ProcessResult {
    bool started = false;
    // With `wait`: the exit status, or 128 + the signal that ended it. Otherwise -1.
    int exit_code = -1;
    // Why it did not start.
    std::string error;
    // With `capture_output`: what it wrote, and whether it was killed for taking too long.
    std::string output;
    bool timed_out = false;
};

// Starts argv[0] with the arguments argv[1…] as they are: no shell is involved, so no
// argument is ever interpreted. A name without "/" is looked up in PATH. Standard input is
// /dev/null, no other descriptor is inherited, and signals have their default handling.
ProcessResult StartProcess(const std::vector<std::string>& argv,
                           const ProcessOptions& options = {});

// The first of /usr/sbin, /sbin, /usr/bin and /bin that holds an executable `name`;
// empty when none does. For the system's own tools, which PATH need not cover.
std::string FindSystemTool(const std::string& name);

}  // namespace platform
