#include "sdk/internal/VideoFrameShaper.h"

#include "sdk/internal/NalUnits.h"
#include "sdk/qx_types.h"

namespace qxsdk {

namespace {

constexpr uint8_t kStartCode[] = {0, 0, 0, 1};

// Slot of a parameter-set type in the shaper's table, or -1.
int SetSlot(int32_t codec, int type) {
    if (codec == QX_CODEC_H264) return type == 7 ? 0 : type == 8 ? 1 : -1;
    // Types 32, 33 and 34 get slots 0, 1 and 2. Rebuild writes the slots in that order, which puts
    // each set after the one it refers to.
    if (codec == QX_CODEC_H265) return type >= 32 && type <= 34 ? type - 32 : -1;
    return -1;
}

bool IsDelimiter(int32_t codec, int type) {
    return codec == QX_CODEC_H264 ? type == 9 : type == 35;
}

void Append(std::vector<uint8_t>& out, const uint8_t* unit, size_t size) {
    out.insert(out.end(), std::begin(kStartCode), std::end(kStartCode));
    out.insert(out.end(), unit, unit + size);
}

}  // namespace

void VideoFrameShaper::RememberSet(int type, const uint8_t* unit, size_t size) {
    const int slot = SetSlot(m_codec, type);
    if (slot < 0) return;
    m_kinds[slot].assign(unit, unit + size);
}

void VideoFrameShaper::Rebuild() {
    m_sets.clear();
    for (const auto& kind : m_kinds)
        if (!kind.empty()) Append(m_sets, kind.data(), kind.size());
}

bool VideoFrameShaper::StartsPicture(int32_t codec, const uint8_t* data, size_t size) {
    for (const NalUnit& unit : SplitAnnexB(data, size)) {
        const int type = NalType(codec, unit);
        // The first bit of the slice header: H.264 first_mb_in_slice is 0 (ue "1"), H.265
        // first_slice_segment_in_pic_flag is set.
        if (codec == QX_CODEC_H264 && type >= 1 && type <= 5)
            return unit.size >= 2 && (unit.data[1] & 0x80) != 0;
        // The H.265 unit header takes two bytes against one in H.264, so the slice header starts
        // one byte later.
        if (codec == QX_CODEC_H265 && type >= 0 && type <= 31)
            return unit.size >= 3 && (unit.data[2] & 0x80) != 0;
    }
    return false;
}

void VideoFrameShaper::AppendSlices(const uint8_t* data, size_t size,
                                    std::vector<uint8_t>& out) const {
    for (const NalUnit& unit : SplitAnnexB(data, size)) {
        const int type = NalType(m_codec, unit);
        if (!IsDelimiter(m_codec, type) && SetSlot(m_codec, type) < 0)
            Append(out, unit.data, unit.size);
    }
}

void VideoFrameShaper::SetOutOfBandSets(const uint8_t* data, size_t size) {
    for (const NalUnit& unit : SplitAnnexB(data, size))
        RememberSet(NalType(m_codec, unit), unit.data, unit.size);
    Rebuild();
}

bool VideoFrameShaper::Shape(const uint8_t* data, size_t size, std::vector<uint8_t>& out,
                             bool* key) {
    out.clear();
    *key = false;
    if (m_codec != QX_CODEC_H264 && m_codec != QX_CODEC_H265) return false;
    const std::vector<NalUnit> units = SplitAnnexB(data, size);
    if (units.empty()) return false;
    const AccessUnitInfo info = InspectAccessUnit(m_codec, units);
    *key = info.keyPicture;

    bool hasSets = false;
    for (const NalUnit& unit : units) {
        const int type = NalType(m_codec, unit);
        if (SetSlot(m_codec, type) >= 0) {
            RememberSet(type, unit.data, unit.size);
            hasSets = true;
        }
    }
    if (hasSets) Rebuild();

    // Players tell a key frame by the header right after the first start code, so a key
    // picture starts with its sets: the newest of each kind, this unit's own included.
    if (info.keyPicture) out = m_sets;
    out.reserve(out.size() + size + 4 * units.size());
    for (const NalUnit& unit : units) {
        const int type = NalType(m_codec, unit);
        if (IsDelimiter(m_codec, type)) continue;
        if (info.keyPicture && SetSlot(m_codec, type) >= 0) continue;
        Append(out, unit.data, unit.size);
    }
    if (out.empty()) {
        *key = false;
        return false;
    }
    return true;
}

}  // namespace qxsdk
