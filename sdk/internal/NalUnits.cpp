/*
 * Cuts an Annex B buffer into NAL units and tells from their header bytes whether it holds a key
 * picture and the parameter sets. Splitting copies nothing: the units point into the caller's
 * buffer, which must outlive them. Inspection and parameter-set extraction both build on that
 * split and on the type lookup, and only extraction copies bytes out.
 */
#include "sdk/internal/NalUnits.h"

#include <cstring>

#include "sdk/qx_types.h"

namespace qxsdk {

namespace {

// Index of the first byte after the next start code at or after `from`, or `size`; `code`
// receives the index where that start code's 00 00 01 begins.
size_t NextStartCode(const uint8_t* data, size_t size, size_t from, size_t* code) {
    // Looks for the 01 first: memchr is far quicker than a byte loop over slice data.
    for (size_t i = from + 2; i < size;) {
        // Starting two bytes past `from` keeps both look-behind reads inside the buffer and the
        // whole start code at or after `from`.
        const auto* one = static_cast<const uint8_t*>(std::memchr(data + i, 1, size - i));
        if (one == nullptr) break;
        const auto at = static_cast<size_t>(one - data);
        if (data[at - 1] == 0 && data[at - 2] == 0) {
            *code = at - 2;
            return at + 1;
        }
        i = at + 1;
    }
    *code = size;
    return size;
}

bool IsH264ParameterSet(int type) {
    return type == 7 || type == 8;
}
bool IsH265ParameterSet(int type) {
    return type >= 32 && type <= 34;
}

}  // namespace

std::vector<NalUnit> SplitAnnexB(const uint8_t* data, size_t size) {
    std::vector<NalUnit> units;
    if (data == nullptr) return units;
    size_t code = 0;
    size_t begin = NextStartCode(data, size, 0, &code);
    while (begin < size) {
        const size_t next = NextStartCode(data, size, begin, &code);
        // A 4-byte start code is found at its second zero, so its first zero still ends this unit
        // and goes with the trailing ones. In 00 00 00 01 67 42 00 00 01 68, the units are 67 42
        // and 68.
        size_t end = code;
        while (end > begin && data[end - 1] == 0) --end;
        if (end > begin) units.push_back(NalUnit{data + begin, end - begin});
        begin = next;
    }
    return units;
}

int NalType(int32_t codec, const NalUnit& unit) {
    if (unit.size == 0) return -1;
    if (codec == QX_CODEC_H264) return unit.data[0] & 0x1F;
    // For example, 0x40 gives 32, a VPS; in H.264, 0x67 gives 7, an SPS.
    if (codec == QX_CODEC_H265) return (unit.data[0] >> 1) & 0x3F;
    return -1;
}

AccessUnitInfo InspectAccessUnit(int32_t codec, const uint8_t* data, size_t size) {
    return InspectAccessUnit(codec, SplitAnnexB(data, size));
}

AccessUnitInfo InspectAccessUnit(int32_t codec, const std::vector<NalUnit>& units) {
    AccessUnitInfo info;
    bool vps = false, sps = false, pps = false;
    for (const NalUnit& unit : units) {
        ++info.units;
        const int type = NalType(codec, unit);
        if (codec == QX_CODEC_H264) {
            if (type == 5) info.keyPicture = true;
            // 0x88 is the bits 1 0001000: Exp-Golomb 0, then 7. The size test guards the read of
            // the second byte.
            if (type == 1 && unit.size >= 2 && unit.data[1] == 0x88) info.keyPicture = true;
            sps = sps || type == 7;
            pps = pps || type == 8;
        } else if (codec == QX_CODEC_H265) {
            if (type >= 16 && type <= 21) info.keyPicture = true;
            vps = vps || type == 32;
            sps = sps || type == 33;
            pps = pps || type == 34;
        }
    }
    // For another codec the flags stay false, so only the unit count is filled.
    info.parameterSets = sps && pps && (codec != QX_CODEC_H265 || vps);
    return info;
}

std::vector<uint8_t> ExtractParameterSets(int32_t codec, const uint8_t* data, size_t size) {
    std::vector<uint8_t> out;
    for (const NalUnit& unit : SplitAnnexB(data, size)) {
        const int type = NalType(codec, unit);
        const bool keep = codec == QX_CODEC_H264
                              ? IsH264ParameterSet(type)
                              : codec == QX_CODEC_H265 && IsH265ParameterSet(type);
        if (!keep) continue;
        // The start code is written anew, so a set that came behind 00 00 01 also gets the 4-byte
        // form.
        out.insert(out.end(), {0, 0, 0, 1});
        out.insert(out.end(), unit.data, unit.data + unit.size);
    }
    return out;
}

}  // namespace qxsdk
