#pragma once
// The liveness poll: every 5 s each listed device is asked for its version on its wired and
// on its Wi-Fi address; a device that misses four polls in a row is logged offline and,
// unless it is upgrading, removed. Runs on its own thread; the answers are applied to the
// table on the UI thread.

#include <atomic>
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

class CLivenessPoller {
public:
    // One command query with a reply (the command channel's QueryCommand).
    using QueryFn = std::function<bool(const std::string& id, const std::string& address,
                                       const std::string& command, std::string& reply)>;

    // `window_visible` is read before every pass: the thread ends when it turns false.
    // Up to `max_parallel` devices are polled at once; each device still gets its two
    // queries one after the other, wired address first.
    CLivenessPoller(CDeviceTable& table, platform::UiLoop& ui, platform::Clock& clock,
                    QueryFn query, std::function<bool()> window_visible, int max_parallel = 32);
    ~CLivenessPoller();
    CLivenessPoller(const CLivenessPoller&) = delete;
    CLivenessPoller& operator=(const CLivenessPoller&) = delete;

    void Start();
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
    void Deliver(Result result);

    CDeviceTable& m_table;
    platform::UiLoop& m_ui;
    platform::Clock& m_clock;
    QueryFn m_query;
    std::function<bool()> m_windowVisible;
    int m_maxParallel;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    // Shared with the posted task, which may run after this object is gone.
    std::shared_ptr<Results> m_results = std::make_shared<Results>();
};

}  // namespace discovery
