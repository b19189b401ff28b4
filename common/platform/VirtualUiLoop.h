#pragma once
// A deterministic UiLoop on a VirtualClock: tests decide when posted tasks run and how far
// time moves, so "ten seconds after Refresh" runs in microseconds and in a fixed order.

#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "common/platform/Clock.h"
#include "common/platform/UiLoop.h"

namespace platform {

class VirtualUiLoop final : public UiLoop {
public:
    explicit VirtualUiLoop(VirtualClock& clock);

    bool Post(Task task) override;
    void SetTimer(int id, uint32_t interval_ms) override;
    void KillTimer(int id) override;
    void SetTimerHandler(TimerHandler handler) override;
    uint32_t TickMs() override { return m_clock.TickMs(); }
    bool IsUiThread() const override;

    // Runs posted tasks (also those they post) until none is left; timers do not fire.
    void RunUntilIdle();
    void RunPending() override { RunUntilIdle(); }
    // Moves virtual time forward by `ms` in steps, firing each timer at its due time, in
    // due order, and running posted tasks between firings.
    void AdvanceBy(uint32_t ms);
    // Every timer fires this much after its due time from now on, as on a busy real loop.
    void SetLateness(uint32_t late_ms) { m_lateMs = late_ms; }
    bool TimerActive(int id) const;
    void Close();

private:
    VirtualClock& m_clock;
    mutable std::mutex m_mutex;
    std::deque<Task> m_tasks;
    struct Timer {
        uint32_t interval_ms;
        uint64_t due;  // VirtualClock::ElapsedMs() at which it fires
    };
    std::map<int, Timer> m_timers;
    TimerHandler m_timerHandler;
    std::thread::id m_uiThread;
    uint32_t m_lateMs = 0;
    bool m_closed = false;
};

}  // namespace platform
