#pragma once
// An MP4 record written as a remux of the stream's own frames (never re-encoded), as
// fragmented MP4: a moov without samples up front, then a fragment at every key picture
// and at least every second, each flushed to the file when it is complete. A record cut
// by a crash or power loss therefore plays up to its last complete fragment.
//
// The file starts at the first video frame that carries a key picture and its parameter
// sets; frames before it are dropped. Audio frames are dropped: records hold the video only.

#include <cstdint>
#include <string>
#include <vector>

#include "sdk/qx_types.h"

struct AVFormatContext;
struct AVPacket;

namespace qxsdk {

class Mp4Writer {
public:
    static constexpr int64_t kTimeBase = 90'000;  // ticks per second in the file
    static constexpr int64_t kFragmentUs = 1'000'000;

    Mp4Writer() = default;
    ~Mp4Writer();
    Mp4Writer(const Mp4Writer&) = delete;
    Mp4Writer& operator=(const Mp4Writer&) = delete;

    // Creates the file; QX_ERR_NOT_SUPPORTED for a codec other than H.264 / H.265.
    int Open(const char* path, const tagQX_STREAM_INFO& info);
    // 0 when written or dropped; QX_ERR_IO on a write error, and from then on.
    int Write(int32_t frameType, const unsigned char* data, uint32_t length, uint64_t timestamp_ms);
    // Writes the trailer and closes the file; QX_ERR_IO when that failed.
    int Close();

    int64_t FramesWritten() const { return m_frames; }

private:
    int Start(const unsigned char* data, uint32_t length);
    int Fail();

    tagQX_STREAM_INFO m_info{};
    AVFormatContext* m_format = nullptr;
    AVPacket* m_packet = nullptr;
    bool m_started = false;
    bool m_failed = false;
    uint64_t m_firstMs = 0;
    int64_t m_lastDts = -1;
    int64_t m_frameTicks = 0;
    int64_t m_frames = 0;
};

}  // namespace qxsdk
