// Live streams through the network library from GStreamer's RTSP server on loopback: the
// frames the callback gets, the stream description, a lost connection, cancel and time-out.

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "StreamPeers.h"
#include "common/debuglog/DebugLog.h"
#include "sdk/internal/NalUnits.h"
#include "sdk/internal/VideoFrameShaper.h"
#include "sdk/qx_net.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Login and every test's server take this same pair, so a change here reaches both sides at once.
constexpr char kUser[] = "viewer";
constexpr char kPassword[] = "p@ss:w/rd";  // every character a URL would misread

// Owns a copy of one callback's bytes, so the tests can inspect and decode the frames after the
// stream has stopped.
struct Frame {
    int32_t type;
    std::vector<uint8_t> bytes;
    uint64_t timestamp_ms;
};

// What the callbacks saw, for one stream.
struct Sink {
    // Guards frames and info. The counters are atomic instead, so tests can read them without
    // holding the lock.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Frame> frames;
    std::atomic<int> calls{0};
    std::atomic<int> lost{0};
    // Overwritten by each frame callback, so it holds what the latest one passed, apart from the
    // info that StartStream fills for its caller.
    tagQX_STREAM_INFO info{};

    // Receives video and audio alike. The user pointer is the Sink itself, so a Sink has to
    // outlive the stream that was started with it.
    static int OnFrame(QX_HANDLE, int32_t type, const unsigned char* data, uint32_t length,
                       uint64_t timestamp, const tagQX_STREAM_INFO* info, void* user) {
        auto* self = static_cast<Sink*>(user);
        ++self->calls;
        std::lock_guard lock(self->mutex);
        self->info = *info;
        // The bytes are copied inside the callback, and the list keeps the order in which
        // callbacks took the lock.
        self->frames.push_back(Frame{type, std::vector<uint8_t>(data, data + length), timestamp});
        self->changed.notify_all();
        return 0;
    }
    static int OnStatus(QX_HANDLE, tagLIVE_NET_STAT status, void* user) {
        auto* self = static_cast<Sink*>(user);
        // The count goes up before the lock is taken. A waiter in WaitFor then either sees the new
        // value when it tests its condition or is already waiting when the notification comes, so
        // the wake-up cannot be missed.
        if (status == LIVE_NET_STAT_CONNECTION_LOST) ++self->lost;
        std::lock_guard lock(self->mutex);
        self->changed.notify_all();
        return 0;
    }
    // Waits until `done` holds (under the lock) or the time is up.
    template <typename Done>
    bool WaitFor(milliseconds limit, Done done) {
        std::unique_lock lock(mutex);
        // The result is the condition's own last value: true even if it came to hold just as the
        // time ran out, false only if it still fails then.
        return changed.wait_for(lock, limit, [&] { return done(); });
    }
    // Takes no lock itself: the tests call it from WaitFor conditions, which already hold the
    // mutex, and locking a std::mutex again on the same thread is undefined behaviour.
    size_t Count(int32_t type) {
        size_t n = 0;
        for (const Frame& f : frames) n += f.type == type ? 1u : 0u;
        return n;
    }
};

QX_HANDLE Login(uint16_t port, Sink& sink) {
    // The zeroed struct matters for the copies below: strncpy writes no terminator when it fills
    // its limit, and the last byte, left out by the size minus one, is already zero.
    QX_NET_LOGIN_INFO info{};
    std::strncpy(info.szUserName, kUser, sizeof(info.szUserName) - 1);
    std::strncpy(info.szPassword, kPassword, sizeof(info.szPassword) - 1);
    std::strncpy(info.szAddress, "127.0.0.1", sizeof(info.szAddress) - 1);
    info.wPort = port;
    info.nLoginValue = QX_LOGIN_VALUE;
    info.pfnNetStatus = &Sink::OnStatus;
    info.pUser = &sink;
    QX_HANDLE handle = QX_INVALID_HANDLE;
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value. A caller that cannot go on checks the handle itself.
    EXPECT_EQ(QX_NET_Login(&handle, &info), QX_OK);
    return handle;
}

