#include "lorvex/ui/wx/WxUiLoop.h"

#include <wx/app.h>
#include <wx/thread.h>
#include <wx/timer.h>

#include <deque>
#include <mutex>

#include "common/platform/Clock.h"

namespace ui::wx {

struct WxUiLoop::Queue : std::enable_shared_from_this<Queue> {
    mutable std::mutex mutex;
    std::deque<Task> tasks;
    bool closed = false;
    bool wake_pending = false;

    // Asks wx for one wake-up unless one is on its way. Called with `mutex` held.
    bool ScheduleWakeLocked() {
        if (wake_pending) return true;
        if (wxTheApp == nullptr) return false;
        wake_pending = true;
        wxTheApp->CallAfter([self = shared_from_this()] { self->OnWake(); });
        return true;
    }

    // Runs the tasks that were queued when the wake-up came; later ones get a wake-up of
    // their own, so a steady stream of posts never starves the window's events.
    void OnWake() {
        std::deque<Task> batch;
        {
            std::lock_guard lock(mutex);
            wake_pending = false;
            if (closed) return;
            batch.swap(tasks);
        }
        while (!batch.empty()) {
            {
                std::lock_guard lock(mutex);
                if (closed) return;
            }
            Task task = std::move(batch.front());
            batch.pop_front();
            task();
        }
    }

    std::deque<Task> TakeAll() {
        std::lock_guard lock(mutex);
        std::deque<Task> all;
        all.swap(tasks);
        return all;
    }
};

class WxUiLoop::Timer : public wxTimer {
public:
    Timer(WxUiLoop& loop, int id) : m_loop(loop), m_id(id) {}
    void Notify() override { m_loop.OnTimer(m_id); }

private:
    WxUiLoop& m_loop;
    int m_id;
};

WxUiLoop::WxUiLoop() : m_queue(std::make_shared<Queue>()) {}

WxUiLoop::~WxUiLoop() {
    Close();
}

bool WxUiLoop::Post(Task task) {
    if (!task) return false;
    std::lock_guard lock(m_queue->mutex);
    if (m_queue->closed) return false;
    m_queue->tasks.push_back(std::move(task));
    if (m_queue->ScheduleWakeLocked()) return true;
    // No application (any more): nothing would ever run it.
    task = std::move(m_queue->tasks.back());
    m_queue->tasks.pop_back();
    return false;
}

void WxUiLoop::SetTimer(int id, uint32_t interval_ms) {
    if (IsClosed()) return;
    auto& timer = m_timers[id];
    if (!timer) timer = std::make_unique<Timer>(*this, id);
    // Start() on a running timer restarts it, as setting a window timer again does.
    timer->Start(static_cast<int>(interval_ms == 0 ? 1 : interval_ms), wxTIMER_CONTINUOUS);
}

void WxUiLoop::KillTimer(int id) {
    // The timer object stays: a handler may kill the very timer whose Notify() is running.
    if (auto found = m_timers.find(id); found != m_timers.end()) found->second->Stop();
}

void WxUiLoop::SetTimerHandler(TimerHandler handler) {
    m_handler = std::move(handler);
}

void WxUiLoop::OnTimer(int id) {
    if (m_handler && !IsClosed()) m_handler(id);
}

void WxUiLoop::RunPending() {
    for (;;) {
        Task task;
        {
            std::lock_guard lock(m_queue->mutex);
            if (m_queue->closed || m_queue->tasks.empty()) return;
            task = std::move(m_queue->tasks.front());
            m_queue->tasks.pop_front();
        }
        task();
    }
}

uint32_t WxUiLoop::TickMs() {
    return platform::SystemClock().TickMs();
}

bool WxUiLoop::IsUiThread() const {
    return wxThread::IsMain();
}

void WxUiLoop::Close() {
    for (auto& [id, timer] : m_timers) timer->Stop();
    {
        std::lock_guard lock(m_queue->mutex);
        m_queue->closed = true;
    }
    // Dropped outside the lock: a task's captures may post or wake waiting threads.
    m_queue->TakeAll();
}

bool WxUiLoop::IsClosed() const {
    std::lock_guard lock(m_queue->mutex);
    return m_queue->closed;
}

bool WxUiLoop::IsTimerActive(int id) const {
    const auto found = m_timers.find(id);
    return found != m_timers.end() && found->second->IsRunning();
}

size_t WxUiLoop::Pending() const {
    std::lock_guard lock(m_queue->mutex);
    return m_queue->tasks.size();
}

}  // namespace ui::wx
