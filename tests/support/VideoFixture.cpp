/*
 * Paints synthetic pictures, encodes them into a clip held in memory, and reads video files and
 * still images back through FFmpeg's decoders so that tests can check them. Encoding sends one
 * painted frame at a time and drains the packets after each, then flushes. Reading follows the
 * same send, receive and flush pattern in the other direction. Failures come back as empty or
 * default results, not exceptions.
 */
#include "tests/support/VideoFixture.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cstring>
#include <memory>

namespace testsupport {

namespace {

// Fits FFmpeg's free functions, which take a pointer to a pointer, to unique_ptr. They null only
// the local copy p. Early returns below rely on this for cleanup.
template <typename T, void (*Free)(T**)>
struct Deleter {
    void operator()(T* p) const { Free(&p); }
};
using CodecPtr = std::unique_ptr<AVCodecContext, Deleter<AVCodecContext, avcodec_free_context>>;
using FramePtr = std::unique_ptr<AVFrame, Deleter<AVFrame, av_frame_free>>;
using PacketPtr = std::unique_ptr<AVPacket, Deleter<AVPacket, av_packet_free>>;

// Fills a YUV420P frame from its index alone, so the same spec gives the same pictures on every
// run. Rows are addressed through linesize because FFmpeg may pad them beyond the width.
void Paint(AVFrame* frame, int index, int detail) {
    for (int y = 0; y < frame->height; ++y) {
        uint8_t* row = frame->data[0] + y * frame->linesize[0];
        for (int x = 0; x < frame->width; ++x) {
            int luma = x < frame->width / 2 ? kBrightLuma : kDarkLuma;
            if (detail > 0) {
                // Hashes the position shifted by the index, so the texture moves 3 pixels left and
                // 1 row up per frame.
                const unsigned h = static_cast<unsigned>(x + index * 3) * 2654435761u ^
                                   static_cast<unsigned>(y + index) * 40503u;
                // Maps the hash to -detail … +detail: with detail 20, the remainder 0 … 40 becomes
                // -20 … 20. The clamp below matters once detail exceeds 30 on the dark half or 35
                // on the bright one.
                luma +=
                    static_cast<int>((h >> 13) % static_cast<unsigned>(2 * detail + 1)) - detail;
            }
            row[x] = static_cast<uint8_t>(std::clamp(luma, 0, 255));
        }
    }
    // The moving bar: two rows at the bottom, 8 pixels wide.
    const int bar = (index * 4) % (frame->width - 8);
    // The bar moves 4 pixels per frame and wraps before the right edge: at width 64 it starts at
    // 52 in frame 13 and at 0 in frame 14. The width must be greater than 8.
    for (int y = frame->height - 2; y < frame->height; ++y)
        std::memset(frame->data[0] + y * frame->linesize[0] + bar, 128, 8);
    // Chroma planes have half the width and height in 4:2:0, and 128 is neutral, so the picture is
    // grey.
    for (int plane = 1; plane < 3; ++plane)
        for (int y = 0; y < frame->height / 2; ++y)
            std::memset(frame->data[plane] + y * frame->linesize[plane], 128,
                        static_cast<size_t>(frame->width / 2));
}

}  // namespace

tagQX_STREAM_INFO VideoClip::Info() const {
    tagQX_STREAM_INFO info{};
    info.nCodec = codec;
    info.nWidth = width;
    info.nHeight = height;
    info.dFrameRate = fps;
    return info;
}

// Returns one entry per painted frame or none at all. A failed clip still carries the codec, size
// and rate from the spec.
VideoClip EncodeClip(const ClipSpec& spec, std::string* error) {
    VideoClip clip;
    clip.codec = spec.codec;
    clip.width = spec.width;
    clip.height = spec.height;
    clip.fps = spec.fps;
    av_log_set_level(AV_LOG_ERROR);  // the encoders' statistics are noise in test output
    const auto fail = [&](const char* why) {
        if (error != nullptr) *error = why;
        clip.frames.clear();
        return clip;
    };
    const char* name = spec.codec == QX_CODEC_H264 ? "libx264" : "libx265";
    const AVCodec* codec = avcodec_find_encoder_by_name(name);
    if (codec == nullptr) return fail("no libx264 / libx265 encoder in this FFmpeg");
    CodecPtr context(avcodec_alloc_context3(codec));
    context->width = spec.width;
    context->height = spec.height;
    context->pix_fmt = AV_PIX_FMT_YUV420P;
    context->time_base = AVRational{1, 1000};
    context->framerate = av_d2q(spec.fps, 1000);
    context->gop_size = spec.gop;
    // Without B-frames, packets leave in display order, so the clip's frames line up with the
    // painted indexes.
    context->max_b_frames = 0;
    context->thread_count = spec.detail > 0 ? 0 : 1;
    // A buffer of one second's worth of bits at the maximum rate limits how far a large key frame
    // can overshoot.
    if (spec.bitRate > 0) {
        context->bit_rate = spec.bitRate;
        context->rc_max_rate = spec.bitRate;
        context->rc_buffer_size = static_cast<int>(spec.bitRate);
    }
    AVDictionary* options = nullptr;
    av_dict_set(&options, "preset", "ultrafast", 0);
    av_dict_set(&options, "tune", "zerolatency", 0);
    if (spec.codec == QX_CODEC_H264) {
        // Equal keyint and min-keyint with scene cuts off pin key frames to multiples of gop.
        // repeat-headers puts the parameter sets in front of each one, so decoding can start
        // there.
        av_dict_set(&options, "x264-params",
                    ("keyint=" + std::to_string(spec.gop) +
                     ":min-keyint=" + std::to_string(spec.gop) + ":scenecut=0:repeat-headers=1")
                        .c_str(),
                    0);
    } else {
        av_dict_set(&options, "x265-params",
                    ("log-level=error:keyint=" + std::to_string(spec.gop) + ":min-keyint=" +
                     std::to_string(spec.gop) + ":scenecut=0:repeat-headers=1:bframes=0")
                        .c_str(),
                    0);
    }
    const int opened = avcodec_open2(context.get(), codec, &options);
    // avcodec_open2 leaves options it did not use in the dictionary, so it is freed before the
    // result is checked, whichever way that goes.
    av_dict_free(&options);
    if (opened < 0) return fail("the encoder did not open");

    FramePtr frame(av_frame_alloc());
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = spec.width;
    frame->height = spec.height;
    if (av_frame_get_buffer(frame.get(), 0) < 0) return fail("no frame buffer");
    PacketPtr packet(av_packet_alloc());
    // Whole milliseconds, fraction dropped: 25 fps gives 40, 30 fps gives 33.
    const auto frameMs = static_cast<uint64_t>(1000.0 / spec.fps);
    const auto drain = [&] {
        while (avcodec_receive_packet(context.get(), packet.get()) >= 0) {
            VideoFrame out;
            // Every frame leaves with a 4-byte start code, as the stream callback gives it.
            if (packet->size >= 3 && packet->data[0] == 0 && packet->data[1] == 0 &&
                packet->data[2] == 1)
                out.bytes.push_back(0);
            out.bytes.insert(out.bytes.end(), packet->data, packet->data + packet->size);
            out.key = (packet->flags & AV_PKT_FLAG_KEY) != 0;
            // The pts is the frame index set in the loop below, so with the default spec frame 3
            // gets 1000000 + 3 * 40 = 1000120.
            out.timestamp_ms =
                spec.firstTimestamp_ms + static_cast<uint64_t>(packet->pts) * frameMs;
            clip.frames.push_back(std::move(out));
            av_packet_unref(packet.get());
        }
    };
    for (int i = 0; i < spec.frames; ++i) {
        // The encoder may still hold a reference to the last picture's buffer; this gives the
        // frame its own copy then, so painting does not alter it.
        if (av_frame_make_writable(frame.get()) < 0) return fail("frame not writable");
        Paint(frame.get(), i, spec.detail);
        frame->pts = i;
        // Asks for an intra picture at each gop start: frames 0, 4 and 8 of the default 12. gop
        // must not be 0.
        frame->pict_type = i % spec.gop == 0 ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
        if (avcodec_send_frame(context.get(), frame.get()) < 0) return fail("encoding failed");
        drain();
    }
    // A null frame starts the flush, and the drain after it collects packets the encoder was
    // holding back. No frame can be sent after this.
    avcodec_send_frame(context.get(), nullptr);
    drain();
    if (static_cast<int>(clip.frames.size()) != spec.frames) return fail("the encoder lost frames");
    return clip;
}

// Counts packets and decoded pictures of stream 0 only. When the decoder does not open, the packet
// figures are still filled in and decoded stays 0.
FileReadout ReadVideoFile(const std::string& path) {
    FileReadout out;
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return out;
    // A failed open frees the context itself, but from here on each way out has to close it.
    if (avformat_find_stream_info(format, nullptr) < 0 || format->nb_streams < 1) {
        avformat_close_input(&format);
        return out;
    }
    out.opened = true;
    const AVStream* stream = format->streams[0];
    out.codec = avcodec_get_name(stream->codecpar->codec_id);
    out.width = stream->codecpar->width;
    out.height = stream->codecpar->height;
    // The duration is in microseconds: 480000 becomes 0.48 s. An unknown duration is negative and
    // leaves 0.
    if (format->duration > 0) out.duration_s = static_cast<double>(format->duration) / AV_TIME_BASE;

    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    CodecPtr decoder(avcodec_alloc_context3(codec));
    avcodec_parameters_to_context(decoder.get(), stream->codecpar);
    decoder->thread_count = 1;
    const bool decoding = avcodec_open2(decoder.get(), codec, nullptr) >= 0;
    PacketPtr packet(av_packet_alloc());
    FramePtr frame(av_frame_alloc());
    const auto receive = [&] {
        while (avcodec_receive_frame(decoder.get(), frame.get()) >= 0) {
            ++out.decoded;
            av_frame_unref(frame.get());
        }
    };
    while (av_read_frame(format, packet.get()) >= 0) {
        if (packet->stream_index == 0) {
            ++out.packets;
            if ((packet->flags & AV_PKT_FLAG_KEY) != 0) ++out.keyPackets;
            out.dts.push_back(packet->dts);
            if (decoding && avcodec_send_packet(decoder.get(), packet.get()) >= 0) receive();
        }
        av_packet_unref(packet.get());
    }
    // The decoder can hold pictures back until it is told the input has ended; without this flush
    // the count could fall short.
    if (decoding) {
        avcodec_send_packet(decoder.get(), nullptr);
        receive();
    }
    avformat_close_input(&format);
    return out;
}

// Picks the decoder from the first two bytes and refuses other data before any decoder is opened.
// The size is set only once a picture has come out.
StillReadout DecodeStill(const std::vector<uint8_t>& bytes) {
    StillReadout out;
    if (bytes.size() < 2) return out;
    const bool jpeg = bytes[0] == 0xFF && bytes[1] == 0xD8;
    const bool bmp = bytes[0] == 'B' && bytes[1] == 'M';
    if (!jpeg && !bmp) return out;
    const AVCodec* codec = avcodec_find_decoder(jpeg ? AV_CODEC_ID_MJPEG : AV_CODEC_ID_BMP);
    CodecPtr decoder(avcodec_alloc_context3(codec));
    if (avcodec_open2(decoder.get(), codec, nullptr) < 0) return out;
    PacketPtr packet(av_packet_alloc());
    // Copies into a packet because av_new_packet adds the zeroed padding that decoders may read
    // past the end; the vector has none.
    if (av_new_packet(packet.get(), static_cast<int>(bytes.size())) < 0) return out;
    std::memcpy(packet->data, bytes.data(), bytes.size());
    FramePtr frame(av_frame_alloc());
    if (avcodec_send_packet(decoder.get(), packet.get()) < 0) return out;
    // Ends the input at once, so a decoder that delays its output still delivers the single
    // picture.
    avcodec_send_packet(decoder.get(), nullptr);
    if (avcodec_receive_frame(decoder.get(), frame.get()) < 0) return out;
    out.width = frame->width;
    out.height = frame->height;
    out.codec = jpeg ? "mjpeg" : "bmp";
    return out;
}

}  // namespace testsupport
