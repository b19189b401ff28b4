#pragma once
// Tiny H.264 / H.265 streams made at test time with libavcodec's encoders, cut into frames
// as the stream callback delivers them: a 4-byte start code, then the NAL header, with the
// parameter sets in front of every key frame. The picture is bright on its left half and
// dark on its right half, with a small bar that moves so that frames differ.

#include <cstdint>
#include <string>
#include <vector>

#include "sdk/qx_types.h"

namespace testsupport {

struct VideoFrame {
    std::vector<uint8_t> bytes;
    bool key = false;
    uint64_t timestamp_ms = 0;
};

struct VideoClip {
    int32_t codec = QX_CODEC_H264;
    int width = 0;
    int height = 0;
    double fps = 25;
    std::vector<VideoFrame> frames;

    tagQX_STREAM_INFO Info() const;
};

struct ClipSpec {
    int32_t codec = QX_CODEC_H264;
    int width = 64;
    int height = 48;
    int frames = 12;
    int gop = 4;  // a key frame every `gop` frames
    double fps = 25;
    uint64_t firstTimestamp_ms = 1'000'000;
    // 0: the flat halves. Otherwise a moving texture of this amplitude over them, and the
    // bit rate below, for pictures that cost what a camera's do.
    int detail = 0;
    int64_t bitRate = 0;
};

// Empty frames when the encoder is missing; the error says why.
VideoClip EncodeClip(const ClipSpec& spec, std::string* error = nullptr);

// Luma values of the picture's two halves.
constexpr uint8_t kBrightLuma = 220;
constexpr uint8_t kDarkLuma = 30;

// What a decoded file holds, read back with libavformat and libavcodec.
struct FileReadout {
    bool opened = false;
    std::string codec;  // "h264", "hevc"
    int width = 0;
    int height = 0;
    int packets = 0;
    int keyPackets = 0;
    int decoded = 0;  // pictures the decoder produced from them
    double duration_s = 0;
    std::vector<int64_t> dts;
};
FileReadout ReadVideoFile(const std::string& path);

// Decodes one still picture (JPEG, BMP); width 0 when it does not decode.
struct StillReadout {
    int width = 0;
    int height = 0;
    std::string codec;
};
StillReadout DecodeStill(const std::vector<uint8_t>& bytes);

}  // namespace testsupport
