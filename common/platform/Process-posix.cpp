/*
 * Starts programs with posix_spawnp and collects how they ended. StartProcess builds the argument
 * array, lets SpawnSetup describe the child's descriptors, signals and session, and then takes one
 * of three paths: read the output and wait, just wait, or leave the reaping to a detached thread.
 * FindSystemTool yields a full path that can serve as argv[0], which keeps PATH out of the lookup.
 */
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "common/platform/Process.h"

extern char** environ;

namespace platform {

namespace {

// Reaps the child, retrying when a signal interrupts the wait. A child ended by SIGKILL (9) gives
// 128 + 9 = 137; -1 means the wait failed.
int WaitForExit(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

constexpr size_t kMaxCapturedBytes = 64 * 1024;

// Reads the pipe until the program closes it or the time is up; false on time-out.
bool ReadOutput(int fd, uint32_t timeout_ms, std::string& output) {
    // One deadline covers the whole read, so a program that keeps writing small pieces cannot
    // extend its time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    char buffer[4096];
    for (;;) {
        int wait_ms = -1;
        if (timeout_ms != 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            wait_ms = static_cast<int>(left.count());
        }
        pollfd readable{fd, POLLIN, 0};
        const int ready = ::poll(&readable, 1, wait_ms);
        if (ready < 0 && errno == EINTR) continue;
        if (ready == 0) return false;
        // Any other poll failure ends the reading like end of output, so it is not reported as a
        // time-out.
        if (ready < 0) return true;
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return true;
        // Past the limit room is 0 and the bytes are dropped, but reading goes on; otherwise the
        // program would block on a full pipe. With 65000 bytes held, a read of 4096 adds only 536.
        const size_t room = kMaxCapturedBytes - std::min(kMaxCapturedBytes, output.size());
        output.append(buffer, std::min(room, static_cast<size_t>(got)));
    }
}

// Owns the spawn actions and attributes. The actions run in the child in the order added, so the
// closing of descriptors from 3 up must come last, after the pipe has been duplicated onto 1 and
// 2.
class SpawnSetup {
public:
    SpawnSetup(const ProcessOptions& options, int output_fd) {
        ::posix_spawn_file_actions_init(&m_actions);
        ::posix_spawnattr_init(&m_attr);
        ::posix_spawn_file_actions_addopen(&m_actions, 0, "/dev/null", O_RDONLY, 0);
        if (output_fd >= 0) {
            ::posix_spawn_file_actions_adddup2(&m_actions, output_fd, 1);
            ::posix_spawn_file_actions_adddup2(&m_actions, output_fd, 2);
        } else if (options.discard_output) {
            ::posix_spawn_file_actions_addopen(&m_actions, 1, "/dev/null", O_WRONLY, 0);
            ::posix_spawn_file_actions_adddup2(&m_actions, 1, 2);
        }
        ::posix_spawn_file_actions_addclosefrom_np(&m_actions, 3);
        // Blocked and ignored signals would otherwise carry over from this process into the new
        // program.
        sigset_t none;
        sigset_t all;
        sigemptyset(&none);
        sigfillset(&all);
        ::posix_spawnattr_setsigmask(&m_attr, &none);
        ::posix_spawnattr_setsigdefault(&m_attr, &all);
        short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
        if (!options.wait) flags |= POSIX_SPAWN_SETSID;
        ::posix_spawnattr_setflags(&m_attr, flags);
    }
    ~SpawnSetup() {
        ::posix_spawn_file_actions_destroy(&m_actions);
        ::posix_spawnattr_destroy(&m_attr);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    const posix_spawn_file_actions_t* Actions() const { return &m_actions; }
    const posix_spawnattr_t* Attributes() const { return &m_attr; }

private:
    posix_spawn_file_actions_t m_actions;
    posix_spawnattr_t m_attr;
};

}  // namespace

ProcessResult StartProcess(const std::vector<std::string>& argv, const ProcessOptions& options) {
    ProcessResult result;
    if (argv.empty() || argv.front().empty()) {
        result.error = "no program given";
        return result;
    }
    // These pointers borrow from argv, which outlives the spawn call; the list must end with a
    // null pointer.
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);

    const bool capture = options.capture_output && options.wait;
    int pipe_fds[2] = {-1, -1};
    if (capture && ::pipe2(pipe_fds, O_CLOEXEC) != 0) {
        result.error = std::string("pipe: ") + std::strerror(errno);
        return result;
    }
    const SpawnSetup setup(options, pipe_fds[1]);
    pid_t pid = 0;
    const int rc =
        ::posix_spawnp(&pid, args[0], setup.Actions(), setup.Attributes(), args.data(), environ);
    // The parent must drop its own write end, or the read below would never see end of file.
    if (pipe_fds[1] >= 0) ::close(pipe_fds[1]);
    if (rc != 0) {
        if (pipe_fds[0] >= 0) ::close(pipe_fds[0]);
        result.error = argv.front() + ": " + std::strerror(rc);
        return result;
    }
    result.started = true;
    if (capture) {
        if (!ReadOutput(pipe_fds[0], options.timeout_ms, result.output)) {
            result.timed_out = true;
            ::kill(pid, SIGKILL);
        }
        ::close(pipe_fds[0]);
        result.exit_code = WaitForExit(pid);
    } else if (options.wait) {
        result.exit_code = WaitForExit(pid);
    } else {
        // Someone has to wait for the child, or it would stay a zombie after it ends.
        std::thread([pid] { WaitForExit(pid); }).detach();
    }
    return result;
}

std::string FindSystemTool(const std::string& name) {
    // A name with a slash could lead outside the listed folders, so it counts as not found.
    if (name.empty() || name.find('/') != std::string::npos) return {};
    static constexpr std::array<const char*, 4> kDirs = {"/usr/sbin/", "/sbin/", "/usr/bin/",
                                                         "/bin/"};
    for (const char* dir : kDirs) {
        std::string path = dir + name;
        if (::access(path.c_str(), X_OK) == 0) return path;
    }
    return {};
}

}  // namespace platform
