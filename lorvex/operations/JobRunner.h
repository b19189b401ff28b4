#pragma once
// Long device work as cancellable jobs, each on a worker thread of its own. A job's results
// reach the UI thread as posted closures (through the UiLoop); a program without one gets
// them on the job's thread. Nobody joins a worker: closing cancels the jobs and waits a
// bounded time, after which a late job finishes on its own and its results are dropped.
// A job therefore holds only what it owns (copied values, shared pointers, the clock).

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/platform/UiLoop.h"

namespace operations {

constexpr uint32_t kCloseWaitMs = 1'000;

class CJobRunner {
public:
    struct JobState {
        std::string name;
        std::atomic<bool> stop{false};
        std::atomic<bool> done{false};
    };
    struct Shared;

    // What a running job sees.
    class Context {
    public:
        Context(std::shared_ptr<Shared> shared, std::shared_ptr<JobState> job)
            : m_shared(std::move(shared)), m_job(std::move(job)) {}
        const std::atomic<bool>& StopFlag() const { return m_job->stop; }
        bool Cancelled() const { return m_job->stop.load(); }
        // Runs `task` on the UI thread; false (and dropped) once the runner has shut down.
        bool Post(std::function<void()> task);

    private:
        std::shared_ptr<Shared> m_shared;
        std::shared_ptr<JobState> m_job;
    };

    class Job {
    public:
        Job() = default;
        explicit Job(std::shared_ptr<JobState> state) : m_state(std::move(state)) {}
        void Cancel() {
            if (m_state) m_state->stop = true;
        }
        bool Running() const { return m_state && !m_state->done; }
        explicit operator bool() const { return m_state != nullptr; }

    private:
        std::shared_ptr<JobState> m_state;
    };

    using Work = std::function<void(Context&)>;

    // `ui` receives the results; nullptr runs them on the job's thread.
    explicit CJobRunner(platform::UiLoop* ui);
    ~CJobRunner();
    CJobRunner(const CJobRunner&) = delete;
    CJobRunner& operator=(const CJobRunner&) = delete;

    // Starts `work` at once on a new worker; an empty Job once the runner has shut down.
    Job Submit(std::string name, Work work);
    void CancelAll();
    // Waits (real time) until no job runs; true when none is left.
    bool WaitIdle(uint32_t timeout_ms);
    size_t Running() const;
    // Cancels every job, waits at most `timeout_ms` for them, and from then on delivers no
    // result and starts no job. True when every job had ended.
    bool Shutdown(uint32_t timeout_ms = kCloseWaitMs);

private:
    bool AllDoneLocked() const;

    std::shared_ptr<Shared> m_shared;
};

}  // namespace operations
