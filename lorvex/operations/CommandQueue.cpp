/*
 * Sends queued commands one at a time from a background job. Enqueue calls append under a mutex
 * and wake the job, which takes the front command, sends it with the mutex released, posts the
 * result, waits out the delay and then posts the after-delay callback. The queue object and the
 * job share their state through a shared_ptr, so the job can finish its current step after the
 * queue object is gone.
 */
#include "lorvex/operations/CommandQueue.h"

#include <chrono>

#include "common/debuglog/DebugLog.h"

namespace operations {

// The mutex guards only the deque. The clock is held by reference and must outlive the job, which
// can run longer than the CCommandQueue.
struct CCommandQueue::Shared {
    Shared(platform::Clock& c, std::function<bool(const QueuedCommand&)> s, std::function<void()> a)
        : clock(c), send(std::move(s)), after_delay(std::move(a)) {}
    platform::Clock& clock;
    std::function<bool(const QueuedCommand&)> send;
    std::function<void()> after_delay;
    std::function<void(const QueuedCommand&, bool)> on_sent;
    mutable std::mutex mutex;
    std::condition_variable cv;
    std::deque<QueuedCommand> queue;
};

CCommandQueue::CCommandQueue(platform::Clock& clock, std::function<bool(const QueuedCommand&)> send,
                             std::function<void()> after_delay)
    : m_shared(std::make_shared<Shared>(clock, std::move(send), std::move(after_delay))) {}

// Asks the job to end but does not wait for it.
CCommandQueue::~CCommandQueue() {
    Stop();
}

void CCommandQueue::EnqueueCommands(const std::vector<QueuedCommand>& commands) {
    {
        // One insert under one lock keeps a group together even when several threads enqueue.
        std::lock_guard lock(m_shared->mutex);
        m_shared->queue.insert(m_shared->queue.end(), commands.begin(), commands.end());
    }
    m_shared->cv.notify_all();
}

void CCommandQueue::EnqueueCommand(const std::string& device_id, const std::string& command,
                                   uint32_t delay_ms) {
    // Leaves the address empty; a command that needs one has to go through EnqueueCommands.
    EnqueueCommands({QueuedCommand{device_id, command, delay_ms, {}}});
}

size_t CCommandQueue::Pending() const {
    // The command being sent has already been popped: with three queued and the first on its way,
    // this returns 2.
    std::lock_guard lock(m_shared->mutex);
    return m_shared->queue.size();
}

std::vector<QueuedCommand> CCommandQueue::Snapshot() const {
    std::lock_guard lock(m_shared->mutex);
    return {m_shared->queue.begin(), m_shared->queue.end()};
}

void CCommandQueue::SetSentHandler(std::function<void(const QueuedCommand&, bool)> on_sent) {
    // Written without the lock and read by the job without it, which is why it has to be set
    // before Start.
    m_shared->on_sent = std::move(on_sent);
}

size_t CCommandQueue::DropDevice(const std::string& device_id) {
    std::lock_guard lock(m_shared->mutex);
    // Cannot recall a command the job has already taken.
    return std::erase_if(m_shared->queue,
                         [&](const QueuedCommand& c) { return c.device_id == device_id; });
}

void CCommandQueue::Start(CJobRunner& runner) {
    if (m_job.Running()) return;
    // Captures the shared state rather than this, so the job never touches a destroyed queue
    // object.
    m_job = runner.Submit("command queue", [shared = m_shared](CJobRunner::Context& context) {
        const std::atomic<bool>& stop = context.StopFlag();
        for (;;) {
            QueuedCommand front;
            {
                std::unique_lock lock(shared->mutex);
                // The time limit matters when the stop flag is set without a notify: the job then
                // still sees it within about 50 ms.
                shared->cv.wait_for(lock, std::chrono::milliseconds(50),
                                    [&] { return stop.load() || !shared->queue.empty(); });
                // Tested before the queue, so commands left at a stop stay there unsent.
                if (stop) return;
                if (shared->queue.empty()) continue;
                front = shared->queue.front();
                shared->queue.pop_front();
            }
            // The lock is not held across the send and the delay: the UI thread never
            // waits for a command's delay to queue more. This job is the only consumer, so
            // the order and the pacing stay as queued.
            const bool sent = shared->send(front);
            // The rest of a device that could not be sent to would only half-set it.
            if (!sent) {
                // The send ran unlocked, so commands queued meanwhile are removed too. If A1 fails
                // with A2, B1, A3 waiting, only B1 remains.
                std::lock_guard lock(shared->mutex);
                std::erase_if(shared->queue, [&](const QueuedCommand& c) {
                    return c.device_id == front.device_id;
                });
            }
            // The handler, command and result are copied because the posted call can run after
            // this iteration has ended.
            if (shared->on_sent)
                context.Post([on_sent = shared->on_sent, front, sent] { on_sent(front, sent); });
            LORVEX_LOG(kLogError, "DEVID %s, CMD %s", front.device_id.c_str(),
                       front.command.c_str());
            // A failed command also waits out its delay. A stop during the wait ends the job
            // without the after-delay callback.
            if (!platform::SleepUnlessStopped(shared->clock, front.delay_ms, stop)) return;
            if (shared->after_delay) context.Post(shared->after_delay);
        }
    });
}

void CCommandQueue::Stop() {
    // The flag is set before the wake-up, so a waiting job finds it at once instead of at its next
    // timeout.
    m_job.Cancel();
    m_shared->cv.notify_all();
}

}  // namespace operations
