#pragma once
// Reed–Solomon error-correction codewords over GF(256) with the field polynomial 0x11D and
// the generator polynomial (x − α^0)(x − α^1)…(x − α^(n−1)).

#include <cstddef>
#include <cstdint>

namespace qr::internal {

// Writes the `ecc_count` (1 … 30) error-correction codewords of `data` to `ecc`.
void ComputeEcc(const uint8_t* data, size_t data_count, uint8_t* ecc, int ecc_count);

// Product in GF(256); exposed for tests.
uint8_t GfMultiply(uint8_t a, uint8_t b);

}  // namespace qr::internal
