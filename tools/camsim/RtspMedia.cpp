/*
 * Encodes a short synthetic H.264 clip with libavcodec, describes it as SDP and cuts it into RTP
 * packets. EncodeTestClip draws the frames, splits each encoder packet into NAL units with
 * SplitAnnexB and stores them without start codes, the form RtpPacketizer::Append takes.
 * SharedTestClip keeps one such clip for the process. SdpVideo reads the clip's two parameter
 * sets, which EncodeTestClip guarantees on success. The only packetizer state that changes is the
 * sequence number, one step per packet.
 */
#include "tools/camsim/RtspMedia.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
}

#include <cstdio>
#include <mutex>

namespace camsim {

namespace {

std::string Base64(std::string_view bytes) {
    static const char kDigits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    // Written as i + 2 < size because size() - 2 would wrap around for inputs shorter than two
    // bytes. The uint8_t casts keep bytes from 0x80 up from being sign-extended into the other
    // digits.
    for (; i + 2 < bytes.size(); i += 3) {
        const uint32_t v = (uint32_t(uint8_t(bytes[i])) << 16) |
                           (uint32_t(uint8_t(bytes[i + 1])) << 8) | uint8_t(bytes[i + 2]);
        out += kDigits[v >> 18];
        out += kDigits[(v >> 12) & 63];
        out += kDigits[(v >> 6) & 63];
        out += kDigits[v & 63];
    }
    // One or two bytes are left over and are padded to four digits: "M" (0x4D) gives digits 19 and
    // 16, so "TQ==", and "Ma" gives "TWE=".
    if (i < bytes.size()) {
        uint32_t v = uint32_t(uint8_t(bytes[i])) << 16;
        if (i + 1 < bytes.size()) v |= uint32_t(uint8_t(bytes[i + 1])) << 8;
        out += kDigits[v >> 18];
        out += kDigits[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? kDigits[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// The type is the low five bits of the first byte, so 0x67 gives 7. An empty unit gives -1, which
// matches no type.
int NalType(std::string_view nal) {
    return nal.empty() ? -1 : uint8_t(nal[0]) & 0x1F;
}

// Owns the three libav objects, so each early return of EncodeTestClip releases whatever was
// allocated by then; the free functions accept pointers that are still null.
struct Encoder {
    AVCodecContext* context = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    ~Encoder() {
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&context);
    }
};

}  // namespace

// The views point into `bytes` and are valid only as long as it is. Anything before the first
// start code is dropped, and empty units are left out. For 00 00 00 01 67 42 00 00 00 01 68 the
// result is {67 42} and {68}: the second code is matched at its last two zeros, and finish() trims
// the third.
std::vector<std::string_view> SplitAnnexB(std::string_view bytes) {
    std::vector<std::string_view> nals;
    size_t start = std::string_view::npos;
    size_t i = 0;
    auto finish = [&](size_t end) {
        if (start == std::string_view::npos) return;
        while (end > start && bytes[end - 1] == 0) --end;  // a zero before a 4-byte code
        if (end > start) nals.push_back(bytes.substr(start, end - start));
    };
    while (i + 2 < bytes.size()) {
        if (bytes[i] == 0 && bytes[i + 1] == 0 && bytes[i + 2] == 1) {
            finish(i);
            i += 3;
            start = i;
        } else {
            ++i;
        }
    }
    finish(bytes.size());
    return nals;
}

std::shared_ptr<const MediaClip> EncodeTestClip(int width, int height, int fps, int seconds,
                                                std::string& error) {
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (codec == nullptr) codec = avcodec_find_encoder(AV_CODEC_ID_H264);
    if (codec == nullptr) {
        error = "no H.264 encoder";
        return nullptr;
    }
    Encoder encoder;
    encoder.context = avcodec_alloc_context3(codec);
    encoder.frame = av_frame_alloc();
    encoder.packet = av_packet_alloc();
    if (encoder.context == nullptr || encoder.frame == nullptr || encoder.packet == nullptr) {
        error = "out of memory";
        return nullptr;
    }
    AVCodecContext* c = encoder.context;
    c->width = width;
    c->height = height;
    // One tick is one frame, so the frame number serves directly as pts below.
    c->time_base = AVRational{1, fps};
    c->framerate = AVRational{fps, 1};
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    c->gop_size = fps;
    c->max_b_frames = 0;  // decode order is display order: RTP times stay monotonic
    c->bit_rate = 300'000;
    // These results are not checked: an encoder without such private options is still opened, and
    // the check of the finished clip decides whether its output will do.
    av_opt_set(c->priv_data, "preset", "ultrafast", 0);
    av_opt_set(c->priv_data, "tune", "zerolatency", 0);
    // Parameter sets in front of every key frame, at exact one-second spacing.
    av_opt_set(c->priv_data, "x264-params", "scenecut=0:repeat-headers=1", 0);
    if (avcodec_open2(c, codec, nullptr) < 0) {
        error = "cannot open the H.264 encoder";
        return nullptr;
    }
    AVFrame* frame = encoder.frame;
    frame->format = c->pix_fmt;
    frame->width = width;
    frame->height = height;
    if (av_frame_get_buffer(frame, 0) < 0) {
        error = "out of memory";
        return nullptr;
    }

    auto clip = std::make_shared<MediaClip>();
    clip->width = width;
    clip->height = height;
    clip->fps = fps;
    // Takes every packet the encoder has ready and stops when it wants more input or is drained.
    // The NAL units are copied into the clip, since the views die with av_packet_unref.
    auto collect = [&]() {
        while (avcodec_receive_packet(c, encoder.packet) == 0) {
            MediaClip::AccessUnit unit;
            const std::string_view bytes(reinterpret_cast<const char*>(encoder.packet->data),
                                         static_cast<size_t>(encoder.packet->size));
            for (const auto nal : SplitAnnexB(bytes)) {
                const int type = NalType(nal);
                if (type == 6 || type == 9) continue;  // SEI and delimiters carry nothing here
                if (type == 5) unit.key = true;
                // Sets are repeated at later key frames; the limit of two keeps just the first
                // pair, in stream order.
                if ((type == 7 || type == 8) && clip->parameter_sets.size() < 2)
                    clip->parameter_sets.emplace_back(nal);
                unit.nals.emplace_back(nal);
            }
            if (!unit.nals.empty()) clip->units.push_back(std::move(unit));
            av_packet_unref(encoder.packet);
        }
    };
    const int frames = fps * seconds;
    for (int n = 0; n < frames; ++n) {
        // The encoder may still hold a reference to the previous picture's buffer, so drawing must
        // not touch it until it is unshared. Leaving the loop early here or at the send makes the
        // unit count fall short, which ends in the error below.
        if (av_frame_make_writable(frame) < 0) break;
        // A diagonal ramp that slides, with a bright bar crossing once per clip.
        const int bar = n * width / frames;
        for (int y = 0; y < height; ++y) {
            // Rows are linesize bytes apart, which can be more than the width because of alignment
            // padding.
            uint8_t* row = frame->data[0] + y * frame->linesize[0];
            for (int x = 0; x < width; ++x)
                row[x] = (x >= bar && x < bar + 16) ? 235 : uint8_t(16 + ((x + y + 3 * n) & 0x7F));
        }
        // In YUV420P both chroma planes have half the width and half the height of the luma plane.
        for (int plane = 1; plane < 3; ++plane)
            for (int y = 0; y < height / 2; ++y)
                for (int x = 0; x < width / 2; ++x)
                    frame->data[plane][y * frame->linesize[plane] + x] =
                        uint8_t(plane == 1 ? 128 + (y & 0x1F) : 128 - (x & 0x1F));
        frame->pts = n;
        // Forced key frames keep the one-second spacing whatever the encoder decides.
        frame->pict_type = n % fps == 0 ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
        if (avcodec_send_frame(c, frame) < 0) break;
        collect();
    }
    // A null frame starts draining: the encoder hands out what it still holds, and no further
    // frame can be sent.
    avcodec_send_frame(c, nullptr);
    collect();
    // SendFrame maps frame numbers to units one to one and SdpVideo needs both sets, so a clip
    // with a missing unit, a missing set or no key frame at its start is refused.
    if (clip->parameter_sets.size() != 2 || clip->units.size() != size_t(frames) ||
        !clip->units.front().key) {
        error = "the encoder gave an unusable clip";
        return nullptr;
    }
    // Every key frame starts with its parameter sets, so any point to join is decodable.
    for (auto& unit : clip->units) {
        // front() is valid because collect() stores no empty unit.
        if (!unit.key || NalType(unit.nals.front()) == 7) continue;
        unit.nals.insert(unit.nals.begin(), clip->parameter_sets.begin(),
                         clip->parameter_sets.end());
    }
    return clip;
}

std::shared_ptr<const MediaClip> SharedTestClip() {
    static std::once_flag once;
    static std::shared_ptr<const MediaClip> clip;
    // The first caller waits for the whole encoding: 25 fps for 2 seconds, 50 units. A failure is
    // kept as well, so later calls return null without trying again.
    std::call_once(once, [] {
        std::string error;
        clip = EncodeTestClip(320, 240, 25, 2, error);
        if (!clip) std::fprintf(stderr, "camsim: no video: %s\n", error.c_str());
    });
    return clip;
}

std::string SdpVideo(const MediaClip& clip, std::string_view control) {
    const std::string& sps = clip.parameter_sets.at(0);
    // Used only if the SPS is too short to read. Otherwise the three bytes after the NAL header
    // replace it: 67 42 C0 1E gives "42c01e", six digits and the terminator.
    char profile[7] = "42001f";
    if (sps.size() >= 4)
        std::snprintf(profile, sizeof(profile), "%02x%02x%02x", uint8_t(sps[1]), uint8_t(sps[2]),
                      uint8_t(sps[3]));
    // Payload type 96 and the 90000 Hz clock must agree with the header written in
    // RtpPacketizer::Packet and the timestamps computed in RtspServer::SendFrame.
    std::string sdp = "m=video 0 RTP/AVP 96\r\nb=AS:500\r\na=rtpmap:96 H264/90000\r\n";
    sdp += "a=fmtp:96 packetization-mode=1;profile-level-id=" + std::string(profile) +
           ";sprop-parameter-sets=" + Base64(sps) + "," + Base64(clip.parameter_sets.at(1)) +
           "\r\n";
    sdp += "a=framerate:" + std::to_string(clip.fps) + "\r\n";
    sdp +=
        "a=x-dimensions:" + std::to_string(clip.width) + "," + std::to_string(clip.height) + "\r\n";
    sdp += "a=control:" + std::string(control) + "\r\n";
    return sdp;
}

void RtpPacketizer::Packet(std::string_view payload_head, std::string_view payload, bool marker,
                           uint32_t timestamp, std::string& out) {
    // The interleaved length counts the RTP header and payload but not the four framing bytes. The
    // largest packet from Append is 12 + 1400 = 1412, sent as 05 84.
    const size_t length = 12 + payload_head.size() + payload.size();
    const char frame[4] = {'$', char(m_channel), char(length >> 8), char(length & 0xFF)};
    out.append(frame, 4);
    // 0x80 is RTP version 2 with no padding, extension or contributing sources. The second byte is
    // 0xE0 with the marker and 0x60 without; multi-byte fields go out high byte first.
    const char header[12] = {char(0x80),
                             char((marker ? 0x80 : 0) | 96),
                             char(m_sequence >> 8),
                             char(m_sequence & 0xFF),
                             char(timestamp >> 24),
                             char(timestamp >> 16),
                             char(timestamp >> 8),
                             char(timestamp),
                             char(m_ssrc >> 24),
                             char(m_ssrc >> 16),
                             char(m_ssrc >> 8),
                             char(m_ssrc)};
    out.append(header, 12);
    out.append(payload_head);
    out.append(payload);
    // Wraps from 65535 to 0 by its 16-bit type, as RTP expects.
    ++m_sequence;
}

// All packets of the unit share one timestamp, and only the last packet of the last NAL unit has
// the marker, which tells the receiver that the picture is complete.
void RtpPacketizer::Append(const MediaClip::AccessUnit& unit, uint32_t timestamp,
                           std::string& out) {
    for (size_t i = 0; i < unit.nals.size(); ++i) {
        const std::string_view nal = unit.nals[i];
        const bool last_nal = i + 1 == unit.nals.size();
        if (nal.size() <= kMaxPayload) {
            Packet({}, nal, last_nal, timestamp, out);
            continue;
        }
        // FU-A: the NAL header's F and NRI bits in the indicator, its type in the FU header.
        const uint8_t header = uint8_t(nal[0]);
        const char indicator = char((header & 0xE0) | 28);
        // The header byte itself is not sent, as the receiver rebuilds it from the two FU bytes.
        // For 0x65 the indicator is 0x7C and the FU headers are 0x85 first, 0x05 between and 0x45
        // last.
        std::string_view rest = nal.substr(1);
        bool first = true;
        while (!rest.empty()) {
            // Two bytes of the payload limit go to the FU bytes. A 3000-byte unit leaves 2999
            // bytes, sent as 1398, 1398 and 203. Only units above 1400 bytes get here, so there
            // are at least two fragments and none is both first and last.
            const size_t take = std::min(rest.size(), kMaxPayload - 2);
            const bool end = take == rest.size();
            const char fu[2] = {indicator,
                                char((first ? 0x80 : 0) | (end ? 0x40 : 0) | (header & 0x1F))};
            Packet(std::string_view(fu, 2), rest.substr(0, take), end && last_nal, timestamp, out);
            rest.remove_prefix(take);
            first = false;
        }
    }
}

}  // namespace camsim
