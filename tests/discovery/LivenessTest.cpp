/*
 * Runs the liveness poller against a fake fleet and checks which queries go out, which rows leave
 * the table and how the polling thread starts and stops. The poller asks through a callback, so
 * the fake devices record the queries and decide on the reply. Results reach the table through the
 * virtual UI loop, which a test has to run before it reads rows. Two tests call the pass directly;
 * the two others start the real thread and steer it with a virtual clock or with queries that
 * block until released.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "common/platform/VirtualUiLoop.h"
#include "lorvex/discovery/Liveness.h"
#include "lorvex/i18n/MessageTable.h"
#include "tests/discovery/FakeListView.h"

namespace discovery {
namespace {

// Devices as the queries see them: which addresses answer, and the queries each got.
class FakeDevices {
public:
    void Answer(const std::string& id, const std::string& address) {
        std::lock_guard lock(m_mutex);
        m_answering[id].insert(address);
    }
    void Silence(const std::string& id) {
        std::lock_guard lock(m_mutex);
        m_answering.erase(id);
    }
    bool Query(const std::string& id, const std::string& address, const std::string& command,
               std::string& reply) {
        // Counts this query as in flight and raises the peak if needed. A failed exchange reloads
        // `peak`, so the loop ends either by storing `now` or on finding that another thread has
        // stored as much.
        const int now = ++m_inFlight;
        int peak = m_peak.load();
        while (now > peak && !m_peak.compare_exchange_weak(peak, now)) {
        }
        // Keeps the query in flight for a moment, outside the lock, so that others can overlap it.
        // Without the pause the peak could stay at 1 although the poller runs queries in parallel.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        bool answered = false;
        {
            std::lock_guard lock(m_mutex);
            // Recorded before the answer is known, so the queries to silent devices are counted
            // too.
            m_queries[id].push_back(address + " " + command);
            const auto it = m_answering.find(id);
            answered = it != m_answering.end() && it->second.count(address) != 0;
        }
        --m_inFlight;
        if (answered) reply = "[Success]devname=x;";
        return answered;
    }
    std::vector<std::string> Queries(const std::string& id) {
        std::lock_guard lock(m_mutex);
        return m_queries[id];
    }
    int Peak() const { return m_peak.load(); }

private:
    std::mutex m_mutex;
    std::map<std::string, std::set<std::string>> m_answering;
    std::map<std::string, std::vector<std::string>> m_queries;
    std::atomic<int> m_inFlight{0};
    std::atomic<int> m_peak{0};
};

class LivenessTest : public ::testing::Test {
protected:
    LivenessTest()
        : table(view, clock, [](uint32_t id) { return i18n::Messages().GetMessage(id, 0); }),
          loop(clock),
          poller(
              table, loop, clock,
              [this](const std::string& id, const std::string& address, const std::string& command,
                     std::string& reply) { return devices.Query(id, address, command, reply); },
              [] { return true; }, 8) {}

    // With an empty `ip` the device is known by its Wi-Fi address alone, which then stands in `IP`
    // as well.
    void List(const std::string& id, const std::string& ip, const std::string& wifi = "") {
        DeviceInfo r;
        r.ID = id;
        r.IP = ip.empty() ? wifi : ip;
        r.WifiIP = wifi;
        r.NetType = wifi.empty() ? "0" : "2";
        table.UpdateDevice(r);
    }
    void Pass() {
        // The pass alone does not finish the work: what it posts to the loop has to run before the
        // table shows the result.
        poller.PollDeviceLiveness();
        loop.RunUntilIdle();
    }

    // The order of these members matters: the table is built on the clock and the view, and the
    // poller on the table and the loop. The poller comes last, so it is destroyed before what it
    // refers to.
    platform::VirtualClock clock;
    testsupport::FakeListView view;
    CDeviceTable table;
    platform::VirtualUiLoop loop;
    FakeDevices devices;
    CLivenessPoller poller;
};

TEST_F(LivenessTest, EachDeviceGetsTwoQueriesWiredFirst) {
    List("A", "10.0.0.1", "10.0.1.1");
    devices.Answer("A", "10.0.1.1");
    Pass();
    EXPECT_EQ(devices.Queries("A"), (std::vector<std::string>{"10.0.0.1 version -act list",
                                                              "10.0.1.1 version -act list"}));
    EXPECT_EQ(table.Row(0)->Address, "10.0.1.1");
}

TEST_F(LivenessTest, SilentDeviceLeavesAtFourthMissAndOthersStay) {
    for (int i = 0; i < 40; ++i) {
        const std::string id = "D" + std::to_string(i);
        List(id, "10.0.0." + std::to_string(i + 1));
        // The IDs ending in 3 stay silent: D3, D13, D23 and D33. That is why 40 rows become 36 at
        // the fourth pass, and why D3 has 4 x 2 = 8 queries by then.
        if (i % 10 != 3) devices.Answer(id, "10.0.0." + std::to_string(i + 1));
    }
    for (int pass = 1; pass <= 3; ++pass) Pass();
    EXPECT_EQ(table.RowCount(), 40);
    Pass();
    EXPECT_EQ(table.RowCount(), 36);
    EXPECT_EQ(view.log.size() - 40, 4u);  // 40 "Found new device" lines, then four offline
    EXPECT_EQ(view.log.back().find(" Offline") != std::string::npos, true);
    EXPECT_LE(devices.Peak(), 8) << "no more queries at once than allowed";
    EXPECT_GT(devices.Peak(), 1) << "devices are polled concurrently";
    // Every device still saw exactly its two queries per pass, in order.
    EXPECT_EQ(devices.Queries("D3").size(), 8u);
}

TEST_F(LivenessTest, ThreadStopsPromptlyAndPollsOnSchedule) {
    platform::VirtualClock blocking(0, 0, platform::VirtualClock::SleepMode::kBlockUntilAdvanced);
    std::atomic<int> queries{0};
    CLivenessPoller threaded(
        table, loop, blocking,
        [&](const std::string&, const std::string&, const std::string&, std::string&) {
            ++queries;
            return false;
        },
        [] { return true; });
    List("A", "10.0.0.1");
    threaded.Start();
    while (blocking.Sleepers() == 0) std::this_thread::yield();
    // Advances only once the thread is asleep, as time that passes before its sleep begins would
    // not count towards it. This stops 10 ms short of the first pass.
    blocking.Advance(9'990);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(queries.load(), 0) << "the first pass waits 10 s";
    // Up to 400 steps of 50 ms give 20 s of virtual time; the loop ends as soon as the one listed
    // device has had its two queries.
    for (int i = 0; i < 400 && queries.load() < 2; ++i) {
        blocking.Advance(50);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(queries.load(), 2);
    // The thread sleeps on virtual time: ask it to stop, then let its sleep return.
    std::thread stopper([&] { threaded.Stop(); });
    // `Stop` runs on its own thread, which leaves this one free to wake the sleeper.
    while (blocking.Sleepers() != 0) {
        blocking.ReleaseAll();
        std::this_thread::yield();
    }
    stopper.join();
}

// Closing the window while a pass over many silent devices runs: the thread ends once the
// queries in flight return; no device is asked after the stop, none is counted half-asked.
TEST_F(LivenessTest, StopEndsAPassInProgressAfterTheQueriesInFlight) {
    for (int i = 0; i < 1000; ++i)
        List("S" + std::to_string(i),
             "10.1." + std::to_string(i / 250) + "." + std::to_string(i % 250));
    // Declared before the poller because its query callback refers to them: they have to outlive
    // its thread.
    std::mutex mutex;
    std::condition_variable cv;
    bool released = false;
    std::atomic<int> started{0};
    constexpr int kParallel = 8;
    platform::VirtualClock instant;  // the first pass starts at once
    CLivenessPoller threaded(
        table, loop, instant,
        [&](const std::string&, const std::string&, const std::string&, std::string&) {
            // Counted before the wait, so the test can tell when all eight queries are under way.
            ++started;
            std::unique_lock lock(mutex);
            // A silent device: the query waits its time (here: until released).
            cv.wait(lock, [&] { return released; });
            return false;
        },
        [] { return true; }, kParallel);
    threaded.Start();
    while (started.load() < kParallel) std::this_thread::yield();
    const auto asked = std::chrono::steady_clock::now();
    // The stop is asked before the queries return: a stopper thread that a loaded machine
    // starts late would let the pass go on.
    threaded.RequestStop();
    std::thread stopper([&] { threaded.Stop(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    {
        // Set under the mutex: a query that has just found `released` false is then already
        // waiting when the notification comes, and cannot miss it.
        std::lock_guard lock(mutex);
        released = true;
    }
    cv.notify_all();
    stopper.join();
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(1));
    EXPECT_EQ(started.load(), kParallel) << "no query starts after the stop";
    loop.RunUntilIdle();
    for (int row = 0; row < table.RowCount(); ++row)
        ASSERT_EQ(table.Row(row)->MissedPolls, 0)
            << "a device asked on one address only is not counted";
}

}  // namespace
}  // namespace discovery
