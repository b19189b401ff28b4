/*
 * Makes the media a simulated camera streams and packs it for RTSP. A moving test picture is
 * encoded to H.264 or H.265, cut into NAL units, checked for parameter sets and kept in a
 * process-wide cache by profile, so that later requests share one clip. From a clip come the SDP
 * text, which needs its parameter sets, and the RTP packets, which are appended to a byte string
 * in interleaved TCP framing. Audio is one looping G.711 tone in both laws, sent through the same
 * packet writer. Clips and tones are not changed once handed out, while a packetizer carries its
 * sequence number from packet to packet.
 */
#include "tools/camsim/RtspMedia.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <mutex>
#include <tuple>

#include "common/platform/Base64.h"

namespace camsim {

namespace {

int NalType(VideoCodec codec, std::string_view nal) {
    if (nal.empty()) return -1;
    return codec == VideoCodec::kH264 ? uint8_t(nal[0]) & 0x1F : (uint8_t(nal[0]) >> 1) & 0x3F;
}

// Slot of a parameter set in MediaClip::parameter_sets, or -1.
int SetSlot(VideoCodec codec, int type) {
    if (codec == VideoCodec::kH264) return type == 7 ? 0 : type == 8 ? 1 : -1;
    return type >= 32 && type <= 34 ? type - 32 : -1;
}

bool Droppable(VideoCodec codec, int type) {  // SEI and delimiters carry nothing here
    return codec == VideoCodec::kH264 ? type == 6 || type == 9
                                      : type == 35 || type == 39 || type == 40;
}

// Type 5 is an H.264 IDR slice; 16 to 21 are the H.265 random access pictures, from which decoding
// can begin.
bool KeySlice(VideoCodec codec, int type) {
    return codec == VideoCodec::kH264 ? type == 5 : type >= 16 && type <= 21;
}

// Owns the three FFmpeg objects, so each early return in EncodeTestClip releases what was
// allocated so far. The free functions accept pointers that are still null.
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

// Finds the units between 00 00 01 start codes; bytes before the first code are ignored. The
// results are views into `bytes`, which must outlive them. For example, 00 00 00 01 67 42 00 00 01
// 68 gives two units, 67 42 and 68.
std::vector<std::string_view> SplitAnnexB(std::string_view bytes) {
    std::vector<std::string_view> nals;
    size_t start = std::string_view::npos;
    size_t i = 0;
    auto finish = [&](size_t end) {
        if (start == std::string_view::npos) return;
        while (end > start && bytes[end - 1] == 0) --end;  // a zero before a 4-byte code
        if (end > start) nals.push_back(bytes.substr(start, end - start));
    };
    // Written as i + 2 < size because size is unsigned: size - 2 would wrap on inputs shorter than
    // two bytes.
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

// The ordering that makes a profile a key in SharedTestClip's map. A field that changes the
// encoded clip has to take part here, or two different profiles would share one clip.
bool ClipProfile::operator<(const ClipProfile& other) const {
    return std::tie(codec, width, height, bitrate) <
           std::tie(other.codec, other.width, other.height, other.bitrate);
}

// Encodes `seconds` of pattern at 25 frames a second, one access unit per frame. On failure it
// returns null and says why in `error`; a clip that comes back has all its parameter sets and
// starts with a key frame.
std::shared_ptr<const MediaClip> EncodeTestClip(const ClipProfile& profile, int seconds,
                                                std::string& error) {
    constexpr int fps = 25;
    const bool h264 = profile.codec == VideoCodec::kH264;
    // The named encoders come first because the private options set below are theirs; another
    // encoder for the codec is the fallback.
    const AVCodec* codec = avcodec_find_encoder_by_name(h264 ? "libx264" : "libx265");
    if (codec == nullptr) codec = avcodec_find_encoder(h264 ? AV_CODEC_ID_H264 : AV_CODEC_ID_HEVC);
    if (codec == nullptr) {
        error = h264 ? "no H.264 encoder" : "no H.265 encoder";
        return nullptr;
    }
    const int width = profile.width;
    const int height = profile.height;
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
    c->time_base = AVRational{1, fps};
    c->framerate = AVRational{fps, 1};
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    c->gop_size = fps;
    c->max_b_frames = 0;  // decode order is display order: RTP times stay monotonic
    c->bit_rate = profile.bitrate;
    // A smooth pattern compresses far below a high bitrate, so profiles above the default rate get
    // noise to spend the bits on.
    const bool grain = profile.bitrate > ClipProfile{}.bitrate;
    if (grain) {  // about the asked rate, second by second
        c->rc_max_rate = profile.bitrate;
        // A buffer of one second's bits at the maximum rate is what holds the rate second by
        // second.
        c->rc_buffer_size = profile.bitrate;
    }
    // Private options have to be set before avcodec_open2. Their results are not checked, so an
    // encoder lacking one simply goes on without it.
    av_opt_set(c->priv_data, "preset", "ultrafast", 0);
    av_opt_set(c->priv_data, "tune", "zerolatency", 0);
    av_opt_set(c->priv_data, "forced-idr", "1", 0);
    // Parameter sets in front of every key frame, at exact one-second spacing.
    if (h264)
        av_opt_set(c->priv_data, "x264-params", "scenecut=0:repeat-headers=1", 0);
    else
        av_opt_set(c->priv_data, "x265-params",
                   "keyint=25:min-keyint=25:scenecut=0:open-gop=0:bframes=0:repeat-headers=1:"
                   "log-level=error",
                   0);
    if (avcodec_open2(c, codec, nullptr) < 0) {
        error = h264 ? "cannot open the H.264 encoder" : "cannot open the H.265 encoder";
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
    clip->codec = profile.codec;
    clip->width = width;
    clip->height = height;
    clip->fps = fps;
    const size_t set_kinds = h264 ? 2 : 3;
    clip->parameter_sets.resize(set_kinds);
    // Drains the packets that are ready, until the encoder wants more input or is finished. The
    // first parameter set of each kind is also kept in the clip for the SDP.
    auto collect = [&]() {
        while (avcodec_receive_packet(c, encoder.packet) == 0) {
            MediaClip::AccessUnit unit;
            const std::string_view bytes(reinterpret_cast<const char*>(encoder.packet->data),
                                         static_cast<size_t>(encoder.packet->size));
            for (const auto nal : SplitAnnexB(bytes)) {
                const int type = NalType(profile.codec, nal);
                if (Droppable(profile.codec, type)) continue;
                if (KeySlice(profile.codec, type)) unit.key = true;
                const int slot = SetSlot(profile.codec, type);
                if (slot >= 0 && clip->parameter_sets[size_t(slot)].empty())
                    clip->parameter_sets[size_t(slot)] = std::string(nal);
                unit.nals.emplace_back(nal);
            }
            if (!unit.nals.empty()) clip->units.push_back(std::move(unit));
            // Released only after the loop over the NALs, since their views point into this
            // packet's data.
            av_packet_unref(encoder.packet);
        }
    };
    const int frames = fps * seconds;
    // A fixed seed gives the same noise in every encode of a profile.
    uint32_t noise = 0x12345678u;
    for (int n = 0; n < frames; ++n) {
        // The encoder may still hold a reference to the previous picture's buffer; this gives the
        // frame its own copy before it is drawn over.
        if (av_frame_make_writable(frame) < 0) break;
        // A diagonal ramp that slides, with a bright bar crossing once per clip.
        const int bar = n * width / frames;
        for (int y = 0; y < height; ++y) {
            uint8_t* row = frame->data[0] + y * frame->linesize[0];
            for (int x = 0; x < width; ++x) {
                // The ramp stays within 16 to 143 and the bar is 235. Grain adds -8 to 7, taken
                // from the generator's top four bits, so the sum still fits a byte.
                int value = (x >= bar && x < bar + 16) ? 235 : 16 + ((x + y + 3 * n) & 0x7F);
                if (grain) {
                    noise = noise * 1664525u + 1013904223u;
                    value += int(noise >> 28) - 8;
                }
                row[x] = uint8_t(value);
            }
        }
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
    // A null frame puts the encoder in draining mode, and the second collect takes whatever it
    // still held back.
    avcodec_send_frame(c, nullptr);
    collect();
    const bool sets = std::all_of(clip->parameter_sets.begin(), clip->parameter_sets.end(),
                                  [](const std::string& set) { return !set.empty(); });
    // A break in the frame loop also ends here, because the unit count then falls short of
    // `frames`. The order of the tests keeps front() away from an empty list.
    if (!sets || clip->units.size() != size_t(frames) || !clip->units.front().key) {
        error = "the encoder gave an unusable clip";
        return nullptr;
    }
    // Every key frame starts with its parameter sets, so any point to join is decodable.
    for (auto& unit : clip->units) {
        // With SEI and delimiters dropped, the first NAL alone shows whether the encoder already
        // put its sets in front. If not, they go in by slot order: VPS (H.265 only), SPS, PPS.
        if (!unit.key || SetSlot(profile.codec, NalType(profile.codec, unit.nals.front())) >= 0)
            continue;
        unit.nals.insert(unit.nals.begin(), clip->parameter_sets.begin(),
                         clip->parameter_sets.end());
    }
    return clip;
}

// Returns the two-second clip for a profile, or null if it can't be encoded. The lock is held
// during the encode, so callers arriving together wait and get the same clip rather than encoding
// it again.
std::shared_ptr<const MediaClip> SharedTestClip(const ClipProfile& profile) {
    static std::mutex mutex;
    static std::map<ClipProfile, std::shared_ptr<const MediaClip>> clips;
    std::lock_guard lock(mutex);
    const auto it = clips.find(profile);
    if (it != clips.end()) return it->second;
    std::string error;
    auto clip = EncodeTestClip(profile, 2, error);
    if (!clip)
        std::fprintf(stderr, "camsim: no %dx%d %s video: %s\n", profile.width, profile.height,
                     profile.codec == VideoCodec::kH264 ? "H.264" : "H.265", error.c_str());
    // A failure is remembered too: it would fail the same way again.
    clips.emplace(profile, clip);
    return clip;
}

// Builds the video section of an SDP. The bandwidth line is in kbit/s and follows the picture
// size: 1920x1080 gives 5184, and small pictures get at least 500. A clip without its parameter
// sets would make at() throw.
std::string SdpVideo(const MediaClip& clip, std::string_view control) {
    std::string sdp = "m=video 0 RTP/AVP 96\r\nb=AS:" +
                      std::to_string(std::max(500, clip.width * clip.height / 400)) + "\r\n";
    if (clip.codec == VideoCodec::kH264) {
        const std::string& sps = clip.parameter_sets.at(0);
        // Six hex digits and the terminator. They are the three SPS bytes after the NAL header, so
        // 67 42 c0 1f gives 42c01f; the preset value serves an SPS too short to hold them.
        char profile[7] = "42001f";
        if (sps.size() >= 4)
            std::snprintf(profile, sizeof(profile), "%02x%02x%02x", uint8_t(sps[1]),
                          uint8_t(sps[2]), uint8_t(sps[3]));
        sdp += "a=rtpmap:96 H264/90000\r\n";
        sdp += "a=fmtp:96 packetization-mode=1;profile-level-id=" + std::string(profile) +
               ";sprop-parameter-sets=" + platform::Base64Encode(sps) + "," +
               platform::Base64Encode(clip.parameter_sets.at(1)) + "\r\n";
    } else {
        sdp += "a=rtpmap:96 H265/90000\r\n";
        sdp += "a=fmtp:96 sprop-vps=" + platform::Base64Encode(clip.parameter_sets.at(0)) +
               ";sprop-sps=" + platform::Base64Encode(clip.parameter_sets.at(1)) +
               ";sprop-pps=" + platform::Base64Encode(clip.parameter_sets.at(2)) + "\r\n";
    }
    sdp += "a=framerate:" + std::to_string(clip.fps) + "\r\n";
    sdp +=
        "a=x-dimensions:" + std::to_string(clip.width) + "," + std::to_string(clip.height) + "\r\n";
    sdp += "a=control:" + std::string(control) + "\r\n";
    return sdp;
}

// Sample 1000 becomes 250, then 283 with the bias. That lies in segment 3 (256 to 511) with step
// 1, so 0x31 is inverted to 0xCE. Silence gives 0xFF.
uint8_t MuLaw(int16_t sample) {
    // On 14 bits, biased by 33, eight segments of 16 steps; negative codes have bit 7 clear.
    int value = sample >> 2;
    int mask = 0xFF;
    if (value < 0) {
        value = -value;
        mask = 0x7F;
    }
    value = std::min(value, 8159) + 33;
    // The clamp lets the biased value reach exactly 0x2000, which would need a ninth segment;
    // catching it here keeps the segment within three bits.
    if (value >= 0x2000) return uint8_t(0x7F ^ mask);  // the loudest code
    int segment = 0;
    while (value >= (0x40 << segment)) ++segment;
    return uint8_t(((segment << 4) | ((value >> (segment + 1)) & 0x0F)) ^ mask);
}

// Sample 1000 becomes 125, in segment 2 (64 to 127) with step 15: 0xAF, sent as 0xFA after the XOR
// with 0x55.
uint8_t ALaw(int16_t sample) {
    // On 13 bits, eight segments of 16 steps; positive codes have bit 7 set; every other
    // bit inverted on the wire.
    int value = sample >> 3;
    int sign = 0x80;
    if (value < 0) {
        // The shift rounds down, so negatives run from -1 to -4096; the extra -1 maps them onto 0
        // to 4095, the same range as positives.
        value = -value - 1;
        sign = 0;
    }
    value = std::min(value, 4095);
    int segment = 0;
    while (value >= (0x20 << segment)) ++segment;
    // Segments 0 and 1 share a step size of two, so segment 0 shifts by one rather than by zero.
    const int mantissa = segment == 0 ? value >> 1 : (value >> segment) & 0x0F;
    return uint8_t((sign | (segment << 4) | mantissa) ^ 0x55);
}

// One second of a 400 Hz tone, one byte per sample. Both laws are built on the first call, and the
// returned reference stays valid until the process ends.
const std::string& TestTone(bool alaw) {
    auto make = [](uint8_t (*encode)(int16_t)) {
        std::string samples(kAudioRate, '\0');
        // 400 whole cycles a second: the loop joins without a step.
        for (int i = 0; i < kAudioRate; ++i)
            samples[size_t(i)] =
                char(encode(int16_t(8000 * std::sin(2 * M_PI * 400 * i / kAudioRate))));
        return samples;
    };
    static const std::string mulaw = make(&MuLaw);
    static const std::string alaw_tone = make(&ALaw);
    return alaw ? alaw_tone : mulaw;
}

// 0 and 8 are the static RTP payload types of mu-law and A-law; the packets of the track must
// carry the same number.
std::string SdpAudio(std::string_view control, bool alaw) {
    return std::string(alaw ? "m=audio 0 RTP/AVP 8\r\na=rtpmap:8 PCMA/8000"
                            : "m=audio 0 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000") +
           "\r\na=control:" + std::string(control) + "\r\n";
}

// Appends one RTP packet behind RTSP's interleaved prefix: '$', the channel and a 16-bit
// big-endian length that leaves the prefix out. A payload of 160 bytes gives length 172. Header
// and payload together must stay within 65535 bytes.
void RtpPacketizer::Packet(std::string_view payload_head, std::string_view payload, bool marker,
                           uint32_t timestamp, std::string& out) {
    const size_t length = 12 + payload_head.size() + payload.size();
    const char frame[4] = {'$', char(m_channel), char(length >> 8), char(length & 0xFF)};
    out.append(frame, 4);
    const char header[12] = {char(0x80),
                             char((marker ? 0x80 : 0) | m_type),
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
    ++m_sequence;
}

// Sends the samples as a single packet without splitting, so the caller chooses the packet size.
void RtpPacketizer::AppendAudio(std::string_view samples, uint32_t timestamp, std::string& out) {
    Packet({}, samples, false, timestamp, out);
}

// Packs one access unit. Its packets share the timestamp, and only the very last carries the
// marker bit, which tells the receiver the picture is complete.
void RtpPacketizer::Append(VideoCodec codec, const MediaClip::AccessUnit& unit, uint32_t timestamp,
                           std::string& out) {
    const bool h264 = codec == VideoCodec::kH264;
    const size_t header_bytes = h264 ? 1 : 2;
    for (size_t i = 0; i < unit.nals.size(); ++i) {
        const std::string_view nal = unit.nals[i];
        const bool last_nal = i + 1 == unit.nals.size();
        // The second test sends a NAL that is only a header whole; the loop below would produce
        // nothing for it.
        if (nal.size() <= kMaxPayload || nal.size() <= header_bytes) {
            Packet({}, nal, last_nal, timestamp, out);
            continue;
        }
        // H.264 FU-A: the NAL header's F and NRI bits in the indicator, its type in the FU
        // header. H.265 FU: a payload header of type 49 with the unit's layer and temporal
        // ID, then the FU header with the unit's type.
        char head[3];
        uint8_t type = 0;
        if (h264) {
            head[0] = char((uint8_t(nal[0]) & 0xE0) | 28);
            type = uint8_t(nal[0]) & 0x1F;
        } else {
            head[0] = char((uint8_t(nal[0]) & 0x81) | (49 << 1));
            head[1] = nal[1];
            type = (uint8_t(nal[0]) >> 1) & 0x3F;
        }
        const size_t fu_at = header_bytes;
        // The original header is not sent, since the receiver rebuilds it from `head`. An H.264
        // 0x65 becomes indicator 0x7C, with FU headers 0x85 first, 0x05 between and 0x45 last.
        std::string_view rest = nal.substr(header_bytes);
        bool first = true;
        while (!rest.empty()) {
            // Leaves room for the fragment's own header, so a packet's payload stays within
            // kMaxPayload. If that were 1400, an H.264 NAL of 3000 bytes would go out as pieces of
            // 1398, 1398 and 203 bytes.
            const size_t take = std::min(rest.size(), kMaxPayload - header_bytes - 1);
            const bool end = take == rest.size();
            head[fu_at] = char((first ? 0x80 : 0) | (end ? 0x40 : 0) | type);
            Packet(std::string_view(head, header_bytes + 1), rest.substr(0, take), end && last_nal,
                   timestamp, out);
            rest.remove_prefix(take);
            first = false;
        }
    }
}

}  // namespace camsim

#if defined(__SANITIZE_ADDRESS__)
#define CAMSIM_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// Clang announces AddressSanitizer this way, GCC by the macro above. The test is nested because a
// compiler without __has_feature could not parse it in the same condition.
#define CAMSIM_LEAK_CHECKED 1
#endif
#endif
#if defined(CAMSIM_LEAK_CHECKED)
// libx265 keeps a few blocks of every encoder it opens until the process ends; camsim and
// every test hosting it would otherwise fail LeakSanitizer's exit check for it.
extern "C" const char* __lsan_default_suppressions() {
    // LeakSanitizer looks this hook up by name, hence the C linkage. The pattern covers leaks
    // whose allocation stack passes through that library, while others are still reported.
    return "leak:libx265.so\n";
}
#endif
