#include "lorvex/discovery/Liveness.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <utility>
#include <vector>

namespace discovery {

namespace {

// Blocking queries on a few threads of their own, for a query function that waits.
class BlockingQueries final : public ILivenessQueries {
public:
    BlockingQueries(CLivenessPoller::QueryFn query, size_t threads)
        : m_query(std::move(query)), m_capacity(std::max<size_t>(threads, 1)) {}
    ~BlockingQueries() override {
        {
            std::lock_guard lock(m_mutex);
            m_quit = true;
        }
        m_work.notify_all();
        for (auto& t : m_threads) t.join();
    }

    size_t Capacity() const override { return m_capacity; }

    void Begin(uint64_t tag, const std::string& id, const std::string& address,
               const std::string& command) override {
        {
            std::lock_guard lock(m_mutex);
            m_jobs.push_back({tag, id, address, command});
            ++m_inFlight;
            if (m_idle == 0 && m_threads.size() < m_capacity) {
                try {
                    m_threads.emplace_back([this] { Work(); });
                } catch (...) {
                    // Fewer threads than asked for: the ones running share the work.
                }
            }
        }
        if (m_threads.empty()) {
            RunOne();  // no thread could start: this one asks
            return;
        }
        m_work.notify_one();
    }

    void Wait(std::vector<Finished>& finished) override {
        std::unique_lock lock(m_mutex);
        if (m_inFlight == 0) return;
        m_ended.wait(lock, [this] { return !m_done.empty(); });
        m_inFlight -= m_done.size();
        for (auto& d : m_done) finished.push_back(std::move(d));
        m_done.clear();
    }

private:
    struct Job {
        uint64_t tag;
        std::string id;
        std::string address;
        std::string command;
    };

    void Ask(Job& job) {
        Finished f{job.tag, false, {}};
        try {
            f.answered = m_query(job.id, job.address, job.command, f.reply);
        } catch (...) {
            f.answered = false;
        }
        std::lock_guard lock(m_mutex);
        m_done.push_back(std::move(f));
        m_ended.notify_one();
    }

