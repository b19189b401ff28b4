/*
 * Supplies ticks, wall seconds and sleeps either from the machine's clocks or from a counter that
 * moves only through its own calls. The virtual clock keeps one 64-bit elapsed count under a mutex
 * and derives both ticks and wall time from it, so the two cannot drift apart. Blocked sleepers
 * wait on a condition variable that is notified whenever the count moves.
 */
#include "common/platform/Clock.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace platform {

namespace {

class SteadySystemClock final : public Clock {
public:
    uint32_t TickMs() override {
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now().time_since_epoch())
                      .count();
        // Keeps the low 32 bits, which gives the wrap: 4294967297 ms becomes tick 1.
        return static_cast<uint32_t>(static_cast<uint64_t>(ms));
    }
    int64_t WallSeconds() override {
        return std::chrono::duration_cast<std::chrono::seconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    }
    void SleepMs(uint32_t ms) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
};

}  // namespace

Clock& SystemClock() {
    static SteadySystemClock clock;
    return clock;
}

bool SleepUnlessStopped(Clock& clock, uint32_t ms, const std::atomic<bool>& stop) {
    constexpr uint32_t kStepMs = 50;
    // The last step is cut to what remains: 120 ms is slept as 50, 50 and 20.
    for (uint32_t slept = 0; slept < ms && !stop; slept += kStepMs)
        clock.SleepMs(std::min(kStepMs, ms - slept));
    return !stop;
}

VirtualClock::VirtualClock(uint32_t start_tick, int64_t wall_seconds, SleepMode mode)
    : m_startTick(start_tick), m_wallStart(wall_seconds), m_mode(mode) {}

uint32_t VirtualClock::TickMs() {
    std::lock_guard lock(m_mutex);
    // The sum is made in 64 bits, then cut: start 4294967290 plus 10 ms gives tick 4.
    return static_cast<uint32_t>(m_startTick + m_elapsedMs);
}

int64_t VirtualClock::WallSeconds() {
    std::lock_guard lock(m_mutex);
    return m_wallStart + static_cast<int64_t>(m_elapsedMs / 1000);
}

void VirtualClock::SleepMs(uint32_t ms) {
    std::unique_lock lock(m_mutex);
    if (m_mode == SleepMode::kAutoAdvance) {
        m_elapsedMs += ms;
        m_cv.notify_all();
        return;
    }
    const uint64_t wake = m_elapsedMs + ms;
    ++m_sleepers;
    m_cv.notify_all();
    m_cv.wait(lock, [&] { return m_released || m_elapsedMs >= wake; });
    --m_sleepers;
    m_cv.notify_all();
}

void VirtualClock::Advance(uint32_t ms) {
    std::lock_guard lock(m_mutex);
    m_elapsedMs += ms;
    m_cv.notify_all();
}

uint64_t VirtualClock::ElapsedMs() {
    std::lock_guard lock(m_mutex);
    return m_elapsedMs;
}

int VirtualClock::Sleepers() {
    std::lock_guard lock(m_mutex);
    return m_sleepers;
}

void VirtualClock::ReleaseAll() {
    std::lock_guard lock(m_mutex);
    // The flag stays set, so later blocking sleeps return at once without moving time.
    m_released = true;
    m_cv.notify_all();
}

}  // namespace platform
