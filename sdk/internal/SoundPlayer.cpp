#include "sdk/internal/SoundPlayer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/debuglog/DebugLog.h"
#include "sdk/qx_types.h"

namespace qxsdk {

namespace {

AVCodecID CodecId(AudioCodec codec) {
    switch (codec) {
        case AudioCodec::Alaw:
            return AV_CODEC_ID_PCM_ALAW;
        case AudioCodec::Aac:
            return AV_CODEC_ID_AAC;
        case AudioCodec::Mulaw:
            break;
    }
    return AV_CODEC_ID_PCM_MULAW;
}

int16_t FromFloat(float value) {
    if (!(value == value)) return 0;  // NaN
    const float scaled = std::clamp(value, -1.0F, 1.0F) * 32767.0F;
    return static_cast<int16_t>(std::lrintf(scaled));
}

// Interleaved 16-bit samples of one decoded frame; empty for a format the decoders here
// do not produce.
void ToPcm16(const AVFrame* frame, std::vector<int16_t>& out) {
    const int channels = frame->ch_layout.nb_channels;
    const auto count = static_cast<size_t>(frame->nb_samples);
    const auto width = static_cast<size_t>(channels);
    out.resize(count * width);
    const auto format = static_cast<AVSampleFormat>(frame->format);
    for (size_t c = 0; c < width; ++c) {
        for (size_t i = 0; i < count; ++i) {
            int16_t& sample = out[i * width + c];
            switch (format) {
                case AV_SAMPLE_FMT_S16:
                    sample = reinterpret_cast<const int16_t*>(frame->data[0])[i * width + c];
                    break;
                case AV_SAMPLE_FMT_S16P:
                    sample = reinterpret_cast<const int16_t*>(frame->extended_data[c])[i];
                    break;
                case AV_SAMPLE_FMT_FLT:
                    sample =
                        FromFloat(reinterpret_cast<const float*>(frame->data[0])[i * width + c]);
                    break;
                case AV_SAMPLE_FMT_FLTP:
                    sample = FromFloat(reinterpret_cast<const float*>(frame->extended_data[c])[i]);
                    break;
                default:
                    out.clear();
                    return;
            }
        }
    }
}

struct Decoder {
    AVCodecContext* context = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    ~Decoder() {
        avcodec_free_context(&context);
        av_packet_free(&packet);
        av_frame_free(&frame);
    }
    bool Open(AudioCodec codec) {
        const AVCodec* decoder = avcodec_find_decoder(CodecId(codec));
        if (decoder == nullptr) return false;
        context = avcodec_alloc_context3(decoder);
        packet = av_packet_alloc();
        frame = av_frame_alloc();
        if (context == nullptr || packet == nullptr || frame == nullptr) return false;
        if (codec != AudioCodec::Aac) {
            // G.711 carries no header: 8 kHz mono is what a camera sends.
            context->sample_rate = 8000;
            av_channel_layout_default(&context->ch_layout, 1);
        }
        return avcodec_open2(context, decoder, nullptr) >= 0;
    }
};

}  // namespace

AudioCodec SoundCodec(int32_t audioCodec) {
    if (audioCodec == QX_AUDIO_G711A) return AudioCodec::Alaw;
    if (audioCodec == QX_AUDIO_AAC) return AudioCodec::Aac;
    return AudioCodec::Mulaw;
}

SoundPlayer::SoundPlayer(std::shared_ptr<SoundSink> sink, AudioCodec codec)
    : m_sink(std::move(sink)), m_codec(codec), m_thread([this] { Run(); }) {}

SoundPlayer::~SoundPlayer() {
    {
        std::lock_guard lock(m_lock);
        m_stop = true;
        m_queue.clear();
    }
    m_wake.notify_all();
    m_thread.join();
}

void SoundPlayer::Push(const unsigned char* data, uint32_t length) {
    if (data == nullptr || length == 0) return;
    std::vector<uint8_t> bytes(data, data + length);
    {
        std::lock_guard lock(m_lock);
        if (m_stop) return;
        if (m_queue.size() >= kMaxQueuedFrames) {
            m_queue.pop_front();
            ++m_dropped;
        }
        m_queue.push_back(std::move(bytes));
    }
    m_wake.notify_one();
}

size_t SoundPlayer::Queued() const {
    std::lock_guard lock(m_lock);
    return m_queue.size();
}

uint64_t SoundPlayer::Dropped() const {
    std::lock_guard lock(m_lock);
    return m_dropped;
}

void SoundPlayer::Run() {
    Decoder decoder;
    const bool ready = decoder.Open(m_codec);
    if (!ready) LORVEX_LOG(kLogError, "sound: no audio decoder; audio discarded");
    std::vector<int16_t> pcm;
    for (;;) {
        std::vector<uint8_t> bytes;
        {
            std::unique_lock lock(m_lock);
            m_wake.wait(lock, [this] { return m_stop || !m_queue.empty(); });
            if (m_stop) return;
            bytes = std::move(m_queue.front());
            m_queue.pop_front();
        }
        if (!ready || bytes.size() > static_cast<size_t>(INT32_MAX - AV_INPUT_BUFFER_PADDING_SIZE))
            continue;
        av_packet_unref(decoder.packet);
        if (av_new_packet(decoder.packet, static_cast<int>(bytes.size())) < 0) continue;
        std::memcpy(decoder.packet->data, bytes.data(), bytes.size());
        // A damaged packet is skipped: the next one plays.
        if (avcodec_send_packet(decoder.context, decoder.packet) < 0) continue;
        while (avcodec_receive_frame(decoder.context, decoder.frame) >= 0) {
            ToPcm16(decoder.frame, pcm);
            if (!pcm.empty())
                m_sink->Play(pcm.data(), static_cast<size_t>(decoder.frame->nb_samples),
                             decoder.frame->sample_rate, decoder.frame->ch_layout.nb_channels);
            av_frame_unref(decoder.frame);
        }
    }
}

}  // namespace qxsdk
