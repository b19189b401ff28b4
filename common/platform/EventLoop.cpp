/*
 * Runs posted tasks and repeating timers on the thread that calls Run, one piece of work per pass.
 * Tasks go first, so a timer fires only when the queue is empty. One mutex guards the queue,
 * timers, handler and flags, and is released around each task or handler so that these can call
 * back into the loop.
 */
#include "common/platform/EventLoop.h"

#include <chrono>

namespace platform {

EventLoop::EventLoop(Clock& clock) : m_clock(clock), m_uiThread(std::this_thread::get_id()) {}

EventLoop::~EventLoop() {
    Close();
}

bool EventLoop::Post(Task task) {
    std::lock_guard lock(m_mutex);
    if (m_closed) return false;
    m_tasks.push_back(std::move(task));
    m_cv.notify_all();
    return true;
}

void EventLoop::SetTimer(int id, uint32_t interval_ms) {
    std::lock_guard lock(m_mutex);
    // Setting an existing id replaces its interval and restarts its wait.
    m_timers[id] = Timer{interval_ms, m_clock.TickMs() + interval_ms};
    m_cv.notify_all();
}

void EventLoop::KillTimer(int id) {
    std::lock_guard lock(m_mutex);
    m_timers.erase(id);
}

void EventLoop::SetTimerHandler(TimerHandler handler) {
    std::lock_guard lock(m_mutex);
    m_timerHandler = std::move(handler);
}

bool EventLoop::IsUiThread() const {
    std::lock_guard lock(m_mutex);
    return std::this_thread::get_id() == m_uiThread;
}

void EventLoop::Quit() {
    std::lock_guard lock(m_mutex);
    m_quit = true;
    m_cv.notify_all();
}

void EventLoop::Close() {
    std::lock_guard lock(m_mutex);
    m_closed = true;
    m_quit = true;
    m_tasks.clear();
    m_timers.clear();
    m_cv.notify_all();
}

void EventLoop::RunPending() {
    std::unique_lock lock(m_mutex);
    while (!m_tasks.empty()) {
        // Taken off the queue before unlocking, so the task may post more work or close the loop.
        Task task = std::move(m_tasks.front());
        m_tasks.pop_front();
        lock.unlock();
        task();
        lock.lock();
    }
}

void EventLoop::Run(uint32_t max_ms) {
    std::unique_lock lock(m_mutex);
    m_uiThread = std::this_thread::get_id();
    m_quit = false;
    const uint32_t start = m_clock.TickMs();
    while (!m_quit) {
        const uint32_t now = m_clock.TickMs();
        if (max_ms != 0 && now - start >= max_ms) break;

        if (!m_tasks.empty()) {
            Task task = std::move(m_tasks.front());
            m_tasks.pop_front();
            lock.unlock();
            task();
            lock.lock();
            continue;
        }

        // Fire the most overdue timer, if any.
        int due_id = 0;
        bool have_due = false;
        uint32_t wait_ms = max_ms != 0 ? max_ms - (now - start) : 1000;
        uint32_t most_late = 0;
        for (auto& [id, timer] : m_timers) {
            // The signed difference survives the tick wrap: now 5 and due 4294967290 give 11 ms
            // late. Intervals must stay below 2^31 ms for this to hold.
            const auto late = static_cast<int32_t>(now - timer.due);
            if (late >= 0) {
                if (!have_due || static_cast<uint32_t>(late) > most_late) {
                    have_due = true;
                    due_id = id;
                    most_late = static_cast<uint32_t>(late);
                }
            } else {
                wait_ms = std::min(wait_ms, static_cast<uint32_t>(-late));
            }
        }
        if (have_due) {
            auto& timer = m_timers[due_id];
            // Counted from now, not from the missed time, so a delayed timer fires once without a
            // burst: interval 100, due 1000, handled at 1350, next due 1450.
            timer.due = now + timer.interval_ms;
            // A copy, so the handler can be replaced while it runs unlocked.
            TimerHandler handler = m_timerHandler;
            lock.unlock();
            if (handler) handler(due_id);
            lock.lock();
            continue;
        }
        m_cv.wait_for(lock, std::chrono::milliseconds(std::max<uint32_t>(wait_ms, 1)));
    }
}

}  // namespace platform