int StartStream(QX_HANDLE login, const char* channel, Sink& sink, QX_HANDLE* stream,
                tagQX_STREAM_INFO* info) {
    // Both callback parameters get the same function, so whichever one the library calls, the
    // frames land in one list and are told apart only by their type.
    return QX_NET_StartStream(stream, login, channel, 0, &Sink::OnFrame, info, &Sink::OnFrame,
                              &sink);
}

// Decodes the frames in order with a fresh decoder that knows nothing but the codec;
// returns the number of pictures it produced.
int DecodedPictures(int32_t codec, const std::vector<const Frame*>& frames, int* width,
                    int* height) {
    const AVCodec* decoder =
        avcodec_find_decoder(codec == QX_CODEC_H264 ? AV_CODEC_ID_H264 : AV_CODEC_ID_HEVC);
    AVCodecContext* context = avcodec_alloc_context3(decoder);
    if (context == nullptr || avcodec_open2(context, decoder, nullptr) != 0) return -1;
    AVPacket* packet = av_packet_alloc();
    AVFrame* picture = av_frame_alloc();
    int pictures = 0;
    auto drain = [&] {
        // One packet may yield no picture yet or several, so this reads until the decoder has
        // nothing more to give. Any non-zero result ends the loop, whether it asks for more input
        // or reports the end.
        while (avcodec_receive_frame(context, picture) == 0) {
            ++pictures;
            *width = picture->width;
            *height = picture->height;
        }
    };
    for (const Frame* frame : frames) {
        // The packet only borrows the frame's bytes and has no reference-counted buffer, so
        // libavcodec makes its own copy of what it needs to keep.
        packet->data = const_cast<uint8_t*>(frame->bytes.data());
        packet->size = static_cast<int>(frame->bytes.size());
        // A refused frame ends the feeding, which leaves the count below the number of frames, and
        // the caller's comparison fails.
        if (avcodec_send_packet(context, packet) != 0) break;
        drain();
    }
    // A null packet tells the decoder that the input is over, so it releases the pictures it was
    // holding back. Without this step the count could fall short of the frames sent.
    avcodec_send_packet(context, nullptr);
    drain();
    av_frame_free(&picture);
    packet->data = nullptr;
    av_packet_free(&packet);
    avcodec_free_context(&context);
    return pictures;
}

// Decodes the audio frames in order the way the player does, with nothing but the codec
// (G.711: 8 kHz mono); the samples produced, or -1 when a frame is refused.
long DecodedSamples(int32_t audioCodec, const std::vector<const Frame*>& frames) {
    // Any value other than the two G.711 laws is decoded as AAC, so callers must not pass
    // QX_AUDIO_NONE.
    const AVCodecID id = audioCodec == QX_AUDIO_G711A   ? AV_CODEC_ID_PCM_ALAW
                         : audioCodec == QX_AUDIO_G711U ? AV_CODEC_ID_PCM_MULAW
                                                        : AV_CODEC_ID_AAC;
    const AVCodec* decoder = avcodec_find_decoder(id);
    AVCodecContext* context = avcodec_alloc_context3(decoder);
    if (context == nullptr) return -1;
    // G.711 data has no header, so the rate and channel count must be set before the decoder
    // opens. AAC gets neither here: its frames have to bring them along.
    if (id != AV_CODEC_ID_AAC) {
        context->sample_rate = 8000;
        av_channel_layout_default(&context->ch_layout, 1);
    }
    if (avcodec_open2(context, decoder, nullptr) != 0) {
        avcodec_free_context(&context);
        return -1;
    }
    AVPacket* packet = av_packet_alloc();
    AVFrame* sound = av_frame_alloc();
    long samples = 0;
    for (const Frame* frame : frames) {
        packet->data = const_cast<uint8_t*>(frame->bytes.data());
        packet->size = static_cast<int>(frame->bytes.size());
        if (avcodec_send_packet(context, packet) != 0) {
            // Minus one cannot pass for a real total: it differs from any byte count and lies
            // below the minimum the AAC check asks for.
            samples = -1;
            break;
        }
        while (avcodec_receive_frame(context, sound) == 0) samples += sound->nb_samples;
    }
    av_frame_free(&sound);
    packet->data = nullptr;
    av_packet_free(&packet);
    avcodec_free_context(&context);
    return samples;
}

