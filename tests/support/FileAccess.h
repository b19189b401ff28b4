#pragma once
// Root reads and writes every file whatever its mode, so a test of what happens to a file
// nobody may read would pass for the wrong reason or be skipped there. These run a piece of
// a test in a child process that has given up the capabilities that bypass file modes, so
// permissions count for root too.

#include <functional>

namespace testsupport {

// Runs `body` in a forked child without CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH and
// CAP_FOWNER and returns its result (0 … 255), or -1 when the child did not exit normally.
// `body` must not use GoogleTest assertions (they would not reach the parent).
int RunWithFileModesEnforced(const std::function<int()>& body);

}  // namespace testsupport
