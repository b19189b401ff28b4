#pragma once
// The module matrix: function patterns per version, codeword placement, masks and the
// penalty that chooses among them. Rows are bit-packed (bit x of row y is module (x, y),
// dark = 1) so the penalty rules run on whole words.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "lorvex/qr/internal/QrTables.h"

namespace qr::internal {

// The fixed part of a version's symbol, built once per version and shared.
struct VersionTemplate {
    int version = 0;
    int size = 0;
    int words = 0;                    // 64-bit words per row
    std::vector<uint64_t> dark_rows;  // dark function modules (format area left light)
    std::vector<uint64_t> dark_cols;  // the same, transposed: bit y of column x
    std::vector<uint64_t> data_rows;  // modules that carry codewords and take the mask
    std::vector<uint64_t> data_cols;
    int data_modules = 0;
    // The data modules in the order the codeword bits fill them.
    struct Position {
        uint8_t x;
        uint8_t y;
    };
    std::vector<Position> placement;
};

const VersionTemplate& GetTemplate(int version);

// The chosen symbol: rows of the final matrix and every mask's penalty.
struct MaskedSymbol {
    std::vector<uint64_t> rows;
    int mask = 0;
    std::array<int, 8> penalties{};
};

// Places the codewords (all of them, interleaved) into the template and applies the mask
// with the lowest penalty, or `forced_mask` when it is 0 … 7 (then no mask is evaluated and
// the penalties stay 0).
MaskedSymbol BuildSymbol(const VersionTemplate& t, std::span<const uint8_t> codewords,
                         int forced_mask);

// The penalty of a finished matrix of `size` × `size` modules, one byte per module
// (non-zero = dark), row by row. For tests; the encoder works on packed rows.
int MatrixPenalty(std::span<const uint8_t> modules, int size);

}  // namespace qr::internal