class QxNetStream : public ::testing::Test {
protected:
    // The time-out call takes no handle, so its value outlasts the test that set it. Restoring the
    // default here keeps the 600 ms of one test from reaching the next, even after a failed
    // assertion.
    void TearDown() override { QX_NET_SetTimeout(QX_NET_DEFAULT_TIMEOUT_MS); }
};

TEST_F(QxNetStream, FramesCarryStartCodesAndEveryKeyFrameDecodesOnItsOwn) {
    struct Case {
        const char* mount;  // how the server sends the parameter sets
        int32_t codec;
    };
    const Case cases[] = {
        {"/cam=h264", QX_CODEC_H264},
        {"/cam=h264-sdp", QX_CODEC_H264},
        {"/cam=h265", QX_CODEC_H265},
        {"/cam=h265-sdp", QX_CODEC_H265},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mount);
        // A new server for each case lets all four serve their stream under the same path, so the
        // test always opens the channel "cam".
        sdktest::GstMediaServer server(kUser, kPassword, {c.mount});
        ASSERT_TRUE(server.Ready()) << server.Error();
        Sink sink;
        const QX_HANDLE login = Login(server.Port(), sink);
        ASSERT_NE(login, QX_INVALID_HANDLE);
        QX_HANDLE stream = QX_INVALID_HANDLE;
        tagQX_STREAM_INFO info{};
        ASSERT_EQ(StartStream(login, "cam", sink, &stream, &info), QX_OK);
        EXPECT_NE(stream, QX_INVALID_HANDLE);
        EXPECT_EQ(info.nCodec, c.codec);
        EXPECT_EQ(info.nWidth, 160);
        EXPECT_EQ(info.nHeight, 128);
        EXPECT_DOUBLE_EQ(info.dFrameRate, 25.0);

        // A key frame every 10 frames at 25 frames a second: 25 frames hold two of them.
        EXPECT_TRUE(sink.WaitFor(milliseconds(8000), [&] { return sink.frames.size() >= 25; }));
        ASSERT_EQ(QX_NET_StopStream(login, stream), QX_OK);
        const int calls = sink.calls.load();
        // At 25 frames a second, 200 ms is time for about five more frames, so a stream still
        // running would show up in the count.
        std::this_thread::sleep_for(milliseconds(200));
        EXPECT_EQ(sink.calls.load(), calls) << "a callback ran after StopStream returned";
        // A stopped stream's handle is no longer valid, so a second stop is refused and not
        // quietly accepted.
        EXPECT_EQ(QX_NET_StopStream(login, stream), QX_ERR_BAD_HANDLE);
        EXPECT_EQ(QX_NET_Logout(login), QX_OK);

        std::lock_guard lock(sink.mutex);
        EXPECT_EQ(sink.info.nCodec, c.codec);
        std::vector<size_t> keys;
        for (size_t i = 0; i < sink.frames.size(); ++i) {
            const Frame& f = sink.frames[i];
            ASSERT_EQ(f.type, QX_FRAME_VIDEO);
            // More than five bytes means the four of the start code and at least two more, enough
            // for the two-byte unit header of H.265. It also keeps the comparison below inside the
            // buffer.
            ASSERT_GT(f.bytes.size(), 5u);
            ASSERT_EQ(std::memcmp(f.bytes.data(), "\0\0\0\1", 4), 0) << "frame " << i;
            // Every unit has the full start code: as many 00 00 00 01 as units.
            const auto units = qxsdk::SplitAnnexB(f.bytes.data(), f.bytes.size());
            // A unit introduced by the short code 00 00 01 would still be a unit but add nothing
            // to this count, so the two numbers would differ.
            size_t codes = 0;
            for (size_t p = 0; p + 4 <= f.bytes.size(); ++p)
                codes += std::memcmp(f.bytes.data() + p, "\0\0\0\1", 4) == 0 ? 1u : 0u;
            EXPECT_EQ(codes, units.size()) << "frame " << i;
            // A whole picture per frame: it starts with its first slice, and no two frames
            // share a time.
            EXPECT_TRUE(
                qxsdk::VideoFrameShaper::StartsPicture(c.codec, f.bytes.data(), f.bytes.size()))
                << "frame " << i;
            if (i > 0) {
                EXPECT_GT(f.timestamp_ms, sink.frames[i - 1].timestamp_ms) << "frame " << i;
            }
            const auto au = qxsdk::InspectAccessUnit(c.codec, f.bytes.data(), f.bytes.size());
            if (!au.keyPicture) continue;
            keys.push_back(i);
            // The parameter sets must be in the key frame itself, also for the "-sdp" mounts.
            EXPECT_TRUE(au.parameterSets) << "key frame " << i;
            const int first = qxsdk::NalType(c.codec, units.front());
            // The first unit of a key frame must be a sequence parameter set in H.264 (type 7) or
            // a video parameter set in H.265 (type 32), ahead of the slices that depend on it.
            EXPECT_EQ(first, c.codec == QX_CODEC_H264 ? 7 : 32) << "key frame " << i;
        }
        // Two key frames are needed so that the last one lies inside the stream and not at its
        // start. With keys at 0, 10 and 20 of 25 frames, the two tails decoded below have 25 and 5
        // frames.
        ASSERT_GE(keys.size(), 2u);
        // From any key frame on, a decoder that never saw the stream's start shows pictures.
        for (const size_t key : {keys.front(), keys.back()}) {
            // Pointers into the sink's vector stay valid because the stream has stopped and
            // nothing appends any more.
            std::vector<const Frame*> tail;
            for (size_t i = key; i < sink.frames.size(); ++i) tail.push_back(&sink.frames[i]);
            int width = 0, height = 0;
            EXPECT_EQ(DecodedPictures(c.codec, tail, &width, &height),
                      static_cast<int>(tail.size()))
                << "from frame " << key;
            EXPECT_EQ(width, 160);
            EXPECT_EQ(height, 128);
        }
    }
}

