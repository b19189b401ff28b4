/*
 * Waits in poll for descriptors and the earliest timer, then runs ready handlers, due timers and
 * the round-end task, in that order. All of these share the watcher and timer maps without a lock,
 * so they belong to the loop's thread. RequestStop crosses threads by writing to an eventfd that
 * is watched like any other descriptor.
 */
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "common/platform/Reactor.h"

namespace platform {

Reactor::Reactor() : m_wakeFd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
    if (m_wakeFd >= 0) {
        Watch(m_wakeFd, POLLIN, [this](short) {
            uint64_t count = 0;
            // The descriptor is non-blocking, so this ends once the counter is drained; left
            // undrained, it would wake every later poll.
            while (::read(m_wakeFd, &count, sizeof count) > 0) {
            }
            m_stop = true;
        });
    }
}

Reactor::~Reactor() {
    if (m_wakeFd >= 0) ::close(m_wakeFd);
}

void Reactor::RequestStop() {
    const uint64_t one = 1;
    // Writing wakes a sleeping poll, and a request made before Run still counts, because the
    // eventfd stays readable after Run resets m_stop.
    if (m_wakeFd < 0 || ::write(m_wakeFd, &one, sizeof one) < 0) m_stop = true;
}

void Reactor::Watch(int fd, short events, FdHandler handler) {
    m_watchers[fd] = Watcher{events, std::move(handler)};
}

void Reactor::SetEvents(int fd, short events) {
    const auto it = m_watchers.find(fd);
    if (it != m_watchers.end()) it->second.events = events;
}

void Reactor::Unwatch(int fd) {
    m_watchers.erase(fd);
}

void Reactor::At(Clock::time_point when, Task task) {
    m_timers.emplace(when, std::move(task));
}

void Reactor::After(uint32_t delay_ms, Task task) {
    At(Clock::now() + std::chrono::milliseconds(delay_ms), std::move(task));
}

bool Reactor::Run() {
    m_stop = false;
    std::vector<pollfd> fds;
    while (!m_stop) {
        fds.clear();
        for (const auto& [fd, watcher] : m_watchers) fds.push_back(pollfd{fd, watcher.events, 0});
        int timeout_ms = -1;
        if (!m_timers.empty()) {
            // Rounding up matters: with 0.4 ms left, rounding down would give 0 and poll would
            // spin until the timer is due. An overdue timer gives a negative wait, raised to 0.
            const auto wait = std::chrono::ceil<std::chrono::milliseconds>(m_timers.begin()->first -
                                                                           Clock::now());
            timeout_ms = static_cast<int>(std::max<long long>(0, wait.count()));
        }
        const int ready = ::poll(fds.data(), fds.size(), timeout_ms);
        if (ready < 0 && errno != EINTR) return false;
        for (const auto& entry : fds) {
            if (entry.revents == 0 || m_stop) continue;
            // A handler may have removed this descriptor (or another) in this round.
            const auto it = m_watchers.find(entry.fd);
            if (it == m_watchers.end()) continue;
            // The copy keeps the callable alive if the handler unwatches its own descriptor while
            // it runs.
            FdHandler handler = it->second.handler;
            handler(entry.revents);
        }
        // The time is read once, so timers set for a later moment wait for the next round and
        // descriptors get their turn.
        const auto now = Clock::now();
        while (!m_stop && !m_timers.empty() && m_timers.begin()->first <= now) {
            Task task = std::move(m_timers.begin()->second);
            // The entry is removed before the task runs, since the task may add timers itself.
            m_timers.erase(m_timers.begin());
            task();
        }
        if (m_roundEnd) m_roundEnd();
    }
    return true;
}

}  // namespace platform
