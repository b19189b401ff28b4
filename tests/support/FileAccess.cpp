/*
 * Forks a child that clears three capabilities, runs the body and hands its result back as the
 * exit status, which the parent waits for. Dropping them in the child leaves the test process's
 * own privileges as they were.
 */
#include "tests/support/FileAccess.h"

#include <linux/capability.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

namespace {

bool DropOverrides() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (::syscall(SYS_capget, &header, data) != 0) return false;
    for (const int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) {
        // Capability sets are arrays of 32-bit words: number 1 is bit 1 of word 0. Clearing the
        // permitted set as well keeps the child from raising the capability again.
        const auto bit = 1u << (cap % 32);
        data[cap / 32].effective &= ~bit;
        data[cap / 32].permitted &= ~bit;
        data[cap / 32].inheritable &= ~bit;
    }
    return ::syscall(SYS_capset, &header, data) == 0;
}

}  // namespace

int RunWithFileModesEnforced(const std::function<int()>& body) {
    const pid_t pid = ::fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        // _exit skips the exit handlers and stdio buffers copied from the parent. A status holds 8
        // bits, so 256 would come back as 0.
        if (!DropOverrides()) ::_exit(250);
        ::_exit(body() & 0xFF);
    }
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

}  // namespace testsupport