TEST_F(QxNetStream, AudioTrackArrivesAsAudioFramesOfTheCodecTheInfoNames) {
    struct Case {
        const char* channel;
        int32_t audioCodec;  // in the stream info
        bool frames;         // audio frames delivered
        const char* log;     // a line the open logs, or null
    };
    const Case cases[] = {
        {"alaw", QX_AUDIO_G711A, true, nullptr},
        {"mulaw", QX_AUDIO_G711U, true, nullptr},
        {"aac", QX_AUDIO_AAC, true, nullptr},
        // A codec the info cannot name: a player would take its frames for mu-law.
        {"opus", QX_AUDIO_NONE, false, "stream open: audio opus not supported"},
        {"none", QX_AUDIO_NONE, false, nullptr},
    };
    // One server offers all the channels: the part before the equals sign is the path the test
    // opens, the part after it picks the kind of stream.
    sdktest::GstMediaServer server(kUser, kPassword,
                                   {"/alaw=h264-audio", "/mulaw=h264-mulaw", "/aac=h264-aac",
                                    "/opus=h264-opus", "/none=h264"});
    ASSERT_TRUE(server.Ready()) << server.Error();
    std::mutex logLock;
    std::vector<std::string> lines;
    const auto previous = debuglog::SetLineSink([&](std::string_view line) {
        std::lock_guard guard(logLock);
        lines.emplace_back(line);
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channel);
        {
            std::lock_guard guard(logLock);
            // Lines from the channel before must go, or they could satisfy this channel's search
            // for its log line.
            lines.clear();
        }
        Sink sink;
        const QX_HANDLE login = Login(server.Port(), sink);
        QX_HANDLE stream = QX_INVALID_HANDLE;
        tagQX_STREAM_INFO info{};
        ASSERT_EQ(StartStream(login, c.channel, sink, &stream, &info), QX_OK);
        EXPECT_EQ(info.nCodec, QX_CODEC_H264);
        EXPECT_EQ(info.nAudioCodec, c.audioCodec);
        // Video has to arrive in every case, so an audio track that is left out must not hold up
        // the picture. Audio is waited for only where it is expected.
        EXPECT_TRUE(sink.WaitFor(milliseconds(8000), [&] {
            return (!c.frames || sink.Count(QX_FRAME_AUDIO) >= 5) &&
                   sink.Count(QX_FRAME_VIDEO) >= 5;
        }));
        EXPECT_EQ(QX_NET_StopStream(login, stream), QX_OK);
        QX_NET_Logout(login);
        {
            std::lock_guard guard(logLock);
            if (c.log != nullptr) {
                EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
                    return l.find(c.log) != std::string::npos;
                })) << c.log;
            }
        }
        std::lock_guard lock(sink.mutex);
        EXPECT_EQ(sink.info.nAudioCodec, c.audioCodec) << "the callbacks' copy of the info";
        std::vector<const Frame*> audio;
        for (const Frame& f : sink.frames) {
            if (f.type != QX_FRAME_AUDIO) continue;
            EXPECT_FALSE(f.bytes.empty());
            EXPECT_NE(std::memcmp(f.bytes.data(), "\0\0\0\1", 4), 0);
            audio.push_back(&f);
        }
        if (!c.frames) {
            EXPECT_TRUE(audio.empty());
            continue;
        }
        // Each frame decodes as it comes, as the player's sound decodes it: AAC frames carry
        // what the decoder needs.
        const long samples = DecodedSamples(c.audioCodec, audio);
        long bytes = 0;
        for (const Frame* f : audio) bytes += static_cast<long>(f->bytes.size());
        // G.711 stores one sample in each byte, so samples and bytes must match exactly. An AAC
        // frame holds 1024 samples, and the check lets one frame yield none: five frames must give
        // at least 4096.
        if (c.audioCodec == QX_AUDIO_AAC)
            EXPECT_GE(samples, 1024L * static_cast<long>(audio.size() - 1));
        else
            EXPECT_EQ(samples, bytes);
    }
    debuglog::SetLineSink(previous);
}

