#pragma once
// Where decoded sound goes: 16-bit interleaved PCM, written from the player's sound thread
// only. A sink may block while the output drains; it never calls back into the player.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace qxsdk {

class SoundSink {
public:
    virtual ~SoundSink() = default;
    // `count` samples per channel.
    virtual void Play(const int16_t* samples, size_t count, int sampleRate, int channels) = 0;
};

// The system's sound server; `server` empty means the default one. Without a device it
// logs one line and discards what it is given.
std::unique_ptr<SoundSink> MakeSystemSoundSink(const std::string& server = {});

}  // namespace qxsdk
