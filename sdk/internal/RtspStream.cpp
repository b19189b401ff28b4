#include "sdk/internal/RtspStream.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
}

#include <cerrno>
#include <map>
#include <mutex>
#include <vector>

#include "common/debuglog/DebugLog.h"
#include "sdk/internal/RecorderText.h"
#include "sdk/internal/VideoFrameShaper.h"

namespace qxnet {

namespace {

int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int64_t NsFromNow(std::chrono::milliseconds span) {
    return NowNs() + std::chrono::duration_cast<std::chrono::nanoseconds>(span).count();
}

// How much of a stream the probe reads when the description carries the parameter sets.
constexpr int64_t kProbeWithSetsUs = 200'000;

void EnsureNetwork() {
    static std::once_flag once;
    std::call_once(once, [] { avformat_network_init(); });
}

int32_t CodecNumber(AVCodecID id) {
    if (id == AV_CODEC_ID_H264) return QX_CODEC_H264;
    if (id == AV_CODEC_ID_HEVC) return QX_CODEC_H265;
    return 0;
}

int32_t AudioCodecNumber(AVCodecID id) {
    if (id == AV_CODEC_ID_PCM_MULAW) return QX_AUDIO_G711U;
    if (id == AV_CODEC_ID_PCM_ALAW) return QX_AUDIO_G711A;
    if (id == AV_CODEC_ID_AAC) return QX_AUDIO_AAC;
    return QX_AUDIO_NONE;
}

// The 7-byte ADTS header of one AAC frame of `payload` bytes, from the stream's
// AudioSpecificConfig; false when the config has no ADTS form.
bool AdtsHeader(const uint8_t* config, int config_size, size_t payload, uint8_t header[7]) {
    if (config == nullptr || config_size < 2) return false;
    const int object = config[0] >> 3;
    const int rate = ((config[0] & 0x07) << 1) | (config[1] >> 7);
    const int channels = (config[1] >> 3) & 0x0F;
    if (object < 1 || object > 4 || rate > 12 || payload + 7 >= 1u << 13) return false;
    const int length = static_cast<int>(payload) + 7;
    header[0] = 0xFF;
    header[1] = 0xF1;  // MPEG-4, no CRC
    header[2] = static_cast<uint8_t>(((object - 1) << 6) | (rate << 2) | (channels >> 2));
    header[3] = static_cast<uint8_t>(((channels & 0x03) << 6) | (length >> 11));
    header[4] = static_cast<uint8_t>((length >> 3) & 0xFF);
    header[5] = static_cast<uint8_t>(((length & 0x07) << 5) | 0x1F);
    header[6] = 0xFC;
    return true;
}

int OpenResult(int error) {
    switch (error) {
        case AVERROR_HTTP_UNAUTHORIZED:
        case AVERROR_HTTP_FORBIDDEN:
            return QX_ERR_AUTH;
        case AVERROR_HTTP_NOT_FOUND:
            return QX_ERR_NOT_SUPPORTED;
        case AVERROR(ECONNREFUSED):
        case AVERROR(EHOSTUNREACH):
        case AVERROR(ENETUNREACH):
            return QX_ERR_CONNECT;
        case AVERROR(ETIMEDOUT):
            return QX_ERR_TIMEOUT;
        default:
            return QX_ERR_FAILED;
    }
}

}  // namespace

std::string EncodeUserInfo(const std::string& text) {
    return PercentEncode(text);
}

int RtspStream::Interrupt(void* self) {
    auto* stream = static_cast<RtspStream*>(self);
    if (stream->m_stop.load(std::memory_order_acquire)) return 1;
    if (stream->m_held.load(std::memory_order_acquire))
        stream->m_deadline_ns.store(NsFromNow(stream->m_options.stall_timeout),
                                    std::memory_order_relaxed);
    else if (NowNs() > stream->m_deadline_ns.load(std::memory_order_relaxed))
        return 1;
    return stream->m_opening && stream->m_options.cancelled && stream->m_options.cancelled() ? 1
                                                                                             : 0;
}

int RtspStream::Open(Options options, std::shared_ptr<RtspStream>& stream,
                     tagQX_STREAM_INFO& info) {
    EnsureNetwork();
    std::shared_ptr<RtspStream> self(new RtspStream());
    self->m_options = std::move(options);
    self->m_deadline_ns.store(NsFromNow(self->m_options.open_timeout));

    AVFormatContext* format = avformat_alloc_context();
    if (format == nullptr) return QX_ERR_FAILED;
    format->interrupt_callback.callback = &RtspStream::Interrupt;
    format->interrupt_callback.opaque = self.get();
    AVDictionary* settings = nullptr;
    av_dict_set(&settings, "rtsp_transport", "tcp", 0);
    // Bounded by the interrupt callback's deadline; this is only the socket's own guard.
    av_dict_set_int(&settings, "timeout",
                    static_cast<int64_t>(self->m_options.open_timeout.count()) * 1000, 0);
    // Parameters come from the session description and the first frames: no long probe.
    av_dict_set(&settings, "analyzeduration", "1500000", 0);
    av_dict_set(&settings, "fpsprobesize", "8", 0);
    const AVInputFormat* rtsp = av_find_input_format("rtsp");
    int error = avformat_open_input(&format, self->m_options.url.c_str(), rtsp, &settings);
    av_dict_free(&settings);
    if (error == 0) {
        // Parameter sets in the description give the size at once: the probe need not wait
        // for a key frame and the frames after it, only for a few packets.
        for (unsigned i = 0; i < format->nb_streams; ++i) {
            const AVCodecParameters* codec = format->streams[i]->codecpar;
            if (codec->codec_type == AVMEDIA_TYPE_VIDEO && codec->extradata_size > 0)
                format->max_analyze_duration = kProbeWithSetsUs;
        }
        error = avformat_find_stream_info(format, nullptr);
    }
    auto failed = [&](int result) {
        if (self->m_options.cancelled && self->m_options.cancelled())
            result = QX_ERR_CANCELLED;
        else if (error == AVERROR_EXIT || NowNs() > self->m_deadline_ns.load())
            result = QX_ERR_TIMEOUT;
        avformat_close_input(&format);
        return result;
    };
    if (error < 0) return failed(OpenResult(error));
    self->m_format = format;

    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVStream* s = format->streams[i];
        const AVCodecParameters* codec = s->codecpar;
        if (codec->codec_type == AVMEDIA_TYPE_VIDEO && self->m_video < 0 &&
            CodecNumber(codec->codec_id) != 0)
            self->m_video = static_cast<int>(i);
        if (codec->codec_type == AVMEDIA_TYPE_AUDIO && self->m_audio < 0 &&
            AudioCodecNumber(codec->codec_id) != QX_AUDIO_NONE)
            self->m_audio = static_cast<int>(i);
    }
    // Audio the info cannot name is not delivered: a player would take it for mu-law.
    for (unsigned i = 0; i < format->nb_streams && self->m_audio < 0; ++i) {
        const AVCodecParameters* codec = format->streams[i]->codecpar;
        if (codec->codec_type != AVMEDIA_TYPE_AUDIO) continue;
        LORVEX_LOG(kLogInfo, "stream open: audio %s not supported; no audio frames",
                   avcodec_get_name(codec->codec_id));
        break;
    }
    if (self->m_video < 0) {
        self->m_format = nullptr;
        return failed(QX_ERR_NOT_SUPPORTED);
    }
    AVStream* video = format->streams[self->m_video];
    // The probe ends at its own limit without a size when no picture came: a silent
    // stream, not an opened one.
    if (video->codecpar->width <= 0 || video->codecpar->height <= 0) {
        LORVEX_LOG(kLogError, "stream open: no picture within the probe");
        self->m_format = nullptr;
        return failed(QX_ERR_TIMEOUT);
    }
    tagQX_STREAM_INFO described{};
    described.nCodec = CodecNumber(video->codecpar->codec_id);
    described.nWidth = video->codecpar->width;
    described.nHeight = video->codecpar->height;
    const AVRational rate = av_guess_frame_rate(format, video, nullptr);
    described.dFrameRate = rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 0.0;
    if (self->m_audio >= 0)
        described.nAudioCodec =
            AudioCodecNumber(format->streams[self->m_audio]->codecpar->codec_id);
    self->m_info = described;
    info = described;
    for (unsigned i = 0; i < format->nb_streams; ++i)
        if (static_cast<int>(i) != self->m_video && static_cast<int>(i) != self->m_audio)
            format->streams[i]->discard = AVDISCARD_ALL;
    stream = std::move(self);
    return QX_OK;
}

