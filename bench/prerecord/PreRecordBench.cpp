// PushAVData throughput and peak memory for a 25 fps, 4 Mbit/s stream with a 10 s
// buffer (capacity 250 video frames), against a plain std::deque of byte vectors that
// trims the same way, in the same run. Peak memory is the most heap the buffer held at
// once, counted by the replaced global operator new/delete below.
//
//   prerecord_bench --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true
//                   --benchmark_report_aggregates_only=true

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <random>
#include <vector>

#include "sembrix/PreRecordMgn.h"

// ---------------------------------------------------------------------------------------
// Heap accounting

namespace {

std::atomic<size_t> g_liveBytes{0};
std::atomic<size_t> g_peakBytes{0};

// Out of line, so the compiler does not pair a free() here with an operator new it sees.
[[gnu::noinline]] void* Allocate(size_t size) noexcept {
    void* p = std::malloc(size != 0 ? size : 1);
    if (p == nullptr) return nullptr;
    const size_t live = g_liveBytes.fetch_add(malloc_usable_size(p)) + malloc_usable_size(p);
    size_t peak = g_peakBytes.load(std::memory_order_relaxed);
    while (live > peak && !g_peakBytes.compare_exchange_weak(peak, live)) {
    }
    return p;
}

[[gnu::noinline]] void Release(void* p) noexcept {
    if (p == nullptr) return;
    g_liveBytes.fetch_sub(malloc_usable_size(p));
    std::free(p);
}

}  // namespace

void* operator new(size_t size) {
    void* p = Allocate(size);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}
