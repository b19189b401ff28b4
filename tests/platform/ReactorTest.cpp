/*
 * Checks the event loop's timers, descriptor watches, round-end hook and ways of stopping. Each
 * test builds its own Reactor, registers callbacks and calls Run on the test's thread, where the
 * callbacks run one after another and need no lock. A loop ends when a callback calls Stop or
 * another thread calls RequestStop, and Run then returns true. Pipes supply descriptors whose
 * readiness the test controls.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "common/platform/Reactor.h"

namespace {

using platform::Reactor;

struct Pipe {
    int read_fd = -1;
    int write_fd = -1;
    Pipe() {
        int fds[2];
        EXPECT_EQ(::pipe(fds), 0);
        read_fd = fds[0];
        write_fd = fds[1];
    }
    // An end set to -1 is skipped. A test that closes one itself must set that, or the number
    // would be closed twice, perhaps after something else has received it.
    ~Pipe() {
        if (read_fd >= 0) ::close(read_fd);
        if (write_fd >= 0) ::close(write_fd);
    }
    void Put(char c) const { ASSERT_EQ(::write(write_fd, &c, 1), 1); }
};

TEST(ReactorTest, TimersRunInDueOrderEachRoundClosedByRoundEnd) {
    Reactor reactor;
    std::vector<std::string> trace;
    // All fixed times count from this one moment, and the timers are added out of order, so only
    // their due times can explain the trace.
    const auto now = Reactor::Clock::now();
    reactor.At(now + std::chrono::milliseconds(30), [&] {
        trace.push_back("30");
        reactor.Stop();
    });
    reactor.At(now + std::chrono::milliseconds(10), [&] { trace.push_back("10"); });
    reactor.After(0, [&] {
        trace.push_back("0");
        // Scheduled from a task: runs in a later round, still before the 10 ms timer.
        reactor.After(0, [&] { trace.push_back("0b"); });
    });
    reactor.SetRoundEnd([&] { trace.push_back("|"); });
    ASSERT_TRUE(reactor.Run());
    // Four rounds run one task each. The last bar shows that the round-end hook still runs in the
    // round whose task called Stop.
    const std::vector<std::string> expected = {"0", "|", "0b", "|", "10", "|", "30", "|"};
    EXPECT_EQ(trace, expected);
}

TEST(ReactorTest, HandlerThatUnwatchesAnotherReadyDescriptorStopsItsCall) {
    Reactor reactor;
    Pipe first;
    Pipe second;
    first.Put('a');
    second.Put('b');
    int calls = 0;
    // Whichever runs first removes the other, in the same round in which both are ready.
    reactor.Watch(first.read_fd, POLLIN, [&](short) {
        ++calls;
        reactor.Unwatch(second.read_fd);
    });
    reactor.Watch(second.read_fd, POLLIN, [&](short) {
        ++calls;
        reactor.Unwatch(first.read_fd);
    });
    // The byte is never read, so the remaining descriptor stays ready and would be called again in
    // the next round. Stopping after the first one keeps the count to that round.
    reactor.SetRoundEnd([&] { reactor.Stop(); });
    ASSERT_TRUE(reactor.Run());
    EXPECT_EQ(calls, 1);
}

TEST(ReactorTest, EventsFollowSetEventsAndHangUpIsReported) {
    Reactor reactor;
    Pipe pipe;
    int writable_calls = 0;
    short hangup = 0;
    // A pipe's write end is always writable: without SetEvents this would spin forever.
    reactor.Watch(pipe.write_fd, POLLOUT, [&](short) {
        ++writable_calls;
        reactor.SetEvents(pipe.write_fd, 0);
        ::close(pipe.write_fd);
        reactor.Unwatch(pipe.write_fd);
        pipe.write_fd = -1;
    });
    reactor.Watch(pipe.read_fd, POLLIN, [&](short revents) {
        // Only POLLIN was asked for, but poll reports POLLHUP whether requested or not. It comes
        // once the other callback has closed the write end.
        hangup = revents;
        reactor.Stop();
    });
    ASSERT_TRUE(reactor.Run());
    EXPECT_EQ(writable_calls, 1);
    EXPECT_NE(hangup & POLLHUP, 0) << "a closed peer shows as a hang-up on the reader";
}

TEST(ReactorTest, RequestStopFromAnotherThreadEndsAnIdleWait) {
    Reactor reactor;
    bool late_timer_ran = false;
    // The timer is due in ten minutes (600,000 ms), so the loop is asleep when the request comes
    // and must be woken by it.
    reactor.After(600'000, [&] { late_timer_ran = true; });
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        reactor.RequestStop();
    });
    EXPECT_TRUE(reactor.Run());
    stopper.join();
    EXPECT_FALSE(late_timer_ran);
    // The loop can run again after a stop.
    reactor.After(0, [&] { reactor.Stop(); });
    EXPECT_TRUE(reactor.Run());
}

}  // namespace
