#pragma once
// The one injectable clock: 32-bit millisecond ticks that wrap (like the system's
// milliseconds since start) and wall-clock seconds. All logic reads time and sleeps
// through it, so timers, time-outs and retries can run on a virtual clock in tests.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace platform {

class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds since an arbitrary start, wrapping at 2^32. Compare ticks only as
    // unsigned differences: `now - then`.
    virtual uint32_t TickMs() = 0;
    // Seconds since 1970-01-01 00:00 UTC.
    virtual int64_t WallSeconds() = 0;
    virtual void SleepMs(uint32_t ms) = 0;
};

// The real clock: the steady clock for ticks, the system clock for wall time.
Clock& SystemClock();

// Sleeps `ms` on `clock` in short steps, so that a thread asked to stop is not held up by a
// long pause. False when `stop` was set.
bool SleepUnlessStopped(Clock& clock, uint32_t ms, const std::atomic<bool>& stop);

// Virtual time for tests. Ticks start at `start_tick` (choose one near 2^32 to test
// wrap-around). In the default auto-advance mode a sleep moves time forward by itself,
// which suits code that sleeps on the calling thread; in blocking mode a sleeping thread
// waits until another thread advances time past its wake-up point.
class VirtualClock final : public Clock {
public:
    enum class SleepMode { kAutoAdvance, kBlockUntilAdvanced };

    explicit VirtualClock(uint32_t start_tick = 1000, int64_t wall_seconds = 1'700'000'000,
                          SleepMode mode = SleepMode::kAutoAdvance);

    uint32_t TickMs() override;
    int64_t WallSeconds() override;
    void SleepMs(uint32_t ms) override;

    // Moves time forward and wakes the sleepers whose time has come.
    void Advance(uint32_t ms);
    // Virtual milliseconds since construction; never wraps.
    uint64_t ElapsedMs();
    // Number of threads currently blocked in SleepMs (blocking mode).
    int Sleepers();
    // Wakes every sleeper at once and makes later sleeps return immediately.
    void ReleaseAll();

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    uint64_t m_elapsedMs = 0;  // does not wrap; ticks are derived from it
    uint32_t m_startTick;
    int64_t m_wallStart;
    SleepMode m_mode;
    int m_sleepers = 0;
    bool m_released = false;
};

}  // namespace platform
