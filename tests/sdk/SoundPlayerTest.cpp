// The player's sound: G.711 frames decoded to PCM on a thread of their own, the bounded
// queue in front of it, sound open and closed, and a machine with no output device.

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "common/debuglog/DebugLog.h"
#include "sdk/internal/DisplayPlayer.h"
#include "sdk/internal/SoundPlayer.h"
#include "tests/sdk/PlayerFixture.h"

namespace {

using qxsdk::AudioCodec;
using qxsdk::SoundPlayer;

// G.711 stores one byte per sample, so this number is both the sample count and the byte count of
// a mono packet.
constexpr size_t kPacketSamples = 160;  // 20 ms at 8 kHz, as cameras send
// An upper limit for waits on another thread. A passing test goes on as soon as its condition
// holds, so a large value costs time just in a failing run.
constexpr auto kWait = std::chrono::seconds(10);

// Keeps every packet it is given; while held, Play waits inside the sink like a stuck
// output.
class TestSink : public qxsdk::SoundSink {
public:
    // Counts the call on entry but stores the samples after the hold is lifted. That gap lets a
    // test tell "the output has taken a frame" (WaitEntered) from "the frame is through"
    // (WaitPackets).
    void Play(const int16_t* samples, size_t count, int sampleRate, int channels) override {
        std::unique_lock lock(m_lock);
        ++m_entered;
        m_changed.notify_all();
        // Waiting gives up m_lock, so Hold and the reading methods still work while a call is
        // stuck here. With m_held false the wait returns at once.
        m_changed.wait(lock, [this] { return !m_held; });
        // `count` is taken as samples per channel, so the buffer holds count * channels values:
        // 160 for a mono packet of 160. The samples are copied, because the pointer belongs to the
        // caller.
        m_packets.emplace_back(samples, samples + count * static_cast<size_t>(channels));
        m_rate = sampleRate;
        m_channels = channels;
        m_changed.notify_all();
    }
    // Takes effect on calls that have not yet passed the wait in Play. Lifting the hold wakes a
    // stuck call through the same condition variable the test waits on.
    void Hold(bool held) {
        std::lock_guard lock(m_lock);
        m_held = held;
        m_changed.notify_all();
    }
    bool WaitEntered(size_t count) {
        std::unique_lock lock(m_lock);
        return m_changed.wait_for(lock, kWait, [&] { return m_entered >= count; });
    }
    bool WaitPackets(size_t count) {
        std::unique_lock lock(m_lock);
        return m_changed.wait_for(lock, kWait, [&] { return m_packets.size() >= count; });
    }
    // Returns a copy made under the lock, so a test can go through it while the player's thread
    // keeps adding packets.
    std::vector<std::vector<int16_t>> Packets() const {
        std::lock_guard lock(m_lock);
        return m_packets;
    }
    std::vector<int16_t> Samples() const {
        std::vector<int16_t> all;
        // The lock is taken inside Packets() and must not be taken here too: std::mutex is not
        // recursive, and a second lock on the same thread would hang.
        for (const auto& packet : Packets()) all.insert(all.end(), packet.begin(), packet.end());
        return all;
    }
    int Rate() const {
        std::lock_guard lock(m_lock);
        return m_rate;
    }
    int Channels() const {
        std::lock_guard lock(m_lock);
        return m_channels;
    }

private:
    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_held = false;
    // Calls to Play that have begun. It is ahead of m_packets.size() while a call is held.
    size_t m_entered = 0;
    std::vector<std::vector<int16_t>> m_packets;
    int m_rate = 0;
    int m_channels = 0;
};

// 1 kHz at 8 kHz, two thirds of full scale.
std::vector<int16_t> Tone(size_t samples) {
    // One period is 8 samples, so the peaks fall exactly on samples: i = 1 gives 15447, i = 2
    // gives 21845 and i = 6 gives -21845. The tone thus runs through small and large values of
    // both signs.
    std::vector<int16_t> tone(samples);
    for (size_t i = 0; i < samples; ++i)
        tone[i] = static_cast<int16_t>(std::lround(
            21845.0 * std::sin(2 * std::numbers::pi * 1000.0 * static_cast<double>(i) / 8000.0)));
    return tone;
}

// The packets FFmpeg's G.711 encoder makes of `pcm`, kPacketSamples each.
std::vector<std::vector<uint8_t>> Encode(AVCodecID id, const std::vector<int16_t>& pcm) {
    // Errors show in the number of packets: none if the encoder is missing or does not open, fewer
    // if a frame fails halfway. Callers therefore have to check the count before they use the
    // result.
    std::vector<std::vector<uint8_t>> packets;
    const AVCodec* codec = avcodec_find_encoder(id);
    if (codec == nullptr) return packets;
    AVCodecContext* context = avcodec_alloc_context3(codec);
    context->sample_rate = 8000;
    context->sample_fmt = AV_SAMPLE_FMT_S16;
    av_channel_layout_default(&context->ch_layout, 1);
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    if (avcodec_open2(context, codec, nullptr) >= 0) {
        // Takes whole packets and leaves out a shorter rest: 800 samples give 5 packets, and 850
        // would give 5 as well.
        for (size_t first = 0; first + kPacketSamples <= pcm.size(); first += kPacketSamples) {
            // These fields and the buffer are set up again for each frame, because av_frame_unref
            // at the end of the pass resets the frame to its defaults.
            frame->nb_samples = static_cast<int>(kPacketSamples);
            frame->format = AV_SAMPLE_FMT_S16;
            av_channel_layout_default(&frame->ch_layout, 1);
            if (av_frame_get_buffer(frame, 0) < 0) break;
            std::memcpy(frame->data[0], pcm.data() + first, kPacketSamples * sizeof(int16_t));
            if (avcodec_send_frame(context, frame) < 0) break;
            // Reads until the encoder has nothing more for this frame. PCM encoders hold no frames
            // back, so there is no flush after the last one.
            while (avcodec_receive_packet(context, packet) >= 0) {
                packets.emplace_back(packet->data, packet->data + packet->size);
                av_packet_unref(packet);
            }
            av_frame_unref(frame);
        }
    }
    // Reached after a failed open and after a break in the loop too, so the three objects are
    // freed on those paths as well. The early return above comes before they are allocated.
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&context);
    return packets;
}

