/*
 * Checks timers, posted callbacks and sleeping, both on simulated time and on the real event loop.
 * In the simulated tests the loop and the test share one clock: AdvanceBy moves it, and the
 * handlers read it to record when they ran. The real loop is fed by a worker thread and runs until
 * its timer handler calls Quit. In both loops a post made after Close is refused. The last test
 * uses the clock without a loop, with a second thread that sleeps until the clock is advanced.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "common/platform/EventLoop.h"
#include "common/platform/VirtualUiLoop.h"

namespace platform {
namespace {

TEST(VirtualUiLoop, FiresTimersInDueOrderAndRunsPostsBetween) {
    // The 32-bit tick wraps 4,096 ms after this start, so timer 102 fires before the wrap and
    // timer 101 after it. Unsigned subtraction of start still gives the elapsed time.
    VirtualClock clock(0xFFFFF000u);  // close to the wrap
    VirtualUiLoop loop(clock);
    std::vector<std::pair<int, uint32_t>> fired;
    const uint32_t start = clock.TickMs();
    loop.SetTimerHandler([&](int id) {
        fired.emplace_back(id, clock.TickMs() - start);
        // The timer is killed from inside its own handler, and the callback posted there must run
        // at the same tick, 1,000, not wait for the next timer.
        if (id == 102) {
            loop.KillTimer(102);
            loop.Post([&] { fired.emplace_back(-1, clock.TickMs() - start); });
        }
    });
    loop.SetTimer(101, 10'000);
    loop.SetTimer(102, 1'000);
    loop.AdvanceBy(25'000);
    // Timers repeat: 25,000 ms hold two periods of timer 101, and its third would be due at
    // 30,000.
    const std::vector<std::pair<int, uint32_t>> expected = {
        {102, 1000}, {-1, 1000}, {101, 10000}, {101, 20000}};
    EXPECT_EQ(fired, expected);
    EXPECT_FALSE(loop.TimerActive(102));
    EXPECT_TRUE(loop.TimerActive(101));
}

TEST(VirtualUiLoop, LateTimersFireLate) {
    VirtualClock clock;
    VirtualUiLoop loop(clock);
    uint32_t fired_at = 0;
    const uint32_t start = clock.TickMs();
    loop.SetTimerHandler([&](int) { fired_at = clock.TickMs() - start; });
    loop.SetLateness(30);
    loop.SetTimer(103, 10'000);
    loop.AdvanceBy(10'000);
    // Zero means the handler has not run: the timer is due at 10,000 but held back by the 30 ms of
    // lateness.
    EXPECT_EQ(fired_at, 0u);
    loop.AdvanceBy(30);
    EXPECT_EQ(fired_at, 10'030u);
}

TEST(VirtualUiLoop, ClosedLoopDropsPosts) {
    VirtualClock clock;
    VirtualUiLoop loop(clock);
    loop.Close();
    EXPECT_FALSE(loop.Post([] {}));
}

TEST(EventLoop, RunsPostsFromOtherThreadsAndTimers) {
    EventLoop loop;
    std::atomic<int> posts{0};
    int timer_fired = 0;
    loop.SetTimerHandler([&](int id) {
        if (id == 7) ++timer_fired;
        // Quitting on the second firing also shows that a real timer repeats without being set
        // again.
        if (timer_fired == 2) loop.Quit();
    });
    loop.SetTimer(7, 5);
    std::thread worker([&] {
        for (int i = 0; i < 100; ++i) loop.Post([&] { ++posts; });
    });
    worker.join();
    // The worker has been joined, so all 100 posts were made before the loop starts; Run must
    // execute posts queued earlier.
    loop.Run(5'000);
    EXPECT_EQ(posts.load(), 100);
    EXPECT_EQ(timer_fired, 2);
    loop.Close();
    EXPECT_FALSE(loop.Post([] {}));
}

TEST(VirtualClock, BlockingSleepWaitsForAdvance) {
    VirtualClock clock(0, 0, VirtualClock::SleepMode::kBlockUntilAdvanced);
    std::atomic<bool> woke{false};
    std::thread sleeper([&] {
        clock.SleepMs(5'000);
        woke = true;
    });
    while (clock.Sleepers() == 0) std::this_thread::yield();
    // The wait above ensures the sleeper is already counted; time advanced before it went to sleep
    // would not shorten its 5,000 ms. This step stops 1 ms short, and the next one completes it.
    clock.Advance(4'999);
    // Real time, so that a sleeper woken too early has a chance to set the flag before it is
    // checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(woke.load());
    clock.Advance(1);
    sleeper.join();
    EXPECT_TRUE(woke.load());
}

}  // namespace
}  // namespace platform
