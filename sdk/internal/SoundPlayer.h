#pragma once
// Plays a stream's audio frames: the stream thread only queues them, a thread of its own
// decodes them with FFmpeg and writes 16-bit PCM to the sink. The queue is small and
// drops its oldest frame when full, so a slow or stuck output never holds the stream up
// and never piles up memory; live sound stays close to live.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "sdk/internal/SoundSink.h"

namespace qxsdk {

enum class AudioCodec { Mulaw, Alaw, Aac };

// The decoder for a stream info's QX_AUDIO_* number. Unnamed audio is G.711 mu-law, what
// cameras send unless set otherwise.
AudioCodec SoundCodec(int32_t audioCodec);

class SoundPlayer {
public:
    // About half a second of 20 ms packets.
    static constexpr size_t kMaxQueuedFrames = 25;

    SoundPlayer(std::shared_ptr<SoundSink> sink, AudioCodec codec);
    // Stops the thread; frames still queued are dropped.
    ~SoundPlayer();
    SoundPlayer(const SoundPlayer&) = delete;
    SoundPlayer& operator=(const SoundPlayer&) = delete;

    // Never waits for decoding or output.
    void Push(const unsigned char* data, uint32_t length);
    size_t Queued() const;
    uint64_t Dropped() const;

private:
    void Run();

    const std::shared_ptr<SoundSink> m_sink;
    const AudioCodec m_codec;
    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<std::vector<uint8_t>> m_queue;
    uint64_t m_dropped = 0;
    bool m_stop = false;
    std::thread m_thread;  // last: started once everything above exists
};

}  // namespace qxsdk