std::vector<uint8_t> Filled(uint8_t code) {
    return std::vector<uint8_t>(kPacketSamples, code);
}

// Pushes five tone packets, then one packet for each fixed code, and finds them again in the sink
// by position. The tone checks the whole curve within a tolerance, the fixed codes check exact
// values at its ends and around zero.
TEST(SoundPlayer, DecodesG711ToPcm) {
    struct Case {
        const char* name;
        AudioCodec codec;
        AVCodecID encoder;
        // Codes with their exact value in the G.711 tables.
        std::vector<std::pair<uint8_t, int16_t>> fixed;
    };
    // The two laws differ around zero: mu-law has two codes for 0 (0xFF and 0x7F), while the A-law
    // codes nearest to zero give 8 and -8.
    const Case cases[] = {
        {"mu-law",
         AudioCodec::Mulaw,
         AV_CODEC_ID_PCM_MULAW,
         {{0xFF, 0}, {0x80, 32124}, {0x00, -32124}, {0x7F, 0}}},
        {"A-law",
         AudioCodec::Alaw,
         AV_CODEC_ID_PCM_ALAW,
         {{0xD5, 8}, {0x55, -8}, {0xAA, 32256}, {0x2A, -32256}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<int16_t> tone = Tone(5 * kPacketSamples);
        const auto packets = Encode(c.encoder, tone);
        ASSERT_EQ(packets.size(), 5u);
        auto sink = std::make_shared<TestSink>();
        {
            // The player lives in this inner scope, so it is destroyed before the samples are
            // compared. The wait for nine packets comes first, so the result does not hang on what
            // happens to frames still queued at the end.
            SoundPlayer player(sink, c.codec);
            for (const auto& packet : packets)
                player.Push(packet.data(), static_cast<uint32_t>(packet.size()));
            for (const auto& [code, value] : c.fixed) {
                const auto packet = Filled(code);
                player.Push(packet.data(), static_cast<uint32_t>(packet.size()));
            }
            ASSERT_TRUE(sink->WaitPackets(packets.size() + c.fixed.size()));
        }
        EXPECT_EQ(sink->Rate(), 8000);
        EXPECT_EQ(sink->Channels(), 1);
        const std::vector<int16_t> samples = sink->Samples();
        // Nine packets of 160 samples make 1440. Checking the size first keeps the indexes below
        // within the vector.
        ASSERT_EQ(samples.size(), (packets.size() + c.fixed.size()) * kPacketSamples);
        for (size_t i = 0; i < tone.size(); ++i) {
            // G.711 keeps about 4 bits of mantissa: the step is at most 1/16 of the value.
            const int error = std::abs(samples[i] - tone[i]);
            // The fixed 16 covers values near zero, where a share of the value would allow
            // nothing. A sample of 0 may be off by 16, a peak of 21845 by 16 + 1365 = 1381.
            ASSERT_LE(error, 16 + std::abs(tone[i]) / 16) << "sample " << i;
        }
        for (size_t k = 0; k < c.fixed.size(); ++k) {
            // The fixed packets follow the 800 tone samples, so code k starts at 800 + k * 160;
            // the third one (k = 2) starts at 1120.
            const size_t first = tone.size() + k * kPacketSamples;
            for (size_t i = 0; i < kPacketSamples; ++i)
                ASSERT_EQ(samples[first + i], c.fixed[k].second)
                    << "code " << int{c.fixed[k].first};
        }
    }
}

TEST(SoundPlayer, FloodKeepsTheQueueBoundedAndTheNewestFrames) {
    auto sink = std::make_shared<TestSink>();
    // Held before the player exists, so that not even the first frame can slip through the sink.
    sink->Hold(true);
    constexpr size_t kFlood = 500;
    {
        SoundPlayer player(sink, AudioCodec::Mulaw);
        const auto silence = Filled(0xFF);
        // This frame leaves the queue and blocks the output. Without it, it would be left to
        // chance whether one of the flood frames went to the sink, and the exact drop count below
        // could not be checked.
        player.Push(silence.data(), kPacketSamples);
        ASSERT_TRUE(sink->WaitEntered(1));  // the output is stuck on the first frame
        for (size_t i = 0; i < kFlood; ++i) {
            // Only the newest frame is loud, to show which end the queue drops.
            const auto packet = Filled(i + 1 == kFlood ? 0x80 : 0xFF);
            player.Push(packet.data(), kPacketSamples);
            ASSERT_LE(player.Queued(), SoundPlayer::kMaxQueuedFrames);
        }
        // Nothing leaves the queue while the sink is held, so of 500 pushed frames the last
        // kMaxQueuedFrames stay and the others count as dropped. The stuck frame is in neither
        // number.
        EXPECT_EQ(player.Dropped(), kFlood - SoundPlayer::kMaxQueuedFrames);
        sink->Hold(false);
        // The stuck frame plus a full queue.
        ASSERT_TRUE(sink->WaitPackets(1 + SoundPlayer::kMaxQueuedFrames));
    }
    const auto packets = sink->Packets();
    ASSERT_EQ(packets.size(), 1 + SoundPlayer::kMaxQueuedFrames);
    // Code 0x80 decodes to 32124 and 0xFF to 0. A loud last packet shows that the newest frame was
    // kept, and the silent one before it that the order held.
    EXPECT_EQ(packets.back(), std::vector<int16_t>(kPacketSamples, 32124));
    EXPECT_EQ(packets[packets.size() - 2], std::vector<int16_t>(kPacketSamples, 0));
}

tagQX_STREAM_INFO H264Info() {
    // Fields not set here stay zero. The codec test fills in nAudioCodec itself.
    tagQX_STREAM_INFO info{};
    info.nCodec = QX_CODEC_H264;
    info.dFrameRate = 25;
    return info;
}

// InputData has to return QX_OK whether sound is open or closed, since the caller uses this in
// both states. A failed ASSERT here leaves this helper, not the test that called it.
void FeedAudio(qxsdk::DisplayPlayer& player, size_t frames) {
    const auto packet = Filled(0x80);
    for (size_t i = 0; i < frames; ++i)
        ASSERT_EQ(player.InputData(QX_FRAME_AUDIO, packet.data(), kPacketSamples, i * 20), QX_OK);
}

TEST(PlayerSound, OnlyOpenSoundReachesTheSink) {
    auto sink = std::make_shared<TestSink>();
    qxsdk::DisplayPlayer player(1);
    player.SetSoundSink(sink);
    ASSERT_EQ(player.Open(nullptr, H264Info()), QX_OK);

    // Frames that were kept for later instead of thrown away would show up as more than three
    // packets below.
    FeedAudio(player, 10);  // sound not yet open
    ASSERT_EQ(player.SetSound(true), QX_OK);
    FeedAudio(player, 3);
    // Waits before sound is closed, so the three frames are through and the count taken after it
    // is exact.
    ASSERT_TRUE(sink->WaitPackets(3));
    ASSERT_EQ(player.SetSound(false), QX_OK);  // the sound thread is gone when it returns
    const size_t heard = sink->Packets().size();
    EXPECT_EQ(heard, 3u);
    FeedAudio(player, 10);
    EXPECT_EQ(sink->Packets().size(), heard);

    // Closing the player with sound open stops it too; a closed player opens no sound.
    ASSERT_EQ(player.SetSound(true), QX_OK);
    FeedAudio(player, 2);
    player.Close();
    const size_t afterClose = sink->Packets().size();
    // Nobody waited for the two frames, so none, one or both may have been played before Close:
    // between 3 and 5 packets in total.
    EXPECT_LE(afterClose, heard + 2);
    EXPECT_EQ(player.SetSound(true), QX_ERR_BAD_HANDLE);
    EXPECT_EQ(player.InputData(QX_FRAME_AUDIO, Filled(0x80).data(), kPacketSamples, 0),
              QX_ERR_BAD_HANDLE);
    EXPECT_EQ(sink->Packets().size(), afterClose);
}

TEST(PlayerSound, NoDeviceLogsOnceAndVideoPlaysOn) {
    testsupport::VideoClip clip = sdktest::ClipOrSkip(testsupport::ClipSpec{});
    ASSERT_FALSE(clip.frames.empty());
    std::mutex lock;
    std::condition_variable logged;
    std::vector<std::string> lines;
    // Runs on whichever thread writes a log line, hence the lock. Lines without "sound: " are
    // passed over, so other logging does not disturb the count.
    const auto previous = debuglog::SetLineSink([&](std::string_view line) {
        if (line.find("sound: ") == std::string_view::npos) return;
        std::lock_guard guard(lock);
        lines.emplace_back(line);
        logged.notify_all();
    });

    sdktest::RecordingWindow window;
    qxsdk::DisplayPlayer player(1);
    // A server that cannot exist stands for a machine without sound.
    player.SetSoundSink(qxsdk::MakeSystemSoundSink("unix:/nonexistent/sembrix-test/native"));
    ASSERT_EQ(player.Open(&window, clip.Info()), QX_OK);
    ASSERT_EQ(player.SetSound(true), QX_OK);
    const auto packet = Filled(0x80);
    for (size_t i = 0; i < clip.frames.size(); ++i) {
        const auto& frame = clip.frames[i];
        ASSERT_EQ(player.InputData(QX_FRAME_AUDIO, packet.data(), kPacketSamples, i * 40), QX_OK);
        ASSERT_EQ(player.InputData(QX_FRAME_VIDEO, frame.bytes.data(),
                                   static_cast<uint32_t>(frame.bytes.size()), i * 40),
                  QX_OK);
        // Waits for the message after the first audio frame, so the missing device is known before
        // the rest is fed. Each later frame is then a chance for a second line, which the count at
        // the end would show.
        if (i == 0) {
            std::unique_lock guard(lock);
            ASSERT_TRUE(logged.wait_for(guard, kWait, [&] { return !lines.empty(); }));
        }
    }
    player.Close();
    // The replaced sink refers to local variables of this test, so the earlier one has to be back
    // before they go. From here on `lines` is read without the lock.
    debuglog::SetLineSink(previous);

    // Up to four frames may be missing from the window. The 4 is added on the left because
    // subtracting it from an unsigned size would wrap for a clip of fewer than four frames.
    EXPECT_GE(window.Count() + 4, clip.frames.size());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("sound: no output device"), std::string::npos) << lines[0];
}

}  // namespace

