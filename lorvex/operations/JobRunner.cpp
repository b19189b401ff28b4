/*
 * Runs each job on a detached thread and tracks the jobs in one Shared block. The runner, the
 * workers and their Contexts hold that block by shared pointer, so a worker that outlives the
 * runner still finds a valid mutex and job list. A job ends by setting its done flag and waking
 * idle, on which WaitIdle sleeps. Shutdown cancels, waits, and only then sets shut, after which
 * Post and Submit refuse.
 */
#include "lorvex/operations/JobRunner.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <thread>

#include "common/debuglog/DebugLog.h"

namespace operations {

struct CJobRunner::Shared {
    std::mutex mutex;
    std::condition_variable idle;
    platform::UiLoop* ui = nullptr;
    bool direct = false;  // no UI loop: results run on the job's thread
    bool shut = false;
    std::vector<std::shared_ptr<JobState>> jobs;
};

bool CJobRunner::Context::Post(std::function<void()> task) {
    {
        // The lock is held across the UI loop's Post, so Shutdown cannot clear ui between the test
        // and the call.
        std::lock_guard lock(m_shared->mutex);
        if (m_shared->shut) return false;
        if (!m_shared->direct) return m_shared->ui->Post(std::move(task));
    }
    // Runs after the lock is released, so a task may itself call Submit or Running without
    // deadlock.
    task();
    return true;
}

CJobRunner::CJobRunner(platform::UiLoop* ui) : m_shared(std::make_shared<Shared>()) {
    m_shared->ui = ui;
    m_shared->direct = ui == nullptr;
}

CJobRunner::~CJobRunner() {
    Shutdown();
}

CJobRunner::Job CJobRunner::Submit(std::string name, Work work) {
    auto job = std::make_shared<JobState>();
    job->name = std::move(name);
    {
        std::lock_guard lock(m_shared->mutex);
        if (m_shared->shut) return {};
        std::erase_if(m_shared->jobs, [](const auto& j) { return j->done.load(); });
        // Listed before the thread starts, so CancelAll and WaitIdle cannot miss it.
        m_shared->jobs.push_back(job);
    }
    std::thread([shared = m_shared, job, work = std::move(work)] {
        Context context(shared, job);
        // An exception leaving a thread's function would end the whole program, so it is logged
        // and the job still counts as done.
        try {
            work(context);
        } catch (const std::exception& e) {
            LORVEX_LOG(kLogTrace, "job %s: %s", job->name.c_str(), e.what());
        } catch (...) {
            LORVEX_LOG(kLogTrace, "job %s: unknown exception", job->name.c_str());
        }
        // done changes under the mutex, so WaitIdle cannot test the flag, miss the notification
        // and then sleep until its timeout.
        std::lock_guard lock(shared->mutex);
        job->done = true;
        shared->idle.notify_all();
    }).detach();
    return Job(job);
}

void CJobRunner::CancelAll() {
    std::lock_guard lock(m_shared->mutex);
    for (const auto& job : m_shared->jobs) job->stop = true;
}

bool CJobRunner::AllDoneLocked() const {
    return std::none_of(m_shared->jobs.begin(), m_shared->jobs.end(),
                        [](const auto& j) { return !j->done.load(); });
}

size_t CJobRunner::Running() const {
    std::lock_guard lock(m_shared->mutex);
    return static_cast<size_t>(std::count_if(m_shared->jobs.begin(), m_shared->jobs.end(),
                                             [](const auto& j) { return !j->done.load(); }));
}

bool CJobRunner::WaitIdle(uint32_t timeout_ms) {
    std::unique_lock lock(m_shared->mutex);
    return m_shared->idle.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] {
        return std::all_of(m_shared->jobs.begin(), m_shared->jobs.end(),
                           [](const auto& j) { return j->done.load(); });
    });
}

bool CJobRunner::Shutdown(uint32_t timeout_ms) {
    {
        std::lock_guard lock(m_shared->mutex);
        if (m_shared->shut) return AllDoneLocked();
    }
    // CancelAll and WaitIdle lock the mutex themselves, so it must be free here. Results can still
    // be delivered during the wait, since shut is not yet set.
    CancelAll();
    const bool ended = WaitIdle(timeout_ms);
    std::lock_guard lock(m_shared->mutex);
    if (!m_shared->shut && !ended) {
        for (const auto& job : m_shared->jobs)
            if (!job->done)
                LORVEX_LOG(kLogError, "job %s still running at close", job->name.c_str());
    }
    m_shared->shut = true;
    m_shared->ui = nullptr;
    return ended;
}

}  // namespace operations
