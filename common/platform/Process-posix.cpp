#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <thread>

#include "common/platform/Process.h"

extern char** environ;

namespace platform {

namespace {

int WaitForExit(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

class SpawnSetup {
public:
    explicit SpawnSetup(const ProcessOptions& options) {
        ::posix_spawn_file_actions_init(&m_actions);
        ::posix_spawnattr_init(&m_attr);
        ::posix_spawn_file_actions_addopen(&m_actions, 0, "/dev/null", O_RDONLY, 0);
        if (options.discard_output) {
            ::posix_spawn_file_actions_addopen(&m_actions, 1, "/dev/null", O_WRONLY, 0);
            ::posix_spawn_file_actions_adddup2(&m_actions, 1, 2);
        }
        ::posix_spawn_file_actions_addclosefrom_np(&m_actions, 3);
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
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);

    const SpawnSetup setup(options);
    pid_t pid = 0;
    const int rc = ::posix_spawnp(&pid, args[0], setup.Actions(), setup.Attributes(), args.data(), environ);
    if (rc != 0) {
        result.error = argv.front() + ": " + std::strerror(rc);
        return result;
    }
    result.started = true;
    if (options.wait) {
        result.exit_code = WaitForExit(pid);
    } else {
        std::thread([pid] { WaitForExit(pid); }).detach();
    }
    return result;
}

std::string FindSystemTool(const std::string& name) {
    if (name.empty() || name.find('/') != std::string::npos) return {};
    static constexpr std::array<const char*, 4> kDirs = {"/usr/sbin/", "/sbin/", "/usr/bin/", "/bin/"};
    for (const char* dir : kDirs) {
        std::string path = dir + name;
        if (::access(path.c_str(), X_OK) == 0) return path;
    }
    return {};
}

}  // namespace platform
