#pragma once
// Turns the video access units a stream client receives into the frames the stream callback
// hands out: every NAL unit behind a 4-byte start code, access unit delimiters dropped, and
// every key picture led by the parameter sets a decoder needs, so that a record or a
// pre-record that starts there decodes. Sets the stream lacks in-band come from the ones it
// announced out of band (the session description).

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qxsdk {

class VideoFrameShaper {
public:
    explicit VideoFrameShaper(int32_t codec) : m_codec(codec) {}

    // Parameter sets announced out of band, as Annex B units; other units are ignored.
    void SetOutOfBandSets(const uint8_t* data, size_t size);

    // Builds the frame for one access unit into `out`. False (and `out` empty) when the
    // unit holds no NAL unit, or when `codec` is neither H.264 nor H.265.
    bool Shape(const uint8_t* data, size_t size, std::vector<uint8_t>& out, bool* key);

    // Whether the first picture unit of the frame is the picture's first slice, so the
    // frame is whole from its start (a client that joins a stream mid-picture reads a
    // frame without it).
    static bool StartsPicture(int32_t codec, const uint8_t* data, size_t size);

    // Appends the units of a frame that carries more slices of the picture `out` holds,
    // leaving out parameter sets and delimiters.
    void AppendSlices(const uint8_t* data, size_t size, std::vector<uint8_t>& out) const;

    // The sets put in front of the next key picture that lacks its own.
    const std::vector<uint8_t>& ParameterSets() const { return m_sets; }

private:
    void RememberSet(int type, const uint8_t* unit, size_t size);
    void Rebuild();

    int32_t m_codec;
    // The latest unit of each parameter-set kind (H.264: SPS, PPS; H.265: VPS, SPS, PPS).
    std::vector<uint8_t> m_kinds[3];
    std::vector<uint8_t> m_sets;
};

}  // namespace qxsdk
