#pragma once
// The queue of paced commands (the device-setting operation's encoder commands): commands
// leave in the order they were queued, each followed by its delay, and `after_delay` runs
// on the UI thread once each delay has ended. A command that cannot be sent takes the rest
// of its device's commands out of the queue. The sending runs as a job of the job runner,
// so closing never joins it.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/platform/Clock.h"
#include "lorvex/operations/JobRunner.h"

namespace operations {

struct QueuedCommand {
    std::string device_id;
    std::string command;
    uint32_t delay_ms = 0;
    // The device's address picks the interface the command leaves from.
    std::string address;
    friend bool operator==(const QueuedCommand&, const QueuedCommand&) = default;
};

class CCommandQueue {
public:
    // `send` sends one command (on the job's thread); `after_delay` runs on the UI thread
    // after each command's delay (the window arms its follow-up search there).
    CCommandQueue(platform::Clock& clock, std::function<bool(const QueuedCommand&)> send,
                  std::function<void()> after_delay);
    ~CCommandQueue();
    CCommandQueue(const CCommandQueue&) = delete;
    CCommandQueue& operator=(const CCommandQueue&) = delete;

    // Appends commands as one group: they are queued together, in order.
    void EnqueueCommands(const std::vector<QueuedCommand>& commands);
    void EnqueueCommand(const std::string& device_id, const std::string& command,
                        uint32_t delay_ms);

    // Runs on the UI thread once each command has left (or failed to): set before Start.
    void SetSentHandler(std::function<void(const QueuedCommand&, bool sent)> on_sent);
    // Takes what still waits for `device_id` out of the queue; returns how many.
    size_t DropDevice(const std::string& device_id);

    void Start(CJobRunner& runner);
    // Ends the sending (a delay in progress is cut short); what is left is not sent.
    void Stop();
    size_t Pending() const;
    // What waits to be sent, in order.
    std::vector<QueuedCommand> Snapshot() const;

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
    CJobRunner::Job m_job;
};

}  // namespace operations
