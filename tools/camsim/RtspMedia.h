#pragma once
// The devices' live video: a short test clip, encoded once when a stream is first asked for,
// and its RTP packets (single NAL units and FU-A fragments) framed for an interleaved RTSP
// connection. Written from the payload format alone; the client's code is not used.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace camsim {

struct MediaClip {
    struct AccessUnit {
        std::vector<std::string> nals;  // without start codes
        bool key = false;
    };
    int width = 0;
    int height = 0;
    int fps = 0;
    std::vector<std::string> parameter_sets;  // SPS, PPS
    std::vector<AccessUnit> units;            // a key frame with its parameter sets every second
};

// H.264 test clip: a moving picture of `seconds` seconds; nothing (and `error`) on failure.
std::shared_ptr<const MediaClip> EncodeTestClip(int width, int height, int fps, int seconds,
                                                std::string& error);

// The clip of the whole run, encoded on the first call.
std::shared_ptr<const MediaClip> SharedTestClip();

// NAL units of an Annex B byte stream.
std::vector<std::string_view> SplitAnnexB(std::string_view bytes);

// The session description lines of the clip's video track, after "m=".
std::string SdpVideo(const MediaClip& clip, std::string_view control);

// RTP over interleaved RTSP: "$", channel, 16-bit length, then the packet.
class RtpPacketizer {
public:
    static constexpr size_t kMaxPayload = 1400;

    RtpPacketizer(uint32_t ssrc, uint16_t first_sequence, uint8_t channel)
        : m_ssrc(ssrc), m_sequence(first_sequence), m_channel(channel) {}

    // Appends the packets of one access unit; the last one carries the marker.
    void Append(const MediaClip::AccessUnit& unit, uint32_t timestamp, std::string& out);

    uint16_t NextSequence() const { return m_sequence; }

private:
    void Packet(std::string_view payload_head, std::string_view payload, bool marker,
                uint32_t timestamp, std::string& out);

    uint32_t m_ssrc;
    uint16_t m_sequence;
    uint8_t m_channel;
};

}  // namespace camsim