RtspStream::~RtspStream() {
    m_stop.store(true, std::memory_order_release);
    if (m_thread.joinable()) {
        if (m_thread.get_id() == std::this_thread::get_id())
            m_thread.detach();
        else
            m_thread.join();
    }
    if (m_format != nullptr) avformat_close_input(&m_format);
}

void RtspStream::Start(const Target& target) {
    m_opening = false;
    m_deadline_ns.store(NsFromNow(m_options.stall_timeout));
    // The thread keeps the stream alive until it ends, also when a callback stops it.
    m_thread = std::thread([self = shared_from_this(), target] { self->Run(target); });
}

void RtspStream::Hold(bool held) {
    // The silence before a release does not count against the stream either.
    m_deadline_ns.store(NsFromNow(m_options.stall_timeout), std::memory_order_relaxed);
    m_held.store(held, std::memory_order_release);
}

void RtspStream::Stop() {
    m_stop.store(true, std::memory_order_release);
    if (!m_thread.joinable()) return;
    if (m_thread.get_id() == std::this_thread::get_id())
        m_thread.detach();
    else
        m_thread.join();
}

void RtspStream::Run(Target target) {
    qxsdk::VideoFrameShaper shaper(m_info.nCodec);
    const AVCodecParameters* codec = m_format->streams[m_video]->codecpar;
    if (codec->extradata != nullptr && codec->extradata_size > 0)
        shaper.SetOutOfBandSets(codec->extradata, static_cast<size_t>(codec->extradata_size));
    AVPacket* packet = av_packet_alloc();
    std::vector<uint8_t> frame;
    std::vector<uint8_t> audio;
    const int64_t first_ns = NowNs();
    bool started = false;
    // A key frame waits for the next frame, which may hold more of its slices.
    std::vector<uint8_t> key_frame;
    bool held = false;
    uint64_t held_ms = 0;
    auto deliver = [&](const std::vector<uint8_t>& bytes, uint64_t ms) {
        target.video(target.handle, QX_FRAME_VIDEO, bytes.data(),
                     static_cast<uint32_t>(bytes.size()), ms, &m_info, target.user);
    };
    int error = 0;
    while (packet != nullptr && !m_stop.load(std::memory_order_acquire)) {
        m_deadline_ns.store(NsFromNow(m_options.stall_timeout), std::memory_order_relaxed);
        error = av_read_frame(m_format, packet);
        if (error < 0) break;
        const AVStream* s = m_format->streams[packet->stream_index];
        int64_t pts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
        const uint64_t timestamp_ms =
            pts != AV_NOPTS_VALUE && pts >= 0
                ? static_cast<uint64_t>(av_rescale_q(pts, s->time_base, AVRational{1, 1000}))
                : static_cast<uint64_t>((NowNs() - first_ns) / 1'000'000);
        if (packet->stream_index == m_video && packet->size > 0) {
            const auto* data = packet->data;
            const auto size = static_cast<size_t>(packet->size);
            const bool starts = qxsdk::VideoFrameShaper::StartsPicture(m_info.nCodec, data, size);
            // Servers that repeat the parameter sets before every slice of a key picture
            // make the client cut it into pieces: the rest joins the held key frame.
            if (held && !starts && timestamp_ms == held_ms) {
                shaper.AppendSlices(data, size, key_frame);
                av_packet_unref(packet);
                continue;
            }
            if (held) deliver(key_frame, held_ms);
            held = false;
            bool key = false;
            // Nothing before the first whole key frame decodes: the callback starts there.
            if (shaper.Shape(data, size, frame, &key) && (started || (key && starts))) {
                started = true;
                if (key) {
                    std::swap(frame, key_frame);
                    held = true;
                    held_ms = timestamp_ms;
                } else {
                    deliver(frame, timestamp_ms);
                }
            }
        } else if (packet->stream_index == m_audio && packet->size > 0) {
            const uint8_t* data = packet->data;
            auto size = static_cast<size_t>(packet->size);
            // RTP carries bare AAC frames, their config only in the description: each frame
            // gets its ADTS header, so it decodes on its own, as G.711 frames do.
            const AVCodecParameters* sound = m_format->streams[m_audio]->codecpar;
            uint8_t header[7];
            const bool adts = size >= 2 && data[0] == 0xFF && (data[1] & 0xF0) == 0xF0;
            if (m_info.nAudioCodec == QX_AUDIO_AAC && !adts &&
                AdtsHeader(sound->extradata, sound->extradata_size, size, header)) {
                audio.assign(header, header + sizeof(header));
                audio.insert(audio.end(), data, data + size);
                data = audio.data();
                size = audio.size();
            }
            target.video(target.handle, QX_FRAME_AUDIO, data, static_cast<uint32_t>(size),
                         timestamp_ms, &m_info, target.user);
        }
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    if (!m_stop.load(std::memory_order_acquire)) {
        char text[AV_ERROR_MAX_STRING_SIZE] = {};
        av_strerror(error, text, sizeof(text));
        LORVEX_LOG(kLogError, "stream ended: %s", text);
        if (m_options.on_lost) m_options.on_lost();
    }
}

}  // namespace qxnet

