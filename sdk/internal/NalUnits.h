#pragma once
// NAL units of an H.264 / H.265 Annex B access unit, as the stream callback delivers them:
// which units a frame holds, whether it starts a decodable picture, and its parameter sets.
// Every function reads only inside the buffer it is given, whatever the bytes are.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qxsdk {

struct NalUnit {
    const uint8_t* data;  // the NAL header, then the payload (no start code)
    size_t size;          // at least 1
};

// The units between start codes (00 00 01 or 00 00 00 01), trailing zero bytes dropped.
// Bytes before the first start code are skipped; empty units are left out.
std::vector<NalUnit> SplitAnnexB(const uint8_t* data, size_t size);

// Unit type from the header: H.264 the low 5 bits, H.265 bits 1..6. -1 for another codec.
int NalType(int32_t codec, const NalUnit& unit);

struct AccessUnitInfo {
    bool keyPicture = false;     // an IDR / IRAP picture, or an H.264 I slice (see below)
    bool parameterSets = false;  // every set a decoder needs: SPS and PPS (H.265: also VPS)
    size_t units = 0;
};

// H.264 counts a non-IDR slice that starts with macroblock 0 and slice type 7 (the header
// byte 0x88) as a key picture, as cameras that never send IDR pictures do.
AccessUnitInfo InspectAccessUnit(int32_t codec, const uint8_t* data, size_t size);
// The same for units split already.
AccessUnitInfo InspectAccessUnit(int32_t codec, const std::vector<NalUnit>& units);

// The parameter-set units of the access unit in their order, each behind a 4-byte start
// code; empty when there are none.
std::vector<uint8_t> ExtractParameterSets(int32_t codec, const uint8_t* data, size_t size);

}  // namespace qxsdk
