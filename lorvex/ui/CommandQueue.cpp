/*
 * Runs paced sending on one background thread. Callers append under m_mutex and wake the worker,
 * which pops one entry, releases the lock, sends, waits out the entry's delay and then calls the
 * follow-up callback. m_stop ends both the wait for work and the delay. Nothing is sent before
 * Start, and Stop, also run by the destructor, joins the thread.
 */
#include "lorvex/ui/CommandQueue.h"

#include <chrono>

#include "common/debuglog/DebugLog.h"

namespace ui {

CCommandQueue::CCommandQueue(platform::Clock& clock, std::function<bool(const QueuedCommand&)> send,
                             std::function<void()> after_delay)
    : m_clock(clock), m_send(std::move(send)), m_afterDelay(std::move(after_delay)) {}

CCommandQueue::~CCommandQueue() {
    Stop();
}

void CCommandQueue::EnqueueCommands(const std::vector<QueuedCommand>& commands) {
    {
        std::lock_guard lock(m_mutex);
        m_queue.insert(m_queue.end(), commands.begin(), commands.end());
    }
    m_cv.notify_all();
}

void CCommandQueue::EnqueueCommand(const std::string& device_id, const std::string& command,
                                   uint32_t delay_ms) {
    EnqueueCommands({QueuedCommand{device_id, command, delay_ms, {}}});
}

size_t CCommandQueue::Pending() const {
    std::lock_guard lock(m_mutex);
    return m_queue.size();
}

std::vector<QueuedCommand> CCommandQueue::Snapshot() const {
    std::lock_guard lock(m_mutex);
    return {m_queue.begin(), m_queue.end()};
}

void CCommandQueue::Start() {
    if (m_thread.joinable()) return;
    // Cleared before the thread exists; a flag left set by an earlier Stop would make the new
    // worker return at once.
    m_stop = false;
    m_thread = std::thread([this] { CommandQueueWorker(); });
}

void CCommandQueue::Stop() {
    {
        // Set under the mutex so the change cannot slip between the worker's check of m_stop and
        // its going to sleep.
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_cv.notify_all();
    if (m_thread.joinable()) m_thread.join();
}

void CCommandQueue::CommandQueueWorker() {
    for (;;) {
        QueuedCommand front;
        {
            std::unique_lock lock(m_mutex);
            m_cv.wait_for(lock, std::chrono::milliseconds(50),
                          [&] { return m_stop || !m_queue.empty(); });
            // Tested before the queue, so a stop leaves waiting entries in m_queue; a later Start
            // would send them.
            if (m_stop) return;
            if (m_queue.empty()) continue;
            front = m_queue.front();
            m_queue.pop_front();
        }
        // The lock is not held across the send and the delay: the UI thread never waits
        // for a command's delay to queue more. This worker is the only consumer, so the
        // order and the pacing stay as queued.
        m_send(front);
        LORVEX_LOG(kLogError, "DEVID %s, CMD %s", front.device_id.c_str(), front.command.c_str());
        if (!platform::SleepUnlessStopped(m_clock, front.delay_ms, m_stop)) return;
        m_afterDelay();
    }
}

}  // namespace ui
