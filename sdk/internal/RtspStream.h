#pragma once
// One live stream from a device, read with FFmpeg's RTSP client over TCP (interleaved RTP;
// no UDP attempt). Open() waits for the session and the stream's parameters; Start() then
// hands every frame to the stream callback on a thread of its own until Stop(), the end of
// the connection or a stall.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "sdk/internal/AlarmChannel.h"
#include "sdk/qx_types.h"

struct AVFormatContext;

namespace qxnet {

class RtspStream : public std::enable_shared_from_this<RtspStream> {
public:
    struct Options {
        std::string url;  // rtsp://user:password@host:port/channel, credentials %-encoded
        std::chrono::milliseconds open_timeout{5000};
        // No data for this long ends the stream as a lost connection.
        std::chrono::milliseconds stall_timeout{5000};
        // Polled while opening: true ends the open with QX_ERR_CANCELLED.
        std::function<bool()> cancelled;
        // Once, on the stream's thread, when the connection ends without Stop().
        std::function<void()> on_lost;
    };

    struct Target {
        QX_HANDLE handle = QX_INVALID_HANDLE;
        QX_STREAM_CALLBACK video = nullptr;  // video and audio frames
        QX_STREAM_CALLBACK extra = nullptr;  // the rest; null: `video` takes them
        void* user = nullptr;
    };

    // QX_OK with the stream and its description, or QX_ERR_TIMEOUT, QX_ERR_CANCELLED,
    // QX_ERR_AUTH, QX_ERR_CONNECT, QX_ERR_NOT_SUPPORTED (no H.264 / H.265 video),
    // QX_ERR_FAILED.
    static int Open(Options options, std::shared_ptr<RtspStream>& stream, tagQX_STREAM_INFO& info);

    ~RtspStream();
    RtspStream(const RtspStream&) = delete;
    RtspStream& operator=(const RtspStream&) = delete;

    void Start(const Target& target);
    // While held (a paused playback) a stream may send nothing without being taken for lost.
    void Hold(bool held);
    // No callback runs after this returns, unless it is called from a callback, which
    // only ends the stream once that callback returns.
    void Stop();

private:
    RtspStream() = default;
    static int Interrupt(void* self);
    void Run(Target target);

    Options m_options;
    AVFormatContext* m_format = nullptr;
    int m_video = -1;
    int m_audio = -1;
    tagQX_STREAM_INFO m_info{};
    bool m_opening = true;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_held{false};
    std::atomic<int64_t> m_deadline_ns{0};
    std::thread m_thread;
};

// Percent-encodes a URL's user or password part.
std::string EncodeUserInfo(const std::string& text);

}  // namespace qxnet

namespace qxnet {

// The open streams by handle, each tied to the login that opened it, with its alarm
// channel when it has one.
class LiveStreams {
public:
    // Opens and starts a stream; *out is its handle on success. With `alarms`, the alarm
    // texts of the stream's device reach the target's `extra` callback (or `video`), on
    // the alarm channel's thread.
    static int Start(QX_HANDLE login, RtspStream::Options options, RtspStream::Target target,
                     QX_HANDLE* out, tagQX_STREAM_INFO* info,
                     const AlarmChannel::Options* alarms = nullptr);
    // QX_ERR_BAD_HANDLE when `stream` is not a stream of `login`.
    static int Stop(QX_HANDLE login, QX_HANDLE stream);
    static void StopAll(QX_HANDLE login);
    // The stream, when it is a stream of `login`.
    static std::shared_ptr<RtspStream> Find(QX_HANDLE login, QX_HANDLE stream);
};

}  // namespace qxnet
