#pragma once
// The UI loop of the wx programs. Posted tasks wait in a queue of our own and run on the
// main thread in the order they came; one CallAfter at a time wakes the queue, so a burst
// of posts costs wx one event, and RunPending can drain the queue at shutdown without
// running anything else of the window's. Timers are wxTimers with window-timer semantics.
//
// Close() drops what is queued and everything posted later: a task never runs after the
// window it serves is gone. Construct, set timers, run pending work and close on the main
// thread; Post from any thread.

#include <cstdint>
#include <map>
#include <memory>

#include "common/platform/UiLoop.h"

namespace ui::wx {

class WxUiLoop final : public platform::UiLoop {
public:
    WxUiLoop();
    ~WxUiLoop() override;
    WxUiLoop(const WxUiLoop&) = delete;
    WxUiLoop& operator=(const WxUiLoop&) = delete;

    bool Post(Task task) override;
    void SetTimer(int id, uint32_t interval_ms) override;
    void KillTimer(int id) override;
    void SetTimerHandler(TimerHandler handler) override;
    void RunPending() override;
    uint32_t TickMs() override;
    bool IsUiThread() const override;

    // Stops every timer and drops the queued tasks; later posts return false.
    void Close();
    bool IsClosed() const;
    bool IsTimerActive(int id) const;
    // Tasks waiting to run.
    size_t Pending() const;

private:
    class Timer;
    struct Queue;

    void OnTimer(int id);

    std::shared_ptr<Queue> m_queue;  // shared with the wake-ups wx holds
    std::map<int, std::unique_ptr<Timer>> m_timers;
    TimerHandler m_handler;
};

}  // namespace ui::wx
