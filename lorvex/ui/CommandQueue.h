#pragma once
// The queue of paced commands (the device-setting operation's encoder commands) and its
// worker: commands leave in the order they were queued, each followed by its delay, and a
// follow-up search is armed one second after each delay has ended.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/platform/Clock.h"

namespace ui {

struct QueuedCommand {
    std::string device_id;
    std::string command;
    uint32_t delay_ms = 0;
    // The device's address picks the interface the command leaves from.
    std::string address;
};

class CCommandQueue {
public:
    // `send` sends one command (SendCommand); `after_delay` runs after each command's delay
    // (the controller arms timer 102 through the UI loop there).
    CCommandQueue(platform::Clock& clock, std::function<bool(const QueuedCommand&)> send,
                  std::function<void()> after_delay);
    ~CCommandQueue();
    CCommandQueue(const CCommandQueue&) = delete;
    CCommandQueue& operator=(const CCommandQueue&) = delete;

    // Appends commands as one group: they are queued together, in order.
    void EnqueueCommands(const std::vector<QueuedCommand>& commands);
    void EnqueueCommand(const std::string& device_id, const std::string& command,
                        uint32_t delay_ms);

    void Start();
    // Ends the worker (a delay in progress is cut short); what is left is not sent.
    void Stop();
    size_t Pending() const;
    // What waits to be sent, in order.
    std::vector<QueuedCommand> Snapshot() const;

private:
    void CommandQueueWorker();

    platform::Clock& m_clock;
    std::function<bool(const QueuedCommand&)> m_send;
    std::function<void()> m_afterDelay;
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<QueuedCommand> m_queue;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

}  // namespace ui
