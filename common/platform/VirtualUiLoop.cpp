/*
 * Simulates a UI loop whose tasks and timers run only inside RunUntilIdle and AdvanceBy, on the
 * thread that calls them. One mutex guards the task queue, the timers and the handler, and it is
 * released before any callback, so callbacks may post tasks or change timers. The thread that
 * constructs the loop counts as the UI thread.
 */
#include "common/platform/VirtualUiLoop.h"

namespace platform {

VirtualUiLoop::VirtualUiLoop(VirtualClock& clock)
    : m_clock(clock), m_uiThread(std::this_thread::get_id()) {}

bool VirtualUiLoop::Post(Task task) {
    std::lock_guard lock(m_mutex);
    if (m_closed) return false;
    m_tasks.push_back(std::move(task));
    return true;
}

void VirtualUiLoop::SetTimer(int id, uint32_t interval_ms) {
    std::lock_guard lock(m_mutex);
    m_timers[id] = Timer{interval_ms, m_clock.ElapsedMs() + interval_ms};
}

void VirtualUiLoop::KillTimer(int id) {
    std::lock_guard lock(m_mutex);
    m_timers.erase(id);
}

void VirtualUiLoop::SetTimerHandler(TimerHandler handler) {
    std::lock_guard lock(m_mutex);
    m_timerHandler = std::move(handler);
}

bool VirtualUiLoop::IsUiThread() const {
    return std::this_thread::get_id() == m_uiThread;
}

bool VirtualUiLoop::TimerActive(int id) const {
    std::lock_guard lock(m_mutex);
    return m_timers.count(id) != 0;
}

// Queued tasks are dropped without running, and later posts are refused.
void VirtualUiLoop::Close() {
    std::lock_guard lock(m_mutex);
    m_closed = true;
    m_tasks.clear();
    m_timers.clear();
}

void VirtualUiLoop::RunUntilIdle() {
    for (;;) {
        Task task;
        {
            std::lock_guard lock(m_mutex);
            if (m_tasks.empty()) return;
            task = std::move(m_tasks.front());
            m_tasks.pop_front();
        }
        task();
    }
}

void VirtualUiLoop::AdvanceBy(uint32_t ms) {
    // The end is fixed before any task runs, so a task that moves the clock does not lengthen the
    // advance.
    const uint64_t end = m_clock.ElapsedMs() + ms;
    RunUntilIdle();
    for (;;) {
        int id = 0;
        uint64_t fire_at = 0;
        TimerHandler handler;
        {
            std::lock_guard lock(m_mutex);
            bool found = false;
            for (auto& [timer_id, timer] : m_timers) {
                const uint64_t at = timer.due + m_lateMs;
                // The strict comparison lets the lowest id win when two timers fall at the same
                // time, because the map is walked in id order.
                if (at <= end && (!found || at < fire_at)) {
                    found = true;
                    id = timer_id;
                    fire_at = at;
                }
            }
            if (!found) break;
            // Rescheduled before the handler runs, so the handler can still kill or reset the
            // timer. Lateness accumulates: with interval 1000 and lateness 50, a timer set at 0
            // fires at 1050, then at 2100.
            m_timers[id].due = fire_at + m_timers[id].interval_ms;
            handler = m_timerHandler;
        }
        const uint64_t now = m_clock.ElapsedMs();
        if (fire_at > now) m_clock.Advance(static_cast<uint32_t>(fire_at - now));
        if (handler) handler(id);
        RunUntilIdle();
    }
    const uint64_t now = m_clock.ElapsedMs();
    if (end > now) m_clock.Advance(static_cast<uint32_t>(end - now));
    RunUntilIdle();
}

}  // namespace platform
