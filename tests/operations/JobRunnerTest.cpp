// The job runner and the paced queue: results reach the UI thread only through its loop,
// cancelling ends jobs, and closing waits a bounded time without joining anybody.

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <thread>

#include "common/platform/VirtualUiLoop.h"
#include "lorvex/operations/CommandQueue.h"
#include "lorvex/operations/JobRunner.h"

namespace operations {
namespace {

using namespace std::chrono_literals;

// Polls in real time; a job runs on a real thread.
template <typename Predicate>
bool Eventually(Predicate predicate, std::chrono::milliseconds limit = 5s) {
    // The steady clock keeps the limit independent of changes to the system time. The virtual
    // clock would not do, as it does not follow the real threads.
    const auto end = std::chrono::steady_clock::now() + limit;
    // The predicate is tested before the limit, so it runs at least once, and the 1 ms sleep
    // leaves the job's thread time to run.
    while (!predicate()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// The loop holds on to the clock, so the clock is declared first: members are built in this order
// and destroyed in reverse. Each test's runner is a local and is gone before both.
class JobRunnerTest : public ::testing::Test {
protected:
    platform::VirtualClock clock;
    platform::VirtualUiLoop loop{clock};
};

TEST_F(JobRunnerTest, ResultsArriveOnTheUiThreadThroughItsLoop) {
    CJobRunner runner(&loop);
    std::vector<std::thread::id> applied;
    const auto ui_thread = std::this_thread::get_id();
    std::thread::id worker;
    runner.Submit("result", [&](CJobRunner::Context& context) {
        worker = std::this_thread::get_id();
        context.Post([&] { applied.push_back(std::this_thread::get_id()); });
    });
    // Idle means the job's function has returned, not that its result was applied. That is why
    // worker can be read now while applied is still empty.
    ASSERT_TRUE(runner.WaitIdle(5000));
    EXPECT_NE(worker, ui_thread);
    EXPECT_TRUE(applied.empty()) << "nothing runs before the loop runs it";
    loop.RunUntilIdle();
    EXPECT_EQ(applied, (std::vector<std::thread::id>{ui_thread}));
}

TEST_F(JobRunnerTest, CancelEndsAJobThatWatchesItsFlag) {
    CJobRunner runner(&loop);
    std::atomic<bool> started{false};
    CJobRunner::Job job = runner.Submit("loop", [&](CJobRunner::Context& context) {
        started = true;
        while (!context.Cancelled()) std::this_thread::sleep_for(1ms);
    });
    // Without this wait the cancel could arrive before the job had begun, and the test would not
    // show a running job ending.
    ASSERT_TRUE(Eventually([&] { return started.load(); }));
    EXPECT_TRUE(job.Running());
    // Running out of time only returns false; the job goes on and needs the Cancel below.
    EXPECT_FALSE(runner.WaitIdle(20));
    job.Cancel();
    EXPECT_TRUE(runner.WaitIdle(5000));
    EXPECT_FALSE(job.Running());
}

TEST_F(JobRunnerTest, ShutdownWaitsABoundedTimeAndThenDropsALateJobsResults) {
    std::promise<void> release;
    // The job outlives the runner's scope, so it captures its own copy of the shared future. The
    // flags are captured by reference and stay valid because the test waits for posted before it
    // returns.
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> posted{false};
    std::atomic<bool> accepted{true};
    bool applied = false;
    {
        CJobRunner runner(&loop);
        // A job stuck in something that does not watch the stop flag.
        runner.Submit("stuck", [&, released](CJobRunner::Context& context) {
            released.wait();
            accepted = context.Post([&] { applied = true; });
            // Set last, so that once the test sees posted, accepted already holds the answer of
            // Post.
            posted = true;
        });
        const auto before = std::chrono::steady_clock::now();
        EXPECT_FALSE(runner.Shutdown(50));
        // The wait asked for is 50 ms; one second leaves room for a busy machine and still fails
        // if the close waits for the stuck job.
        EXPECT_LT(std::chrono::steady_clock::now() - before, 1s);
        EXPECT_FALSE(runner.Submit("late", [](CJobRunner::Context&) {}))
            << "no job starts after the close";
    }
    // The runner is already destroyed here, so the job's Post runs after its runner is gone and
    // must be turned down through the context alone.
    release.set_value();
    ASSERT_TRUE(Eventually([&] { return posted.load(); }));
    EXPECT_FALSE(accepted.load());
    loop.RunUntilIdle();
    EXPECT_FALSE(applied) << "the closed window never sees it";
}

// With no loop to hand results to, Post calls the function at once, on the thread that posted it.
TEST_F(JobRunnerTest, WithoutALoopResultsRunOnTheJobsThread) {
    CJobRunner runner(nullptr);
    std::thread::id worker;
    std::thread::id result;
    runner.Submit("direct", [&](CJobRunner::Context& context) {
        worker = std::this_thread::get_id();
        context.Post([&] { result = std::this_thread::get_id(); });
    });
    ASSERT_TRUE(runner.WaitIdle(5000));
    EXPECT_EQ(result, worker);
}

TEST_F(JobRunnerTest, TheQueueSendsInOrderWithEachCommandsDelay) {
    // The send function runs on the queue's job thread while the test polls the list, hence the
    // lock. follow_ups needs none, as it changes only while this thread runs the loop.
    std::mutex mutex;
    std::vector<std::pair<std::string, uint64_t>> sent;  // command, virtual time
    int follow_ups = 0;
    CJobRunner runner(&loop);
    CCommandQueue queue(
        clock,
        [&](const QueuedCommand& c) {
            std::lock_guard lock(mutex);
            sent.emplace_back(c.device_id + " " + c.command, clock.ElapsedMs());
            return true;
        },
        [&] { ++follow_ups; });
    const uint64_t start = clock.ElapsedMs();
    // A command's delay comes after it, not before: "first" goes at once, "second" 10,000 ms later
    // and "third" another 2,000 ms later, at start + 12,000. The delay applies across devices too.
    queue.EnqueueCommands({{"A", "first", 10'000, "10.0.0.1"}, {"A", "second", 2'000, "10.0.0.1"}});
    queue.EnqueueCommand("B", "third", 2'000);
    queue.Start(runner);
    ASSERT_TRUE(Eventually([&] {
        std::lock_guard lock(mutex);
        return sent.size() == 3;
    }));
    // Stopping cuts a delay short: the last follow-up must be in before the queue stops.
    EXPECT_TRUE(Eventually([&] {
        loop.RunUntilIdle();
        return follow_ups == 3;
    })) << "one follow-up after each delay, on the UI thread";
    queue.Stop();
    ASSERT_TRUE(runner.WaitIdle(5000));
    EXPECT_EQ(sent,
              (std::vector<std::pair<std::string, uint64_t>>{
                  {"A first", start}, {"A second", start + 10'000}, {"B third", start + 12'000}}));
    loop.RunUntilIdle();
    EXPECT_EQ(follow_ups, 3) << "none after the queue stopped";
}

// This clock blocks a sleeper until the test advances it, so the queue can be held inside the
// first delay for as long as the test needs.
TEST_F(JobRunnerTest, StoppingTheQueueCutsADelayShortAndLeavesTheRestUnsent) {
    platform::VirtualClock paced(1000, 1'700'000'000,
                                 platform::VirtualClock::SleepMode::kBlockUntilAdvanced);
    std::atomic<int> sent{0};
    CJobRunner runner(&loop);
    CCommandQueue queue(
        paced, [&](const QueuedCommand&) { return ++sent, true; }, nullptr);
    queue.EnqueueCommand("A", "first", 10'000);
    queue.EnqueueCommand("A", "second", 2'000);
    queue.Start(runner);
    // One sleeper means that "first" was sent and its delay has begun; stopping earlier could
    // leave both commands unsent.
    ASSERT_TRUE(Eventually([&] { return paced.Sleepers() == 1; }));
    queue.Stop();
    // 50 ms of a 10,000 ms delay are enough because the delay is slept in short steps and the stop
    // is noticed between them.
    paced.Advance(50);  // the one step of the delay in progress
    EXPECT_TRUE(runner.WaitIdle(5000));
    EXPECT_EQ(sent.load(), 1);
    // A command leaves the queue when it is sent, so only "second" remains. Its address is empty
    // because EnqueueCommand was given none.
    EXPECT_EQ(queue.Snapshot(), (std::vector<QueuedCommand>{{"A", "second", 2'000, {}}}));
}

}  // namespace
}  // namespace operations