void* operator new[](size_t size) {
    void* p = Allocate(size);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size);
}
void operator delete(void* p) noexcept {
    Release(p);
}
void operator delete[](void* p) noexcept {
    Release(p);
}
void operator delete(void* p, size_t) noexcept {
    Release(p);
}
void operator delete[](void* p, size_t) noexcept {
    Release(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    Release(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    Release(p);
}

namespace {

// ---------------------------------------------------------------------------------------
// The stream: 25 fps at 4 Mbit/s is 500 000 bytes a second. A group of pictures of 50
// frames (2 s) has one 100 000-byte IDR frame and 49 P frames sharing the rest, each
// within +-25 % of the mean; optionally one 320-byte audio frame after each video frame
// (G.711, 40 ms). A third stream has lost its key frames.

constexpr int kFps = 25;
constexpr int kBufferSeconds = 10;
constexpr int kCapacity = kFps * kBufferSeconds;
constexpr size_t kBytesPerSecond = 4'000'000 / 8;
constexpr int kGop = 50;
constexpr size_t kKeyBytes = 100'000;
constexpr size_t kAudioBytes = 320;

struct Frame {
    int video;
    std::vector<unsigned char> bytes;
};

std::vector<Frame> MakeStream(bool withAudio, bool withKeys) {
    std::mt19937 random(2024);
    const size_t gopBytes = kBytesPerSecond * kGop / kFps;
    const size_t meanP = (gopBytes - kKeyBytes) / (kGop - 1);
    std::uniform_int_distribution<size_t> pSize(meanP * 3 / 4, meanP * 5 / 4);
    std::vector<Frame> frames;
    for (int i = 0; i < kGop * 8; ++i) {
        const bool key = withKeys && i % kGop == 0;
        std::vector<unsigned char> bytes(key ? kKeyBytes : pSize(random));
        for (size_t b = 0; b < bytes.size(); ++b) bytes[b] = static_cast<unsigned char>(b * 31);
        bytes[0] = bytes[1] = bytes[2] = 0;
        bytes[3] = 1;
        bytes[4] = key ? 0x65 : 0x41;
        bytes[5] = 0x9A;
        frames.push_back({1, std::move(bytes)});
        if (withAudio) frames.push_back({0, std::vector<unsigned char>(kAudioBytes, 0xD5)});
    }
    return frames;
}

// ---------------------------------------------------------------------------------------
// The baseline: one std::vector per frame in a std::deque, a lock, a video counter, and
// the same trimming (a walk for the GOP span once the capacity is reached, one group off
// the old end when the video count is at least 1.5 spans).

class DequePreRecord {
public:
    DequePreRecord(int capacity, unsigned maxFrameLength)
        : m_capacity(capacity), m_maxFrameLength(maxFrameLength) {}

    int Push(int video, const unsigned char* data, unsigned length, unsigned timestamp) {
        std::lock_guard lock(m_lock);
        if (length > m_maxFrameLength) return 0;
        if (m_video >= m_capacity) {
            const int span = GopSpan();
            if (span > 0 && m_video >= 3 * span / 2) RemoveOneGroup();
        }
        const bool key = video != 0 && CPreRecordMgn::IsH264KeyFrame(data, length);
        m_frames.push_back({video != 0, key, timestamp, {data, data + length}});
        if (video != 0) ++m_video;
        return 1;
    }

    size_t DataBytes() const {
        size_t total = 0;
        for (const auto& f : m_frames) total += f.data.size();
        return total;
    }

private:
    struct Item {
        bool video;
        bool key;
        unsigned timestamp;
        std::vector<unsigned char> data;
    };

    int GopSpan() const {
        int first = -1;
        bool sawNonKey = false;
        for (size_t i = 0; i < m_frames.size(); ++i) {
            const Item& f = m_frames[i];
            if (!f.video) continue;
            if (first < 0) {
                if (f.key) first = static_cast<int>(i);
            } else if (!f.key) {
                sawNonKey = true;
            } else if (sawNonKey) {
                return static_cast<int>(i) - first;
            }
        }
        return -1;
    }

    void RemoveOneGroup() {
        bool removedNonKey = false;
        while (!m_frames.empty()) {
            const Item& f = m_frames.front();
            if (f.video) {
                if (f.key && removedNonKey) break;
                if (!f.key) removedNonKey = true;
                --m_video;
            }
            m_frames.pop_front();
        }
    }

    std::mutex m_lock;
    std::deque<Item> m_frames;
    int m_capacity;
    unsigned m_maxFrameLength;
    int m_video = 0;
};

// The stream kinds, by benchmark argument.
enum StreamKind { kVideo = 0, kVideoAudio = 1, kLostKeys = 2 };

const std::vector<Frame>& Stream(int kind) {
    static const std::vector<Frame> video = MakeStream(false, true);
    static const std::vector<Frame> videoAudio = MakeStream(true, true);
    static const std::vector<Frame> noKeys = MakeStream(false, false);
    return kind == kVideoAudio ? videoAudio : kind == kLostKeys ? noKeys : video;
}

template <class Buffer, class PushFn>
void RunPushes(benchmark::State& state, const std::vector<Frame>& stream, Buffer& buffer,
               PushFn push) {
    // Warm up to the steady state, then measure the peak from there. A stream that has
    // lost its key frames had one at the start.
    size_t next = 0;
    if (&stream == &Stream(kLostKeys)) push(buffer, Stream(kVideo).front());
    for (int i = 0; i < 4 * kCapacity; ++i) {
        const Frame& f = stream[next];
        next = (next + 1) % stream.size();
        push(buffer, f);
    }
    const size_t base = g_liveBytes.load();
    g_peakBytes.store(base);
    size_t bytes = 0;
    for (auto _ : state) {
        const Frame& f = stream[next];
        next = (next + 1) % stream.size();
        benchmark::DoNotOptimize(push(buffer, f));
        bytes += f.bytes.size();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    state.counters["peak_MiB"] = static_cast<double>(g_peakBytes.load()) / (1 << 20);
    state.counters["live_MiB"] = static_cast<double>(g_liveBytes.load()) / (1 << 20);
}

void BM_PreRecordMgn(benchmark::State& state) {
    const std::vector<Frame>& stream = Stream(static_cast<int>(state.range(0)));
    const size_t before = g_liveBytes.load();
    {
        CPreRecordMgn buffer(kCapacity, 1, 1920 * 1080 / 8);
        RunPushes(state, stream, buffer, [](CPreRecordMgn& b, const Frame& f) {
            return b.PushAVData(f.video, f.bytes.data(), static_cast<unsigned>(f.bytes.size()), 0);
        });
        state.counters["data_MiB"] = static_cast<double>(buffer.GetDataBytes()) / (1 << 20);
    }
    state.counters["peak_MiB"] -= static_cast<double>(before) / (1 << 20);
    state.counters["live_MiB"] -= static_cast<double>(before) / (1 << 20);
}

void BM_DequeOfVectors(benchmark::State& state) {
    const std::vector<Frame>& stream = Stream(static_cast<int>(state.range(0)));
    const size_t before = g_liveBytes.load();
    {
        DequePreRecord buffer(kCapacity, 1920 * 1080 / 8);
        RunPushes(state, stream, buffer, [](DequePreRecord& b, const Frame& f) {
            return b.Push(f.video, f.bytes.data(), static_cast<unsigned>(f.bytes.size()), 0);
        });
        state.counters["data_MiB"] = static_cast<double>(buffer.DataBytes()) / (1 << 20);
    }
    state.counters["peak_MiB"] -= static_cast<double>(before) / (1 << 20);
    state.counters["live_MiB"] -= static_cast<double>(before) / (1 << 20);
}

// stream 0: video only, 1: with audio, 2: key frames lost after the first (10 minutes of
// stream, where the plain deque keeps everything).
BENCHMARK(BM_PreRecordMgn)->ArgName("stream")->Arg(kVideo)->Arg(kVideoAudio);
BENCHMARK(BM_DequeOfVectors)->ArgName("stream")->Arg(kVideo)->Arg(kVideoAudio);
BENCHMARK(BM_PreRecordMgn)->ArgName("stream")->Arg(kLostKeys)->Iterations(kFps * 600);
BENCHMARK(BM_DequeOfVectors)->ArgName("stream")->Arg(kLostKeys)->Iterations(kFps * 600);

}  // namespace

BENCHMARK_MAIN();
