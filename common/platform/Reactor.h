#pragma once
// A single-threaded event loop over descriptors and timers. A server registers all its
// sockets here, so its state is only ever touched from the loop's thread.

#include <poll.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

namespace platform {

class Reactor {
public:
    using Clock = std::chrono::steady_clock;
    using FdHandler = std::function<void(short revents)>;
    using Task = std::function<void()>;

    void Watch(int fd, short events, FdHandler handler);
    void SetEvents(int fd, short events);
    void Unwatch(int fd);

    void At(Clock::time_point when, Task task);
    void After(uint32_t delay_ms, Task task);
    // Runs after every round of events and timers (batched sends go out here).
    void SetRoundEnd(Task task) { m_roundEnd = std::move(task); }

    Reactor();
    ~Reactor();
    Reactor(const Reactor&) = delete;
    Reactor& operator=(const Reactor&) = delete;

    // Runs until Stop(); false when polling failed for good.
    bool Run();
    // From the loop's own thread.
    void Stop() { m_stop = true; }
    // From any thread: the loop stops after its current round.
    void RequestStop();

private:
    struct Watcher {
        short events;
        FdHandler handler;
    };

    std::map<int, Watcher> m_watchers;
    std::multimap<Clock::time_point, Task> m_timers;
    Task m_roundEnd;
    std::atomic<bool> m_stop = false;
    int m_wakeFd = -1;
};

}  // namespace platform
