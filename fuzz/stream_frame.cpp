// Video frames come from the camera as they are: the first byte picks the codec, the rest
// is one access unit as the stream callback delivers it.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "sdk/internal/NalUnits.h"
#include "sdk/internal/VideoFrameShaper.h"
#include "sdk/qx_types.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const int32_t codec = (data[0] & 1) == 0 ? QX_CODEC_H264 : QX_CODEC_H265;
    const uint8_t* frame = data + 1;
    const size_t length = size - 1;

    size_t total = 0;
    for (const qxsdk::NalUnit& unit : qxsdk::SplitAnnexB(frame, length)) {
        // Every unit lies inside the frame, after the one before it.
        if (unit.size == 0 || unit.data < frame || unit.data + unit.size > frame + length)
            std::abort();
        total += unit.size;
        if (qxsdk::NalType(codec, unit) < 0) std::abort();
    }
    if (total > length) std::abort();
    const qxsdk::AccessUnitInfo info = qxsdk::InspectAccessUnit(codec, frame, length);
    const auto sets = qxsdk::ExtractParameterSets(codec, frame, length);
    if (sets.size() > total + 4 * info.units) std::abort();

    // The same bytes as announced sets, then as a frame read from the stream, then as more
    // slices of it: every frame handed out starts with a full start code.
    qxsdk::VideoFrameShaper shaper(codec);
    shaper.SetOutOfBandSets(frame, length);
    std::vector<uint8_t> out;
    bool key = false;
    if (shaper.Shape(frame, length, out, &key) &&
        (out.size() < 5 || out[0] != 0 || out[1] != 0 || out[2] != 0 || out[3] != 1))
        std::abort();
    if (!out.empty() && key != info.keyPicture) std::abort();
    const size_t before = out.size();
    shaper.AppendSlices(frame, length, out);
    if (out.size() < before || out.size() > before + total + 4 * info.units) std::abort();
    (void)qxsdk::VideoFrameShaper::StartsPicture(codec, frame, length);
    return 0;
}