TEST_F(QxNetStream, KilledServerIsReportedAsLostConnectionOnce) {
    sdktest::GstMediaServer server(kUser, kPassword, {"/cam=h265"});
    ASSERT_TRUE(server.Ready()) << server.Error();
    Sink sink;
    const QX_HANDLE login = Login(server.Port(), sink);
    QX_HANDLE stream = QX_INVALID_HANDLE;
    tagQX_STREAM_INFO info{};
    ASSERT_EQ(StartStream(login, "cam", sink, &stream, &info), QX_OK);
    // Three frames prove that the stream was running, so the kill below breaks a live connection
    // and not an opening one.
    ASSERT_TRUE(sink.WaitFor(milliseconds(8000), [&] { return sink.frames.size() >= 3; }));
    EXPECT_EQ(sink.lost.load(), 0);
    server.Kill();
    EXPECT_TRUE(sink.WaitFor(milliseconds(3000), [&] { return sink.lost.load() > 0; }));
    // Leaves time for a second report, which the wait above would not notice because it ends at
    // the first.
    std::this_thread::sleep_for(milliseconds(200));
    EXPECT_EQ(sink.lost.load(), 1);
    // The loss does not release the stream: its handle stays valid until the caller stops it.
    EXPECT_EQ(QX_NET_StopStream(login, stream), QX_OK);
    EXPECT_EQ(sink.lost.load(), 1) << "a stop after the loss is no second loss";
    QX_NET_Logout(login);
}

