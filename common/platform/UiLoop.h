#pragma once
// What the toolkit-free controller needs from a UI thread: posting work to it, periodic
// window timers by id, and the tick counter. The wx binding uses CallAfter and wxTimer;
// EventLoop serves the command-line programs; VirtualUiLoop runs tests on virtual time.

#include <cstdint>
#include <functional>

namespace platform {

class UiLoop {
public:
    using Task = std::function<void()>;
    using TimerHandler = std::function<void(int timer_id)>;

    virtual ~UiLoop() = default;

    // Runs `task` on the UI thread, later. Callable from any thread. Returns false, and
    // drops the task, when the loop is closed. A task owns what it carries.
    virtual bool Post(Task task) = 0;

    // Window-timer semantics: the timer fires every `interval_ms` until killed; setting an
    // existing id restarts it with the new interval. Call on the UI thread (workers post).
    virtual void SetTimer(int id, uint32_t interval_ms) = 0;
    virtual void KillTimer(int id) = 0;
    // Receives every timer firing, on the UI thread.
    virtual void SetTimerHandler(TimerHandler handler) = 0;

    // Runs the tasks posted so far (and those they post) before returning; no timers.
    // Used at shutdown, so that posted replies and results are still handled.
    virtual void RunPending() = 0;

    virtual uint32_t TickMs() = 0;
    virtual bool IsUiThread() const = 0;
};

}  // namespace platform
