/*
 * Copies encoded video frames into a fragmented MP4 file through FFmpeg's muxer. Open creates the
 * file, but the header waits for the first frame with a key picture and parameter sets, because
 * the track description is built from that frame. Each later frame becomes one packet with a
 * timestamp relative to that first frame. An error while writing is latched, and Close then skips
 * the trailer but still releases everything.
 */
#include "sdk/internal/Mp4Writer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

#include <cstring>
#include <string>

#include "sdk/internal/NalUnits.h"

namespace qxsdk {

namespace {

// Picture size from the sequence parameter set, by FFmpeg's own parser.
void ParseSize(AVCodecID codec, const unsigned char* data, uint32_t length, int* width,
               int* height) {
    // The parser reads the size from the bitstream; when it finds none, the caller's width and
    // height stay as they were.
    AVCodecParserContext* parser = av_parser_init(codec);
    AVCodecContext* context = avcodec_alloc_context3(nullptr);
    if (parser != nullptr && context != nullptr) {
        uint8_t* out = nullptr;
        int outSize = 0;
        av_parser_parse2(parser, context, &out, &outSize, data, static_cast<int>(length), 0, 0, 0);
        if (parser->width > 0 && parser->height > 0) {
            *width = parser->width;
            *height = parser->height;
        }
    }
    avcodec_free_context(&context);
    if (parser != nullptr) av_parser_close(parser);
}

}  // namespace

// The result of Close is lost here, so a caller that must know whether the trailer was written
// calls Close itself first.
Mp4Writer::~Mp4Writer() {
    Close();
}

int Mp4Writer::Open(const char* path, const tagQX_STREAM_INFO& info) {
    // Path and codec are checked before anything is created, so a refused call leaves no file
    // behind.
    if (path == nullptr || *path == '\0') return QX_ERR_INVALID_ARG;
    if (info.nCodec != QX_CODEC_H264 && info.nCodec != QX_CODEC_H265) return QX_ERR_NOT_SUPPORTED;
    m_info = info;
    if (avformat_alloc_output_context2(&m_format, nullptr, "mp4", path) < 0) return QX_ERR_FAILED;
    // Always a file: a path whose first part looks like "pipe:" or "tcp:" (a device name in
    // a relative record folder) must not pick another of FFmpeg's protocols.
    const std::string url = std::string("file:") + path;
    if (avio_open(&m_format->pb, url.c_str(), AVIO_FLAG_WRITE) < 0) {
        avformat_free_context(m_format);
        // With m_format null again, Write answers QX_ERR_BAD_HANDLE and Close has nothing to do.
        m_format = nullptr;
        return QX_ERR_IO;
    }
    m_packet = av_packet_alloc();
    if (m_packet == nullptr) {
        Close();
        return QX_ERR_FAILED;
    }
    // A rate outside 0..1000 counts as unknown and is taken as 25, which gives 90000 / 25 = 3600
    // ticks a frame.
    const double fps = info.dFrameRate > 0 && info.dFrameRate < 1000 ? info.dFrameRate : 25.0;
    m_frameTicks = static_cast<int64_t>(static_cast<double>(kTimeBase) / fps);
    return QX_OK;
}

// Builds the one video track from the first usable frame and writes the header. The codec
// parameters must be complete before avformat_write_header, which puts them into the moov.
int Mp4Writer::Start(const unsigned char* data, uint32_t length) {
    const std::vector<uint8_t> sets = ExtractParameterSets(m_info.nCodec, data, length);
    AVStream* stream = avformat_new_stream(m_format, nullptr);
    if (stream == nullptr) return Fail();
    AVCodecParameters* par = stream->codecpar;
    par->codec_type = AVMEDIA_TYPE_VIDEO;
    par->codec_id = m_info.nCodec == QX_CODEC_H264 ? AV_CODEC_ID_H264 : AV_CODEC_ID_HEVC;
    par->width = m_info.nWidth;
    par->height = m_info.nHeight;
    ParseSize(par->codec_id, data, length, &par->width, &par->height);
    // FFmpeg requires zeroed padding behind the extradata and frees the block with the stream, so
    // it must come from FFmpeg's own allocator.
    par->extradata = static_cast<uint8_t*>(av_mallocz(sets.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    if (par->extradata == nullptr) return Fail();
    std::memcpy(par->extradata, sets.data(), sets.size());
    par->extradata_size = static_cast<int>(sets.size());
    stream->time_base = AVRational{1, static_cast<int>(kTimeBase)};
    if (m_info.dFrameRate > 0 && m_info.dFrameRate < 1000)
        stream->avg_frame_rate = av_d2q(m_info.dFrameRate, 1000);

    AVDictionary* options = nullptr;
    // Annex B frames carry their parameter sets in band, so every fragment decodes alone.
    av_dict_set(&options, "movflags", "frag_keyframe+empty_moov+default_base_moof", 0);
    av_dict_set_int(&options, "frag_duration", kFragmentUs, 0);
    const int result = avformat_write_header(m_format, &options);
    // avformat_write_header leaves the options it did not use in the dictionary, so it is freed
    // before the result is looked at.
    av_dict_free(&options);
    if (result < 0) return Fail();
    avio_flush(m_format->pb);
    // avio_flush returns nothing; a failed write shows only in the I/O context's error field.
    if (m_format->pb->error < 0) return Fail();
    m_started = true;
    return QX_OK;
}

// Video frames before the first usable key picture are dropped with QX_OK. After a failure every
// call returns QX_ERR_IO, even for a frame that would have been dropped.
int Mp4Writer::Write(int32_t frameType, const unsigned char* data, uint32_t length,
                     uint64_t timestamp_ms) {
    if (m_format == nullptr) return QX_ERR_BAD_HANDLE;
    if (m_failed) return QX_ERR_IO;
    if (frameType != QX_FRAME_VIDEO || data == nullptr || length == 0) return QX_OK;
    const AccessUnitInfo unit = InspectAccessUnit(m_info.nCodec, data, length);
    if (!m_started) {
        if (!unit.keyPicture || !unit.parameterSets) return QX_OK;
        if (Start(data, length) != QX_OK) return QX_ERR_IO;
        // Set only once the header is written, so the first stored frame gets time 0.
        m_firstMs = timestamp_ms;
    }

    // Decoding order is arrival order; a clock that stands or steps back gets one frame's
    // time, so the file's timeline only moves forward.
    const uint64_t relative = timestamp_ms >= m_firstMs ? timestamp_ms - m_firstMs : 0;
    // With a first frame at 1000 ms, one at 1040 ms gets 40 * 90000 / 1000 = 3600. If the next
    // also says 1040 ms, it would get 3600 again and is moved to 7200 at 25 frames a second.
    // m_lastDts starts at -1 so that the first 0 passes.
    int64_t dts = static_cast<int64_t>(relative) * kTimeBase / 1000;
    if (dts <= m_lastDts) dts = m_lastDts + m_frameTicks;
    m_lastDts = dts;

    // The packet is reused, and av_new_packet would overwrite the reference to the previous
    // frame's buffer without releasing it.
    av_packet_unref(m_packet);
    if (av_new_packet(m_packet, static_cast<int>(length)) < 0) return Fail();
    std::memcpy(m_packet->data, data, length);
    m_packet->pts = dts;
    m_packet->dts = dts;
    m_packet->duration = m_frameTicks;
    m_packet->stream_index = 0;
    if (unit.keyPicture) m_packet->flags |= AV_PKT_FLAG_KEY;
    // With a single stream there is nothing to interleave, so the direct call is enough; the
    // packet's buffer stays ours until the next unref.
    if (av_write_frame(m_format, m_packet) < 0) return Fail();
    // A completed fragment goes to the file now, not when the I/O buffer fills.
    avio_flush(m_format->pb);
    if (m_format->pb->error < 0) return Fail();
    ++m_frames;
    return QX_OK;
}

// Latches the failure for good: later writes are refused and Close writes no trailer.
int Mp4Writer::Fail() {
    m_failed = true;
    return QX_ERR_IO;
}

// Can be called again, and then returns QX_OK. A record closed before its first key picture also
// returns QX_OK and leaves an empty file.
int Mp4Writer::Close() {
    if (m_format == nullptr) return QX_OK;
    int result = m_failed ? QX_ERR_IO : QX_OK;
    // A trailer is valid only after a successful header, hence the check of m_started.
    if (m_started && !m_failed && av_write_trailer(m_format) < 0) result = QX_ERR_IO;
    if (m_format->pb != nullptr) {
        avio_flush(m_format->pb);
        if (m_format->pb->error < 0) result = QX_ERR_IO;
        // The file must be closed before the context is freed, as avformat_free_context does not
        // close it.
        avio_closep(&m_format->pb);
    }
    avformat_free_context(m_format);
    m_format = nullptr;
    av_packet_free(&m_packet);
    return result;
}

}  // namespace qxsdk
