#pragma once
// The devices' live video and audio: short test clips (H.264 or H.265, at a size and bit
// rate a device asks for), each encoded once when a stream first needs it, a G.711 tone,
// and their RTP packets (single NAL units and fragmentation units) framed for an
// interleaved RTSP connection. Written from the payload formats alone; the client's code
// is not used.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace camsim {

enum class VideoCodec { kH264, kH265 };

// What a device's clip looks like.
struct ClipProfile {
    VideoCodec codec = VideoCodec::kH264;
    int width = 320;
    int height = 240;
    int bitrate = 300'000;  // bits per second the encoder aims at
    bool operator<(const ClipProfile& other) const;
};

struct MediaClip {
    struct AccessUnit {
        std::vector<std::string> nals;  // without start codes
        bool key = false;
    };
    VideoCodec codec = VideoCodec::kH264;
    int width = 0;
    int height = 0;
    int fps = 0;
    // H.264: SPS, PPS; H.265: VPS, SPS, PPS.
    std::vector<std::string> parameter_sets;
    std::vector<AccessUnit> units;  // a key frame with its parameter sets every second
};

// A test clip: a moving picture of `seconds` seconds at 25 frames/s; nothing (and `error`)
// on failure. Clips above the default bit rate get a moving grain, so the encoder spends
// the rate a real camera would.
std::shared_ptr<const MediaClip> EncodeTestClip(const ClipProfile& profile, int seconds,
                                                std::string& error);

// The clip of a profile for the whole run, encoded on the first call; 2 s long.
std::shared_ptr<const MediaClip> SharedTestClip(const ClipProfile& profile = {});

// NAL units of an Annex B byte stream.
std::vector<std::string_view> SplitAnnexB(std::string_view bytes);

// The session description lines of the clip's video track, after "m=".
std::string SdpVideo(const MediaClip& clip, std::string_view control);

// G.711 audio (mu-law, or A-law): 8000 samples/s, sent in 20 ms packets.
constexpr int kAudioRate = 8000;
constexpr size_t kAudioPacketSamples = 160;
// A 1 s tone, G.711 encoded (loops without a click).
const std::string& TestTone(bool alaw = false);
uint8_t MuLaw(int16_t sample);
uint8_t ALaw(int16_t sample);
// The session description lines of the audio track.
std::string SdpAudio(std::string_view control, bool alaw = false);

// RTP over interleaved RTSP: "$", channel, 16-bit length, then the packet.
class RtpPacketizer {
public:
    static constexpr size_t kMaxPayload = 1400;
    static constexpr uint8_t kVideoPayloadType = 96;
    static constexpr uint8_t kMuLawPayloadType = 0;
    static constexpr uint8_t kALawPayloadType = 8;

    RtpPacketizer(uint32_t ssrc, uint16_t first_sequence, uint8_t channel,
                  uint8_t payload_type = kVideoPayloadType)
        : m_ssrc(ssrc), m_sequence(first_sequence), m_channel(channel), m_type(payload_type) {}

    // Appends the packets of one access unit; the last one carries the marker.
    void Append(VideoCodec codec, const MediaClip::AccessUnit& unit, uint32_t timestamp,
                std::string& out);
    // One packet of audio samples.
    void AppendAudio(std::string_view samples, uint32_t timestamp, std::string& out);

    uint16_t NextSequence() const { return m_sequence; }
    uint8_t Channel() const { return m_channel; }

private:
    void Packet(std::string_view payload_head, std::string_view payload, bool marker,
                uint32_t timestamp, std::string& out);

    uint32_t m_ssrc;
    uint16_t m_sequence;
    uint8_t m_channel;
    uint8_t m_type;
};

}  // namespace camsim
