/*
 * Exercises the UI task loop against real wx events: posting, draining by hand, closing and
 * timers. A posted task waits in the loop until a wake-up in wx's event queue or a call to
 * RunPending runs it, so the tests pump events before they look at the results. Close is final: it
 * drops waiting tasks, refuses new ones and stops the timers.
 */
#include <gtest/gtest.h>
#include <wx/thread.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "lorvex/ui/wx/WxUiLoop.h"
#include "tests/gui/GuiSupport.h"

namespace ui::wx {
namespace {

TEST(WxUiLoop, PostsFromAnyThreadRunOnTheMainThreadInTheirOrder) {
    WxUiLoop loop;
    std::vector<int> ran;
    std::atomic<int> off_main{0};
    // Queued before the worker starts, so 0 to 2 must come ahead of the worker's 3 to 1002.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(loop.Post([&, i] { ran.push_back(i); }));
    std::thread worker([&] {
        for (int i = 3; i < 1003; ++i) {
            loop.Post([&, i] {
                // Tasks are expected on the main thread, so ran has no lock; the counter is atomic
                // for the case that one runs elsewhere.
                if (!wxThread::IsMain()) ++off_main;
                ran.push_back(i);
            });
        }
    });
    // No events are handled during the join, so it returns only because Post does not wait for its
    // task.
    worker.join();
    ASSERT_TRUE(guitest::RunEventsUntil([&] { return ran.size() == 1003; }));
    for (int i = 0; i < 1003; ++i) ASSERT_EQ(ran[static_cast<size_t>(i)], i);
    EXPECT_EQ(off_main.load(), 0);
    EXPECT_TRUE(loop.IsUiThread());
}

TEST(WxUiLoop, RunPendingDrainsTasksAndWhatTheyPost) {
    WxUiLoop loop;
    std::vector<int> ran;
    loop.Post([&] {
        ran.push_back(1);
        loop.Post([&] { ran.push_back(3); });
    });
    loop.Post([&] { ran.push_back(2); });
    // Task 1 posts 3 when 2 is already queued, so 3 lands behind 2 and still runs within this
    // call.
    loop.RunPending();
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(loop.Pending(), 0u);
    // The wake-ups still in wx's queue find nothing to do.
    guitest::RunEventsUntil([] { return false; }, 50);
    EXPECT_EQ(ran.size(), 3u);
}

TEST(WxUiLoop, AfterCloseNothingRunsAndWhatTasksCarryIsReleased) {
    auto loop = std::make_unique<WxUiLoop>();
    auto carried = std::make_shared<int>(7);
    std::weak_ptr<int> watch = carried;
    bool ran = false;
    ASSERT_TRUE(loop->Post([&ran, carried] { ran = *carried == 7; }));
    // Leaves the queued task as the only owner of the int, so watch expires exactly when that task
    // is destroyed.
    carried.reset();
    loop->Close();
    EXPECT_TRUE(watch.expired()) << "a dropped task releases its captures";
    EXPECT_FALSE(loop->Post([&ran] { ran = true; }));
    loop.reset();  // the window is gone; its wake-up is still queued in wx
    guitest::RunEventsUntil([] { return false; }, 50);
    EXPECT_FALSE(ran);
}

TEST(WxUiLoop, TimersRepeatRestartWhenSetAgainAndMayKillThemselves) {
    WxUiLoop loop;
    std::vector<int> fired;
    loop.SetTimerHandler([&](int id) {
        fired.push_back(id);
        if (id == 102) loop.KillTimer(102);  // a one-shot, from inside its own firing
    });
    loop.SetTimer(101, 20);
    loop.SetTimer(102, 20);
    // Timer 102 has the same interval, so by the third firing of 101 it would have fired again had
    // it not been killed.
    ASSERT_TRUE(
        guitest::RunEventsUntil([&] { return std::count(fired.begin(), fired.end(), 101) >= 3; }));
    EXPECT_EQ(std::count(fired.begin(), fired.end(), 102), 1);
    EXPECT_FALSE(loop.IsTimerActive(102));
    EXPECT_TRUE(loop.IsTimerActive(101));
    loop.KillTimer(101);
    EXPECT_FALSE(loop.IsTimerActive(101));
    // Far too long to fire during the test, so only Close can be what ends it.
    loop.SetTimer(103, 60'000);
    loop.Close();
    EXPECT_FALSE(loop.IsTimerActive(103)) << "closing stops every timer";
}

}  // namespace
}  // namespace ui::wx
