// Video frames come from the camera as they are: the first byte picks the codec, the rest
// is one access unit as the stream callback delivers it.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "sdk/internal/NalUnits.h"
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
    return 0;
}
