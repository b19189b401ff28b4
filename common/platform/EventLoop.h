#pragma once
// A real UiLoop for programs without a window: the thread that calls Run() is the UI
// thread; posts and timers run there until Quit().

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "common/platform/Clock.h"
#include "common/platform/UiLoop.h"

namespace platform {

class EventLoop final : public UiLoop {
public:
    explicit EventLoop(Clock& clock = SystemClock());
    ~EventLoop() override;

    bool Post(Task task) override;
    void SetTimer(int id, uint32_t interval_ms) override;
    void KillTimer(int id) override;
    void SetTimerHandler(TimerHandler handler) override;
    uint32_t TickMs() override { return m_clock.TickMs(); }
    bool IsUiThread() const override;

    // Runs until Quit() or until `max_ms` have passed (0: no limit). The calling thread
    // becomes the UI thread.
    void Run(uint32_t max_ms = 0);
    // Runs the tasks already posted (and those they post), without waiting or timers.
    void RunPending() override;
    // Callable from any thread; Run() returns after the task in progress.
    void Quit();
    // Closes the loop for good: later posts are dropped, queued ones are discarded.
    void Close();

private:
    struct Timer {
        uint32_t interval_ms;
        uint32_t due;
    };

    Clock& m_clock;
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<Task> m_tasks;
    std::map<int, Timer> m_timers;
    TimerHandler m_timerHandler;
    std::thread::id m_uiThread;
    bool m_quit = false;
    bool m_closed = false;
};

}  // namespace platform
