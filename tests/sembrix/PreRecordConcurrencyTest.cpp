// Pushes from stream threads against clears and reads from host threads. Meant for the
// thread sanitizer build, where an unguarded access fails the test.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "sembrix/PreRecordMgn.h"
#include "tests/sembrix/PreRecordFrames.h"

namespace {

using sembrixtest::AudioFrame;
using sembrixtest::H264Frame;
using sembrixtest::PayloadIntact;

TEST(PreRecordMgnConcurrency, PushesClearsAndReadsInterleave) {
    CPreRecordMgn buffer(100, 1, 0);
    // The largest frame pushed is 64 + 199 = 263 bytes, so 400 items stay far below the byte bound
    // and the item bound is the one that acts.
    buffer.SetBounds(400, size_t{1} << 30);
    std::atomic<bool> stop{false};
    std::atomic<int> corrupt{0};

    auto pusher = [&](unsigned first) {
        for (unsigned i = 0; i < 20'000; ++i) {
            const unsigned ts = first + i;
            const bool video = i % 3 != 2;
            // Every third frame is audio, and that choice comes before the key test: i = 50 and i
            // = 200 would be key frames but go in as audio, so groups vary in length.
            const auto frame = video ? H264Frame(i % 50 == 0, ts, 64 + i % 200) : AudioFrame(ts);
            buffer.PushAVData(video ? 1 : 0, frame.data(), static_cast<unsigned>(frame.size()), ts);
        }
    };
    std::thread clearer([&] {
        while (!stop) {
            buffer.Clear();
            std::this_thread::yield();
        }
    });
    std::thread reader([&] {
        while (!stop) {
            int video = 0;
            int items = 0;
            buffer.ForEachItem([&](const PreRecordItem& item) {
                if (!PayloadIntact(item)) ++corrupt;
                video += item.video != 0 ? 1 : 0;
                ++items;
                return true;
            });
            // Both counts come from one ForEachItem pass. Comparing separate getter calls would
            // prove nothing, since pushes and clears can run between them.
            if (items > 400 || video > items) ++corrupt;
            (void)buffer.GetGopSpan();
            (void)buffer.GetCount();
            (void)buffer.GetVideoCount();
            (void)buffer.GetDataBytes();
        }
    });
    std::vector<std::thread> pushers;
    pushers.emplace_back(pusher, 0u);
    // The first pusher ends at timestamp 19,999, so the two ranges do not overlap.
    pushers.emplace_back(pusher, 1'000'000u);
    // The pushers end by themselves, while the other two threads run until stop is set. Joining in
    // this order keeps clears and reads going for the whole time frames arrive.
    for (auto& t : pushers) t.join();
    stop = true;
    clearer.join();
    reader.join();

    EXPECT_EQ(corrupt.load(), 0);
    EXPECT_LE(buffer.GetCount(), 400);
    buffer.Clear();
    EXPECT_EQ(buffer.GetCount(), 0);
    EXPECT_EQ(buffer.GetDataBytes(), 0u);
}

TEST(PreRecordMgnConcurrency, ItemsReadUnderTheLockStayWhole) {
    CPreRecordMgn buffer(50, 1, 0);
    std::atomic<bool> stop{false};
    std::atomic<int> corrupt{0};
    std::thread reader([&] {
        while (!stop) {
            buffer.ForEachItem([&](const PreRecordItem& item) {
                if (!PayloadIntact(item)) ++corrupt;
                return true;
            });
            // A pause between reads, so the pushing thread gets the lock under any
            // mutex (the thread sanitizer's is not fair to it).
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    });
    for (unsigned i = 0; i < 5'000; ++i) {
        const auto frame = H264Frame(i % 25 == 0, i, 200);
        buffer.PushAVData(1, frame.data(), 200, i);
        // Clears at 0, 997, 1994 and so on. As 997 is not a multiple of the key interval of 25,
        // they fall at different places in a group, and the frames that follow often start without
        // a key frame.
        if (i % 997 == 0) buffer.Clear();
    }
    stop = true;
    reader.join();
    EXPECT_EQ(corrupt.load(), 0);
}

}  // namespace
