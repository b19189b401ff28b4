#pragma once
// The liveness poll: every 5 s each listed device is asked for its version on its wired and
// on its Wi-Fi address; a device that misses four polls in a row is logged offline and,
// unless it is upgrading, removed. Runs on its own thread; the answers are applied to the
// table on the UI thread.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/platform/Clock.h"
#include "common/platform/UiLoop.h"
#include "lorvex/discovery/DeviceTable.h"

namespace discovery {

constexpr uint32_t kLivenessFirstPassMs = 10'000;
constexpr uint32_t kLivenessPeriodMs = 5'000;
constexpr const char* kLivenessCommand = "version -act list";
constexpr const char* kSuccessMarker = "[Success]";

// Command queries in flight side by side, driven from one thread: Begin hands one out, Wait
// returns those that have ended. Used from one thread only.
class ILivenessQueries {
public:
    struct Finished {
        uint64_t tag = 0;
        bool answered = false;
        std::string reply;  // set when answered
    };
    virtual ~ILivenessQueries() = default;
    // How many queries the poll keeps in flight at most.
    virtual size_t Capacity() const = 0;
    // Starts a query; one that cannot start ends at once, unanswered.
    virtual void Begin(uint64_t tag, const std::string& id, const std::string& address,
                       const std::string& command) = 0;
    // Blocks until at least one query in flight has ended and appends every ended one;
    // returns at once when none is in flight.
    virtual void Wait(std::vector<Finished>& finished) = 0;
};

class CLivenessPoller {
public:
    // One command query with a reply (the command channel's QueryCommand).
    using QueryFn = std::function<bool(const std::string& id, const std::string& address,
                                       const std::string& command, std::string& reply)>;

    // `window_visible` is read before every pass: the thread ends when it turns false.
    // Up to `max_parallel` devices are polled at once, each query blocking one of as many
    // threads; each device still gets its two queries one after the other, wired first.
    CLivenessPoller(CDeviceTable& table, platform::UiLoop& ui, platform::Clock& clock,
                    QueryFn query, std::function<bool()> window_visible, int max_parallel = 32);
    // The same over queries that wait side by side on the poll's own thread.
    CLivenessPoller(CDeviceTable& table, platform::UiLoop& ui, platform::Clock& clock,
                    std::unique_ptr<ILivenessQueries> queries,
                    std::function<bool()> window_visible);
    ~CLivenessPoller();
    CLivenessPoller(const CLivenessPoller&) = delete;
    CLivenessPoller& operator=(const CLivenessPoller&) = delete;

    // Before Start: the passes use these queries from now on.
    void SetQueries(std::unique_ptr<ILivenessQueries> queries);

    void Start();
    // Asks the thread to end without waiting for it.
    void RequestStop() { m_stop = true; }
    // Ends the thread and waits for it: a pass in progress ends after the queries in flight
    // (under a second), whatever the number of silent devices.
    void Stop();

    // One pass over the table, on the calling thread; returns when every answer is posted.
    void PollDeviceLiveness();

private:
    struct Result {
        std::string id;
        bool ip_ok = false;
        bool wifi_ok = false;
    };
    struct Results {
        std::mutex mutex;
        std::vector<Result> waiting;
        bool posted = false;
    };
    void ThreadProc();
    void Deliver(std::vector<Result>& results);

    CDeviceTable& m_table;
    platform::UiLoop& m_ui;
    platform::Clock& m_clock;
    std::unique_ptr<ILivenessQueries> m_queries;
    std::function<bool()> m_windowVisible;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    // Tags of earlier passes are below this one: a late result of a pass that ended on a
    // failure is not taken for this pass's.
    uint64_t m_nextTag = 0;
    // Shared with the posted task, which may run after this object is gone.
    std::shared_ptr<Results> m_results = std::make_shared<Results>();
};

}  // namespace discovery
