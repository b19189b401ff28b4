#include "lorvex/qr/internal/ReedSolomon.h"

#include <array>
#include <cstring>
#include <stdexcept>

#include "lorvex/qr/internal/QrTables.h"

namespace qr::internal {

namespace {

struct GaloisField {
    std::array<uint8_t, 512> exp{};  // doubled, so exp[log a + log b] needs no reduction
    std::array<int, 256> log{};
};

constexpr GaloisField MakeField() {
    GaloisField f;
    int x = 1;
    for (int i = 0; i < 255; ++i) {
        f.exp[static_cast<size_t>(i)] = static_cast<uint8_t>(x);
        f.log[static_cast<size_t>(x)] = i;
        x <<= 1;
        if (x & 0x100) x ^= 0x11D;
    }
    for (size_t i = 255; i < f.exp.size(); ++i) f.exp[i] = f.exp[i - 255];
    return f;
}

constexpr GaloisField kField = MakeField();

constexpr uint8_t Multiply(uint8_t a, uint8_t b) {
    if (a == 0 || b == 0) return 0;
    return kField.exp[static_cast<size_t>(kField.log[a] + kField.log[b])];
}

// Generator coefficients below the leading 1, highest power first, stored as logarithms
// (every coefficient of these generators is non-zero).
struct Generators {
    std::array<std::array<int, kMaxEccPerBlock>, kMaxEccPerBlock + 1> log{};
};

constexpr Generators MakeGenerators() {
    Generators g;
    for (int degree = 1; degree <= kMaxEccPerBlock; ++degree) {
        std::array<uint8_t, kMaxEccPerBlock + 1> c{};  // c[0] is the leading coefficient
        c[0] = 1;
        for (int i = 0; i < degree; ++i) {
            const uint8_t root = kField.exp[static_cast<size_t>(i)];
            // Multiply by (x + α^i): the terms move one power up and gain α^i × the old term.
            for (int j = i + 1; j >= 1; --j)
                c[static_cast<size_t>(j)] ^= Multiply(c[static_cast<size_t>(j - 1)], root);
        }
        for (int j = 0; j < degree; ++j) {
            if (c[static_cast<size_t>(j + 1)] == 0) throw std::logic_error("zero coefficient");
            g.log[static_cast<size_t>(degree)][static_cast<size_t>(j)] =
                kField.log[c[static_cast<size_t>(j + 1)]];
        }
    }
    return g;
}

constexpr Generators kGenerators = MakeGenerators();

}  // namespace

uint8_t GfMultiply(uint8_t a, uint8_t b) {
    return Multiply(a, b);
}

void ComputeEcc(const uint8_t* data, size_t data_count, uint8_t* ecc, int ecc_count) {
    if (ecc_count < 1 || ecc_count > kMaxEccPerBlock)
        throw std::out_of_range("Reed-Solomon block needs 1 ... 30 error-correction codewords");
    const auto& gen = kGenerators.log[static_cast<size_t>(ecc_count)];
    const auto n = static_cast<size_t>(ecc_count);
    // One pass per codeword shifts the remainder and adds the scaled generator together;
    // the slot past the end stays zero, so the last term needs no special case.
    std::array<uint8_t, kMaxEccPerBlock + 1> rem{};
    for (size_t i = 0; i < data_count; ++i) {
        const uint8_t factor = data[i] ^ rem[0];
        if (factor == 0) {
            std::memmove(rem.data(), rem.data() + 1, n);
            continue;
        }
        const int log_factor = kField.log[factor];
        for (size_t j = 0; j < n; ++j)
            rem[j] = rem[j + 1] ^ kField.exp[static_cast<size_t>(gen[j] + log_factor)];
    }
    for (size_t j = 0; j < n; ++j) ecc[j] = rem[j];
}

}  // namespace qr::internal