TEST_F(QxNetStream, CancelEndsAPendingOpenPromptly) {
    sdktest::GstMediaServer server(kUser, kPassword, {"/cam=stall"});
    ASSERT_TRUE(server.Ready()) << server.Error();
    Sink sink;
    const QX_HANDLE login = Login(server.Port(), sink);
    ASSERT_NE(login, QX_INVALID_HANDLE);
    // A value other than QX_INVALID_HANDLE, so the check at the end proves that the failed open
    // overwrote it.
    QX_HANDLE stream = 77;
    tagQX_STREAM_INFO info{};
    // One stands for "not returned yet" and has to differ from whatever the open returns.
    std::atomic<int> result{1};
    // Needs no lock: the opener thread writes it before it ends, and it is read only after the
    // join.
    Clock::time_point ended;
    std::thread opener([&] {
        result = StartStream(login, "cam", sink, &stream, &info);
        ended = Clock::now();
    });
    std::this_thread::sleep_for(milliseconds(400));
    // The checks before the join are EXPECTs on purpose: returning early would destroy a joinable
    // thread, which terminates the whole program.
    EXPECT_EQ(result.load(), 1) << "the open did not wait for the stalled stream";
    const auto cancelled = Clock::now();
    EXPECT_EQ(QX_NET_CancelLogin(login), QX_OK);
    opener.join();
    EXPECT_EQ(result.load(), QX_ERR_CANCELLED);
    EXPECT_LT(ended - cancelled, milliseconds(500));
    EXPECT_EQ(stream, QX_INVALID_HANDLE);
    EXPECT_EQ(sink.calls.load(), 0);
    QX_NET_Logout(login);
}

TEST_F(QxNetStream, StreamThatNeverAnswersTimesOut) {
    sdktest::GstMediaServer server(kUser, kPassword, {"/cam=stall"});
    ASSERT_TRUE(server.Ready()) << server.Error();
    Sink sink;
    const QX_HANDLE login = Login(server.Port(), sink);
    // Set after the login was made, so the new limit must also apply to logins that already exist.
    ASSERT_EQ(QX_NET_SetTimeout(600), QX_OK);
    QX_HANDLE stream = 77;
    tagQX_STREAM_INFO info{};
    const auto start = Clock::now();
    EXPECT_EQ(StartStream(login, "cam", sink, &stream, &info), QX_ERR_TIMEOUT);
    const auto elapsed = Clock::now() - start;
    // The lower bound catches an open that fails at once for some other reason, the upper one an
    // open that overruns its 600 ms. The 50 ms below the limit allow for timer tolerance.
    EXPECT_GE(elapsed, milliseconds(550));
    EXPECT_LT(elapsed, milliseconds(1500));
    EXPECT_EQ(stream, QX_INVALID_HANDLE);
    QX_NET_Logout(login);
}

TEST_F(QxNetStream, RefusedArgumentsAndUnknownStreams) {
    sdktest::GstMediaServer server(kUser, kPassword, {"/cam=h264"});
    ASSERT_TRUE(server.Ready()) << server.Error();
    Sink sink;
    const QX_HANDLE login = Login(server.Port(), sink);
    tagQX_STREAM_INFO info{};
    struct Case {
        const char* name;
        QX_HANDLE login;
        const char* channel;
        int expected;
    };
    // Malformed channel names give an invalid argument, while a well-formed name that the server
    // lacks gives "not supported".
    const Case cases[] = {
        {"unknown login", login + 1000, "cam", QX_ERR_BAD_HANDLE},
        {"channel climbing out of the path", login, "../cam", QX_ERR_INVALID_ARG},
        {"channel with a query", login, "cam?x=1", QX_ERR_INVALID_ARG},
        {"channel the device does not have", login, "nosuch", QX_ERR_NOT_SUPPORTED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QX_HANDLE stream = 77;
        EXPECT_EQ(StartStream(c.login, c.channel, sink, &stream, &info), c.expected);
        EXPECT_EQ(stream, QX_INVALID_HANDLE);
    }
    QX_HANDLE stream = QX_INVALID_HANDLE;
    // The same login that was refused above now opens a real channel, so a refused start must
    // leave the login usable.
    ASSERT_EQ(StartStream(login, "cam", sink, &stream, &info), QX_OK);
    // A stream can be stopped only through its own login. This refused stop leaves the stream for
    // the logout below to end.
    EXPECT_EQ(QX_NET_StopStream(login + 1000, stream), QX_ERR_BAD_HANDLE);
    // Logging out ends the login's streams: no callback afterwards.
    EXPECT_EQ(QX_NET_Logout(login), QX_OK);
    const int calls = sink.calls.load();
    std::this_thread::sleep_for(milliseconds(200));
    EXPECT_EQ(sink.calls.load(), calls);
    EXPECT_EQ(QX_NET_StopStream(login, stream), QX_ERR_BAD_HANDLE);
}

}  // namespace