namespace qxnet {

namespace {

struct Entry {
    QX_HANDLE login = QX_INVALID_HANDLE;
    std::shared_ptr<RtspStream> stream;
    std::shared_ptr<AlarmChannel> alarms;
};

void StopEntry(Entry& entry) {
    entry.stream->Stop();
    if (entry.alarms) entry.alarms->Stop();
}

struct Table {
    std::mutex mutex;
    QX_HANDLE next = QX_INVALID_HANDLE;
    std::map<QX_HANDLE, Entry> entries;
};

Table& Streams() {
    static Table table;
    return table;
}

}  // namespace

int LiveStreams::Start(QX_HANDLE login, RtspStream::Options options, RtspStream::Target target,
                       QX_HANDLE* out, tagQX_STREAM_INFO* info,
                       const AlarmChannel::Options* alarms) {
    std::shared_ptr<RtspStream> stream;
    tagQX_STREAM_INFO described{};
    const int result = RtspStream::Open(std::move(options), stream, described);
    if (result != QX_OK) return result;
    *info = described;
    Table& table = Streams();
    {
        std::lock_guard lock(table.mutex);
        do {
            ++table.next;
        } while (table.next == QX_INVALID_HANDLE || table.entries.count(table.next) != 0);
        target.handle = table.next;
        table.entries.emplace(table.next, Entry{login, stream, nullptr});
    }
    if (alarms != nullptr) {
        const auto start = std::chrono::steady_clock::now();
        auto deliver = [target, described, start](int32_t type, const std::string& text) {
            const QX_STREAM_CALLBACK callback =
                target.extra != nullptr ? target.extra : target.video;
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::steady_clock::now() - start)
                                .count();
            // The text with its terminating NUL.
            callback(target.handle, type, reinterpret_cast<const unsigned char*>(text.c_str()),
                     static_cast<uint32_t>(text.size() + 1), static_cast<uint64_t>(ms), &described,
                     target.user);
        };
        // Attached before the handle is known outside, so every stop finds it.
        auto channel = AlarmChannel::Start(*alarms, std::move(deliver));
        std::unique_lock lock(table.mutex);
        const auto it = table.entries.find(target.handle);
        if (it != table.entries.end()) {
            it->second.alarms = std::move(channel);
        } else {  // logged out meanwhile
            lock.unlock();
            channel->Stop();
        }
    }
    // Started under the table's lock, so a logout or stop either finds it running or comes
    // first, and then it never starts: a stream running without its entry could not be
    // stopped, and a stop racing with the start touched the stream's thread during its birth.
    std::lock_guard lock(table.mutex);
    if (table.entries.count(target.handle) == 0) return QX_ERR_CANCELLED;
    // Published before the first frame, so a callback may already stop it by handle.
    std::atomic_ref<QX_HANDLE>(*out).store(target.handle, std::memory_order_release);
    stream->Start(target);
    return QX_OK;
}

int LiveStreams::Stop(QX_HANDLE login, QX_HANDLE handle) {
    Entry entry;
    {
        Table& table = Streams();
        std::lock_guard lock(table.mutex);
        const auto it = table.entries.find(handle);
        if (it == table.entries.end() || it->second.login != login) return QX_ERR_BAD_HANDLE;
        entry = std::move(it->second);
        table.entries.erase(it);
    }
    StopEntry(entry);
    return QX_OK;
}

void LiveStreams::StopAll(QX_HANDLE login) {
    std::vector<Entry> stopped;
    {
        Table& table = Streams();
        std::lock_guard lock(table.mutex);
        for (auto it = table.entries.begin(); it != table.entries.end();) {
            if (it->second.login == login) {
                stopped.push_back(std::move(it->second));
                it = table.entries.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& entry : stopped) StopEntry(entry);
}

std::shared_ptr<RtspStream> LiveStreams::Find(QX_HANDLE login, QX_HANDLE handle) {
    Table& table = Streams();
    std::lock_guard lock(table.mutex);
    const auto it = table.entries.find(handle);
    if (it == table.entries.end() || it->second.login != login) return nullptr;
    return it->second.stream;
}

}  // namespace qxnet
