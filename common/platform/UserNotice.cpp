/*
 * Keeps one process-wide message handler under a mutex, with standard error as the fallback.
 */
#include "common/platform/UserNotice.h"

#include <cstdio>
#include <mutex>

namespace platform {

namespace {
std::mutex g_mutex;
MessageBoxHandler g_handler;
}  // namespace

void ShowMessageBox(const std::string& text) {
    MessageBoxHandler handler;
    {
        // Only the copy is made under the lock, so a handler that blocks does not hold up other
        // threads.
        std::lock_guard lock(g_mutex);
        handler = g_handler;
    }
    if (handler) {
        handler(text);
    } else {
        std::fprintf(stderr, "%s\n", text.c_str());
    }
}

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler) {
    std::lock_guard lock(g_mutex);
    std::swap(g_handler, handler);
    return handler;
}

}  // namespace platform
