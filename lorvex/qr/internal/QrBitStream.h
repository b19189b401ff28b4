#pragma once
// The codewords of a symbol: the data bit stream with its padding, then the Reed–Solomon
// blocks interleaved.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "lorvex/qr/QrCode.h"

namespace qr::internal {

// Writes the data codewords (DataCodewords(version) bytes) of `segments` over `text` to
// `out`. Throws std::invalid_argument when a segment does not hold what its mode can encode
// or the segments do not fit the version.
void WriteDataCodewords(std::string_view text, const std::vector<Segment>& segments, int version,
                        std::span<uint8_t> out);

// Splits the data codewords into the version's blocks, appends each block's
// error-correction codewords and interleaves them into `out` (TotalCodewords(version) bytes).
void InterleaveBlocks(std::span<const uint8_t> data, int version, std::span<uint8_t> out);

// The same for tests, as vectors.
std::vector<uint8_t> MakeDataCodewords(std::string_view text, const std::vector<Segment>& segments,
                                       int version);
std::vector<uint8_t> MakeAllCodewords(std::span<const uint8_t> data, int version);

}  // namespace qr::internal
