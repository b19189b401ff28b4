#include "lorvex/discovery/Liveness.h"

#include <algorithm>
#include <vector>

namespace discovery {

CLivenessPoller::CLivenessPoller(CDeviceTable& table, platform::UiLoop& ui, platform::Clock& clock,
                                 QueryFn query, std::function<bool()> window_visible,
                                 int max_parallel)
    : m_table(table),
      m_ui(ui),
      m_clock(clock),
      m_query(std::move(query)),
      m_windowVisible(std::move(window_visible)),
      m_maxParallel(std::max(max_parallel, 1)) {}

CLivenessPoller::~CLivenessPoller() {
    Stop();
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
void CLivenessPoller::Deliver(Result result) {
    {
        std::lock_guard lock(m_results->mutex);
        m_results->waiting.push_back(std::move(result));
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

        std::atomic<size_t> next{0};
        // Closing the window must not wait for the pass: the stop is read before each query,
        // so a stop waits at most for the queries in flight (two waits of 200 ms each).
        const auto stopping = [this] { return m_stop.load() || !m_windowVisible(); };
        auto work = [&]() noexcept {
            try {
                for (size_t i = next.fetch_add(1); i < rows.size(); i = next.fetch_add(1)) {
                    if (stopping()) return;
                    const RowSnapshot& row = rows[i];
                    std::string reply_ip;
                    std::string reply_wifi;
                    const bool ip_ok = m_query(row.ID, row.IP, kLivenessCommand, reply_ip) &&
                                       reply_ip.find(kSuccessMarker) != std::string::npos;
                    // A device polled on one address only has not missed a poll.
                    if (stopping()) return;
                    const bool wifi_ok =
                        m_query(row.ID, row.WifiIP, kLivenessCommand, reply_wifi) &&
                        reply_wifi.find(kSuccessMarker) != std::string::npos;
                    Deliver({row.ID, ip_ok, wifi_ok});
                }
            } catch (...) {
                // A failure ends this worker's share of the pass.
            }
        };
        const size_t workers = std::min(rows.size(), static_cast<size_t>(m_maxParallel));
        std::vector<std::thread> threads;
        threads.reserve(workers - 1);
        try {
            for (size_t t = 1; t < workers; ++t) threads.emplace_back(work);
        } catch (...) {
            // Fewer threads than asked for: the ones running share the pass.
        }
        work();
        for (auto& t : threads) t.join();
    } catch (...) {
        // A failure ends this pass; the next one starts on schedule.
    }
}

}  // namespace discovery