// Feeds the same tone in both laws through a whole player and expects it back. The last two rows
// set the fallback: with no codec given, or an unknown number, the frames are taken as mu-law.
TEST(PlayerSound, DecodesTheAudioCodecItWasOpenedWith) {
    struct Case {
        const char* name;
        int32_t audioCodec;  // in the info the player is opened with
        AVCodecID encoder;   // what the frames hold
    };
    const Case cases[] = {
        {"A-law", QX_AUDIO_G711A, AV_CODEC_ID_PCM_ALAW},
        {"mu-law", QX_AUDIO_G711U, AV_CODEC_ID_PCM_MULAW},
        {"not said", QX_AUDIO_NONE, AV_CODEC_ID_PCM_MULAW},
        {"unknown number", 99, AV_CODEC_ID_PCM_MULAW},
    };
    const std::vector<int16_t> tone = Tone(5 * kPacketSamples);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto packets = Encode(c.encoder, tone);
        ASSERT_EQ(packets.size(), 5u);
        auto sink = std::make_shared<TestSink>();
        qxsdk::DisplayPlayer player(1);
        player.SetSoundSink(sink);
        tagQX_STREAM_INFO info = H264Info();
        info.nAudioCodec = c.audioCodec;
        ASSERT_EQ(player.Open(nullptr, info), QX_OK);
        ASSERT_EQ(player.SetSound(true), QX_OK);
        for (size_t i = 0; i < packets.size(); ++i)
            ASSERT_EQ(player.InputData(QX_FRAME_AUDIO, packets[i].data(),
                                       static_cast<uint32_t>(packets[i].size()), i * 20),
                      QX_OK);
        // Comes before Close, so that the sample count does not depend on frames still waiting in
        // the queue.
        ASSERT_TRUE(sink->WaitPackets(packets.size()));
        player.Close();
        const std::vector<int16_t> samples = sink->Samples();
        ASSERT_EQ(samples.size(), tone.size());
        // Decoding with the wrong law breaks this limit by far: byte 0x80 is 32124 in mu-law but
        // 5504 in A-law.
        for (size_t i = 0; i < tone.size(); ++i)
            ASSERT_LE(std::abs(samples[i] - tone[i]), 16 + std::abs(tone[i]) / 16)
                << "sample " << i;
    }
}