    void RunOne() {
        Job job;
        {
            std::lock_guard lock(m_mutex);
            if (m_jobs.empty()) return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        Ask(job);
    }

    void Work() {
        for (;;) {
            Job job;
            {
                std::unique_lock lock(m_mutex);
                ++m_idle;
                m_work.wait(lock, [this] { return m_quit || !m_jobs.empty(); });
                --m_idle;
                if (m_quit) return;
                job = std::move(m_jobs.front());
                m_jobs.pop_front();
            }
            Ask(job);
        }
    }

    CLivenessPoller::QueryFn m_query;
    size_t m_capacity;
    std::mutex m_mutex;
    std::condition_variable m_work;
    std::condition_variable m_ended;
    std::deque<Job> m_jobs;
    std::vector<Finished> m_done;
    size_t m_inFlight = 0;
    size_t m_idle = 0;
    bool m_quit = false;
    std::vector<std::thread> m_threads;
};

}  // namespace

CLivenessPoller::CLivenessPoller(CDeviceTable& table, platform::UiLoop& ui, platform::Clock& clock,
                                 QueryFn query, std::function<bool()> window_visible,
                                 int max_parallel)
    : CLivenessPoller(table, ui, clock,
                      std::make_unique<BlockingQueries>(
                          std::move(query), static_cast<size_t>(std::max(max_parallel, 1))),
                      std::move(window_visible)) {}

CLivenessPoller::CLivenessPoller(CDeviceTable& table, platform::UiLoop& ui, platform::Clock& clock,
                                 std::unique_ptr<ILivenessQueries> queries,
                                 std::function<bool()> window_visible)
    : m_table(table),
      m_ui(ui),
      m_clock(clock),
      m_queries(std::move(queries)),
      m_windowVisible(std::move(window_visible)) {}

CLivenessPoller::~CLivenessPoller() {
    Stop();
}

void CLivenessPoller::SetQueries(std::unique_ptr<ILivenessQueries> queries) {
    if (queries) m_queries = std::move(queries);
}

void CLivenessPoller::Start() {
    if (m_thread.joinable()) return;
    m_stop = false;
    m_thread = std::thread([this] { ThreadProc(); });
}

void CLivenessPoller::Stop() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
}

void CLivenessPoller::ThreadProc() {
    if (!platform::SleepUnlessStopped(m_clock, kLivenessFirstPassMs, m_stop)) return;
    while (!m_stop && m_windowVisible()) {
        PollDeviceLiveness();
        if (!platform::SleepUnlessStopped(m_clock, kLivenessPeriodMs, m_stop)) return;
    }
}

// Results wait here while a post to the UI thread is on its way, so a pass over a thousand
// devices wakes the UI thread a few times rather than once per device.
void CLivenessPoller::Deliver(std::vector<Result>& results) {
    if (results.empty()) return;
    {
        std::lock_guard lock(m_results->mutex);
        for (auto& r : results) m_results->waiting.push_back(std::move(r));
        results.clear();
        if (m_results->posted) return;
        m_results->posted = true;
    }
    m_ui.Post([&table = m_table, results = m_results] {
        std::vector<Result> taken;
        {
            std::lock_guard lock(results->mutex);
            taken.swap(results->waiting);
            results->posted = false;
        }
        table.BeginBatch();
        for (const auto& r : taken) table.ApplyLivenessResult(r.id, r.ip_ok, r.wifi_ok);
        table.EndBatch();
    });
}

void CLivenessPoller::PollDeviceLiveness() {
    try {
        // From the last row to the first, as the table is walked by the UI as well.
        std::vector<RowSnapshot> rows = m_table.Snapshot();
        std::reverse(rows.begin(), rows.end());
        if (rows.empty()) return;

        // Tag 2 i asks row i on its wired address, 2 i + 1 on its Wi-Fi address.
        const uint64_t base = m_nextTag;
        m_nextTag += 2 * rows.size();
        std::vector<char> ip_ok(rows.size(), 0);
        ILivenessQueries& queries = *m_queries;
        const size_t capacity = std::max<size_t>(queries.Capacity(), 1);
        // Closing the window must not wait for the pass: the stop is read before each query,
        // so a stop waits at most for the queries in flight (two waits of 200 ms each).
        const auto stopping = [this] { return m_stop.load() || !m_windowVisible(); };
        size_t next = 0;
        size_t in_flight = 0;
        std::vector<ILivenessQueries::Finished> finished;
        std::vector<Result> results;
        for (;;) {
            while (in_flight < capacity && next < rows.size() && !stopping()) {
                ++in_flight;
                queries.Begin(base + 2 * next, rows[next].ID, rows[next].IP, kLivenessCommand);
                ++next;
            }
            if (in_flight == 0) break;
            finished.clear();
            queries.Wait(finished);
            if (finished.empty()) break;  // nothing in flight after all
            for (auto& f : finished) {
                if (f.tag < base) continue;  // from a pass that ended early
                --in_flight;
                const size_t i = static_cast<size_t>((f.tag - base) / 2);
                const bool ok = f.answered && f.reply.find(kSuccessMarker) != std::string::npos;
                if ((f.tag - base) % 2 == 0) {
                    ip_ok[i] = ok ? 1 : 0;
                    // A device polled on one address only has not missed a poll.
                    if (stopping()) continue;
                    ++in_flight;
                    queries.Begin(base + 2 * i + 1, rows[i].ID, rows[i].WifiIP, kLivenessCommand);
                } else {
                    results.push_back({rows[i].ID, ip_ok[i] != 0, ok});
                }
            }
            Deliver(results);
        }
    } catch (...) {
        // A failure ends this pass; the next one starts on schedule.
    }
}

}  // namespace discovery
