#include "lorvex/qr/internal/QrMatrix.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <cpuid.h>
#endif

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace qr::internal {

namespace {

// The line operations are always inlined: unoptimised and sanitizer builds (the fuzzers
// among them) otherwise call a function for every word operation of the mask penalty.
#define QR_LINE_OP __attribute__((always_inline)) inline

// One row or column of up to 64 × W modules.
template <size_t W>
struct Line {
    std::array<uint64_t, W> w{};

    QR_LINE_OP static Line Load(const uint64_t* p) {
        Line l;
        for (size_t i = 0; i < W; ++i) l.w[i] = p[i];
        return l;
    }
    QR_LINE_OP friend Line operator&(Line a, const Line& b) {
        for (size_t i = 0; i < W; ++i) a.w[i] &= b.w[i];
        return a;
    }
    QR_LINE_OP friend Line operator|(Line a, const Line& b) {
        for (size_t i = 0; i < W; ++i) a.w[i] |= b.w[i];
        return a;
    }
    QR_LINE_OP friend Line operator^(Line a, const Line& b) {
        for (size_t i = 0; i < W; ++i) a.w[i] ^= b.w[i];
        return a;
    }
    QR_LINE_OP friend Line operator~(Line a) {
        for (size_t i = 0; i < W; ++i) a.w[i] = ~a.w[i];
        return a;
    }
    QR_LINE_OP int Popcount() const {
        int n = 0;
        for (size_t i = 0; i < W; ++i) n += std::popcount(w[i]);
        return n;
    }
    QR_LINE_OP bool Any() const {
        uint64_t any = 0;
        for (size_t i = 0; i < W; ++i) any |= w[i];
        return any != 0;
    }
};

// Bit p of the result is bit p + K of `a`; bits past the end read as light.
template <int K, size_t W>
QR_LINE_OP Line<W> Ahead(const Line<W>& a) {
    static_assert(K > 0 && K < 64);
    Line<W> r;
    for (size_t i = 0; i < W; ++i) {
        r.w[i] = a.w[i] >> K;
        if (i + 1 < W) r.w[i] |= a.w[i + 1] << (64 - K);
    }
    return r;
}

// Bit p of the result is bit p − K of `a`; bits before the start read as light.
template <int K, size_t W>
QR_LINE_OP Line<W> Behind(const Line<W>& a) {
    static_assert(K > 0 && K < 64);
    Line<W> r;
    for (size_t i = 0; i < W; ++i) {
        r.w[i] = a.w[i] << K;
        if (i > 0) r.w[i] |= a.w[i - 1] >> (64 - K);
    }
    return r;
}

template <size_t W>
Line<W> FirstBits(int count) {
    Line<W> l;
    for (size_t i = 0; i < W; ++i) {
        const int in_word = std::clamp(count - 64 * static_cast<int>(i), 0, 64);
        l.w[i] = in_word == 64 ? ~uint64_t{0} : (uint64_t{1} << in_word) - 1;
    }
    return l;
}

// Rule (a): a run of L >= 5 equal modules costs L − 2. `same` has bit p set where modules
// p and p + 1 match; a run of L sets L − 4 bits of `five`, and one of them starts it.
template <size_t W>
int RunPenalty(const Line<W>& same) {
    const Line<W> five = same & Ahead<1>(same) & Ahead<2>(same) & Ahead<3>(same);
    return five.Popcount() + 2 * (five & ~Behind<1>(five)).Popcount();
}

// Rule (c): dark-light-dark-dark-dark-light-dark with a light module (or the edge) on both
// sides, unless the three modules beyond each border both hold a dark one.
template <size_t W>
int FinderPenalty(const Line<W>& d) {
    const Line<W> core = d & ~Ahead<1>(d) & Ahead<2>(d) & Ahead<3>(d) & Ahead<4>(d) & ~Ahead<5>(d) &
                         Ahead<6>(d) & ~Behind<1>(d) & ~Ahead<7>(d);
    if (!core.Any()) return 0;
    const Line<W> dark_left = Behind<2>(d) | Behind<3>(d) | Behind<4>(d);
    const Line<W> dark_right = Ahead<8>(d) | Ahead<9>(d) | Ahead<10>(d);
    return 40 * (core & ~(dark_left & dark_right)).Popcount();
}

// The penalty of a matrix whose rows and columns come from `row_at(i)` and `col_at(i)`;
// bits past the size must be clear.
template <size_t W, typename RowAt, typename ColAt>
int Penalty(int n, const RowAt& row_at, const ColAt& col_at) {
    const Line<W> pairs = FirstBits<W>(n - 1);
    int total = 0;
    int dark = 0;
    Line<W> prev_row;
    Line<W> prev_same;
    for (int y = 0; y < n; ++y) {
        const Line<W> r = row_at(y);
        const Line<W> same = ~(r ^ Ahead<1>(r)) & pairs;
        total += RunPenalty(same) + FinderPenalty(r);
        // Rule (b): 3 for every 2 × 2 block of one colour.
        if (y > 0) total += 3 * (same & prev_same & ~(r ^ prev_row)).Popcount();
        dark += r.Popcount();
        prev_row = r;
        prev_same = same;
    }
    for (int x = 0; x < n; ++x) {
        const Line<W> c = col_at(x);
        total += RunPenalty(~(c ^ Ahead<1>(c)) & pairs) + FinderPenalty(c);
    }
    // Rule (d): 10 for every full 5 % that the light share is away from half.
    const int all = n * n;
    const int light_percent = (all - dark) * 100 / all;
    total += 10 * (std::abs(50 - light_percent) / 5);
    return total;
}

template <size_t W>
int StoredPenalty(const uint64_t* rows, const uint64_t* cols, int n) {
    return Penalty<W>(
        n, [rows](int y) { return Line<W>::Load(rows + static_cast<size_t>(y) * W); },
        [cols](int x) { return Line<W>::Load(cols + static_cast<size_t>(x) * W); });
}

// Mask bits for every row (by y mod 12, over x) and every column (by x mod 6, over y):
// the eight masks repeat with those periods.
struct MaskTable {
    uint64_t rows[8][12][kMaxWords]{};
    uint64_t cols[8][6][kMaxWords]{};
};

constexpr bool Inverts(int mask, int x, int y) {
    switch (mask) {
        case 0:
            return (x + y) % 2 == 0;
        case 1:
            return y % 2 == 0;
        case 2:
            return x % 3 == 0;
        case 3:
            return (x + y) % 3 == 0;
        case 4:
            return (y / 2 + x / 3) % 2 == 0;
        case 5:
            return (x * y) % 2 + (x * y) % 3 == 0;
        case 6:
            return ((x * y) % 2 + (x * y) % 3) % 2 == 0;
        default:
            return ((x + y) % 2 + (x * y) % 3) % 2 == 0;
    }
}

constexpr MaskTable MakeMaskTable() {
    MaskTable t;
    for (int m = 0; m < 8; ++m) {
        for (int phase = 0; phase < 12; ++phase)
            for (int i = 0; i < kMaxSize; ++i)
                if (Inverts(m, i, phase)) t.rows[m][phase][i >> 6] |= uint64_t{1} << (i & 63);
        for (int phase = 0; phase < 6; ++phase)
            for (int i = 0; i < kMaxSize; ++i)
                if (Inverts(m, phase, i)) t.cols[m][phase][i >> 6] |= uint64_t{1} << (i & 63);
    }
    return t;
}

constexpr MaskTable kMasks = MakeMaskTable();

// A square of packed rows with a fixed stride.
class Bits {
public:
    Bits(uint64_t* data, int words) : m_data(data), m_words(static_cast<size_t>(words)) {}
    void Set(int x, int y) { Word(x, y) |= uint64_t{1} << (x & 63); }

private:
    uint64_t& Word(int x, int y) const {
        return m_data[static_cast<size_t>(y) * m_words + static_cast<size_t>(x >> 6)];
    }
    uint64_t* m_data;
    size_t m_words;
};

std::unique_ptr<VersionTemplate> MakeTemplate(int version) {
    const int n = SymbolSize(version);
    const auto cells = static_cast<size_t>(n) * static_cast<size_t>(n);
    std::vector<uint8_t> function(cells, 0);
    std::vector<uint8_t> dark(cells, 0);
    auto at = [n](int x, int y) {
        return static_cast<size_t>(y) * static_cast<size_t>(n) + static_cast<size_t>(x);
    };
    auto put = [&](int x, int y, bool is_dark) {
        if (x < 0 || y < 0 || x >= n || y >= n) return;
        function[at(x, y)] = 1;
        dark[at(x, y)] = is_dark ? 1 : 0;
    };

    // Finder patterns with their light separators.
    const int finder_centres[3][2] = {{3, 3}, {n - 4, 3}, {3, n - 4}};
    for (const auto& c : finder_centres)
        for (int dy = -4; dy <= 4; ++dy)
            for (int dx = -4; dx <= 4; ++dx) {
                const int ring = std::max(std::abs(dx), std::abs(dy));
                put(c[0] + dx, c[1] + dy, ring != 2 && ring != 4);
            }
    // Timing patterns; alignment patterns drawn later agree with them where they meet.
    for (int i = 0; i < n; ++i) {
        if (!function[at(6, i)]) put(6, i, i % 2 == 0);
        if (!function[at(i, 6)]) put(i, 6, i % 2 == 0);
    }
    const auto centres = AlignmentCenters(version);
    const size_t last = centres.size() - 1;
    for (size_t i = 0; i < centres.size(); ++i)
        for (size_t j = 0; j < centres.size(); ++j) {
            if ((i == 0 && j == 0) || (i == 0 && j == last) || (i == last && j == 0)) continue;
            for (int dy = -2; dy <= 2; ++dy)
                for (int dx = -2; dx <= 2; ++dx)
                    put(centres[j] + dx, centres[i] + dy,
                        std::max(std::abs(dx), std::abs(dy)) != 1);
        }
    // Format areas stay light here; each mask writes its own format bits.
    for (int i = 0; i <= 8; ++i) {
        if (i != 6) {
            put(8, i, false);
            put(i, 8, false);
        }
    }
    for (int i = 0; i < 8; ++i) put(n - 1 - i, 8, false);
    for (int i = 0; i < 7; ++i) put(8, n - 1 - i, false);
    put(8, n - 8, true);  // the dark module
    if (version >= 7) {
        const uint32_t bits = VersionBits(version);
        for (int i = 0; i < 18; ++i) {
            const bool bit = ((bits >> i) & 1u) != 0;
            put(n - 11 + i % 3, i / 3, bit);
            put(i / 3, n - 11 + i % 3, bit);
        }
    }

    auto t = std::make_unique<VersionTemplate>();
    t->version = version;
    t->size = n;
    t->words = WordsPerRow(n);
    const size_t line_words = static_cast<size_t>(n) * static_cast<size_t>(t->words);
    t->dark_rows.assign(line_words, 0);
    t->dark_cols.assign(line_words, 0);
    t->data_rows.assign(line_words, 0);
    t->data_cols.assign(line_words, 0);
    Bits dark_rows(t->dark_rows.data(), t->words);
    Bits dark_cols(t->dark_cols.data(), t->words);
    Bits data_rows(t->data_rows.data(), t->words);
    Bits data_cols(t->data_cols.data(), t->words);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            if (!function[at(x, y)]) {
                data_rows.Set(x, y);
                data_cols.Set(y, x);
                ++t->data_modules;
            } else if (dark[at(x, y)]) {
                dark_rows.Set(x, y);
                dark_cols.Set(y, x);
            }
        }
    // The zigzag: column pairs from the right, alternately upwards and downwards, skipping
    // the vertical timing column.
    t->placement.reserve(static_cast<size_t>(t->data_modules));
    bool upward = true;
    for (int right = n - 1; right >= 1; right -= 2) {
        if (right == 6) right = 5;
        for (int k = 0; k < n; ++k) {
            const int y = upward ? n - 1 - k : k;
            for (int x = right; x >= right - 1; --x)
                if (!function[at(x, y)])
                    t->placement.push_back({static_cast<uint8_t>(x), static_cast<uint8_t>(y)});
        }
        upward = !upward;
    }
    return t;
}

// Every format module as (x, y, bit number): two copies of the 15 bits.
struct FormatModule {
    int x;
    int y;
    int bit;
};

std::array<FormatModule, 30> FormatModules(int n) {
    std::array<FormatModule, 30> m{};
    size_t k = 0;
    for (int i = 0; i <= 5; ++i) m[k++] = {8, i, i};
    m[k++] = {8, 7, 6};
    m[k++] = {8, 8, 7};
    m[k++] = {7, 8, 8};
    for (int i = 9; i < 15; ++i) m[k++] = {14 - i, 8, i};
    for (int i = 0; i < 8; ++i) m[k++] = {n - 1 - i, 8, i};
    for (int i = 8; i < 15; ++i) m[k++] = {8, n - 15 + i, i};
    return m;
}

// Fills `rows` and `cols` with the data matrix under `mask`, format bits included.
void ApplyMask(const VersionTemplate& t, const uint64_t* data_rows, const uint64_t* data_cols,
               int mask, uint64_t* rows, uint64_t* cols) {
    const int n = t.size;
    const auto w = static_cast<size_t>(t.words);
    for (int y = 0; y < n; ++y) {
        const uint64_t* pattern = kMasks.rows[mask][y % 12];
        const size_t base = static_cast<size_t>(y) * w;
        for (size_t i = 0; i < w; ++i)
            rows[base + i] = data_rows[base + i] ^ (pattern[i] & t.data_rows[base + i]);
    }
    for (int x = 0; x < n; ++x) {
        const uint64_t* pattern = kMasks.cols[mask][x % 6];
        const size_t base = static_cast<size_t>(x) * w;
        for (size_t i = 0; i < w; ++i)
            cols[base + i] = data_cols[base + i] ^ (pattern[i] & t.data_cols[base + i]);
    }
    const uint32_t format = FormatBits(mask);
    Bits r(rows, t.words);
    Bits c(cols, t.words);
    for (const FormatModule& f : FormatModules(n)) {
        if (((format >> f.bit) & 1u) == 0) continue;
        r.Set(f.x, f.y);
        c.Set(f.y, f.x);
    }
}

// The lines of the data matrix under one mask, made as the penalty reads them: the format
// bits live only in the first and last nine lines, so they come from a small overlay.
template <size_t W>
class MaskedLines {
public:
    MaskedLines(int n, const uint64_t* data, const uint64_t* free,
                const uint64_t (*pattern)[kMaxWords], int period)
        : m_n(n), m_data(data), m_free(free), m_pattern(pattern), m_period(period) {}

    void AddFormat(int line, int bit) {
        m_format[static_cast<size_t>(Slot(line))].w[static_cast<size_t>(bit >> 6)] |= uint64_t{1}
                                                                                      << (bit & 63);
    }

    Line<W> operator()(int i) const {
        const size_t base = static_cast<size_t>(i) * W;
        const uint64_t* pattern = m_pattern[i % m_period];
        Line<W> l;
        for (size_t k = 0; k < W; ++k) l.w[k] = m_data[base + k] ^ (pattern[k] & m_free[base + k]);
        if (i <= 8 || i >= m_n - 8) l = l | m_format[static_cast<size_t>(Slot(i))];
        return l;
    }

private:
    int Slot(int line) const { return line <= 8 ? line : 9 + line - (m_n - 8); }

    int m_n;
    const uint64_t* m_data;
    const uint64_t* m_free;
    const uint64_t (*m_pattern)[kMaxWords];
    int m_period;
    std::array<Line<W>, 17> m_format{};
};

template <size_t W>
int MaskPenalty(const VersionTemplate& t, const uint64_t* data_rows, const uint64_t* data_cols,
                int mask) {
    const int n = t.size;
    MaskedLines<W> rows(n, data_rows, t.data_rows.data(), kMasks.rows[mask], 12);
    MaskedLines<W> cols(n, data_cols, t.data_cols.data(), kMasks.cols[mask], 6);
    const uint32_t format = FormatBits(mask);
    for (const FormatModule& f : FormatModules(n)) {
        if (((format >> f.bit) & 1u) == 0) continue;
        rows.AddFormat(f.y, f.x);
        cols.AddFormat(f.x, f.y);
    }
    return Penalty<W>(n, rows, cols);
}

inline void EvaluateMasksWith(const VersionTemplate& t, const uint64_t* data_rows,
                              const uint64_t* data_cols, std::array<int, 8>& penalties) {
    for (int m = 0; m < 8; ++m) {
        const auto k = static_cast<size_t>(m);
        switch (t.words) {
            case 1:
                penalties[k] = MaskPenalty<1>(t, data_rows, data_cols, m);
                break;
            case 2:
                penalties[k] = MaskPenalty<2>(t, data_rows, data_cols, m);
                break;
            default:
                penalties[k] = MaskPenalty<3>(t, data_rows, data_cols, m);
                break;
        }
    }
}

// x86-64's baseline has no popcount instruction and the rules count bits all the time, so
// processors that have one get a build of the rules that uses it. The build is chosen at the
// first call, not by an ifunc resolver: resolvers run before the sanitizer runtimes start.
// One CPUID leaf says it; the library's full processor survey takes ten, and each costs
// microseconds in a virtual machine, at every start of a program that prints one label.
#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target("popcnt"), flatten)) void EvaluateMasksPopcnt(const VersionTemplate& t,
                                                                    const uint64_t* data_rows,
                                                                    const uint64_t* data_cols,
                                                                    std::array<int, 8>& penalties) {
    EvaluateMasksWith(t, data_rows, data_cols, penalties);
}

__attribute__((flatten)) void EvaluateMasksBaseline(const VersionTemplate& t,
                                                    const uint64_t* data_rows,
                                                    const uint64_t* data_cols,
                                                    std::array<int, 8>& penalties) {
    EvaluateMasksWith(t, data_rows, data_cols, penalties);
}

void EvaluateMasks(const VersionTemplate& t, const uint64_t* data_rows, const uint64_t* data_cols,
                   std::array<int, 8>& penalties) {
    using Evaluate =
        void (*)(const VersionTemplate&, const uint64_t*, const uint64_t*, std::array<int, 8>&);
    static const Evaluate evaluate = [] {
        unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
        const bool popcnt = __get_cpuid(1, &eax, &ebx, &ecx, &edx) && (ecx & bit_POPCNT) != 0;
        return popcnt ? &EvaluateMasksPopcnt : &EvaluateMasksBaseline;
    }();
    evaluate(t, data_rows, data_cols, penalties);
}
#else
void EvaluateMasks(const VersionTemplate& t, const uint64_t* data_rows, const uint64_t* data_cols,
                   std::array<int, 8>& penalties) {
    EvaluateMasksWith(t, data_rows, data_cols, penalties);
}
#endif

int StoredPenaltyFor(int words, const uint64_t* rows, const uint64_t* cols, int n) {
    switch (words) {
        case 1:
            return StoredPenalty<1>(rows, cols, n);
        case 2:
            return StoredPenalty<2>(rows, cols, n);
        default:
            return StoredPenalty<3>(rows, cols, n);
    }
}

}  // namespace

const VersionTemplate& GetTemplate(int version) {
    static std::array<std::once_flag, QrCode::kMaxVersion + 1> once;
    static std::array<std::unique_ptr<VersionTemplate>, QrCode::kMaxVersion + 1> templates;
    if (version < QrCode::kMinVersion || version > QrCode::kMaxVersion)
        throw std::out_of_range("QR version must be 1 to 40");
    const auto v = static_cast<size_t>(version);
    std::call_once(once[v], [v, version] { templates[v] = MakeTemplate(version); });
    return *templates[v];
}

MaskedSymbol BuildSymbol(const VersionTemplate& t, std::span<const uint8_t> codewords,
                         int forced_mask) {
    const int n = t.size;
    const size_t line_words = static_cast<size_t>(n) * static_cast<size_t>(t.words);
    std::array<uint64_t, kMaxSize * kMaxWords> data_rows;
    std::array<uint64_t, kMaxSize * kMaxWords> data_cols;
    std::copy_n(t.dark_rows.begin(), line_words, data_rows.begin());
    std::copy_n(t.dark_cols.begin(), line_words, data_cols.begin());

    // Modules left over after the last codeword stay light.
    Bits rows(data_rows.data(), t.words);
    Bits cols(data_cols.data(), t.words);
    const size_t count = std::min(codewords.size(), t.placement.size() / 8);
    for (size_t c = 0; c < count; ++c) {
        const unsigned byte = codewords[c];
        if (byte == 0) continue;
        const VersionTemplate::Position* p = &t.placement[c * 8];
        for (int bit = 0; bit < 8; ++bit) {
            if (((byte >> (7 - bit)) & 1u) == 0) continue;
            rows.Set(p[bit].x, p[bit].y);
            cols.Set(p[bit].y, p[bit].x);
        }
    }

    MaskedSymbol result;
    if (forced_mask >= 0 && forced_mask < 8) {
        // The choice is made already; the penalties would be the unforced symbol's.
        result.mask = forced_mask;
    } else {
        EvaluateMasks(t, data_rows.data(), data_cols.data(), result.penalties);
        // The first of the lowest.
        result.mask =
            static_cast<int>(std::min_element(result.penalties.begin(), result.penalties.end()) -
                             result.penalties.begin());
    }
    std::array<uint64_t, kMaxSize * kMaxWords> masked_rows;
    std::array<uint64_t, kMaxSize * kMaxWords> masked_cols;
    ApplyMask(t, data_rows.data(), data_cols.data(), result.mask, masked_rows.data(),
              masked_cols.data());
    result.rows.assign(masked_rows.begin(),
                       masked_rows.begin() + static_cast<std::ptrdiff_t>(line_words));
    return result;
}

int MatrixPenalty(std::span<const uint8_t> modules, int size) {
    if (size < 1 || size > kMaxSize ||
        modules.size() != static_cast<size_t>(size) * static_cast<size_t>(size))
        throw std::invalid_argument("MatrixPenalty needs size x size modules, size 1 to 177");
    const int words = WordsPerRow(size);
    std::vector<uint64_t> rows(static_cast<size_t>(size) * static_cast<size_t>(words), 0);
    std::vector<uint64_t> cols(rows.size(), 0);
    Bits r(rows.data(), words);
    Bits c(cols.data(), words);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            if (modules[static_cast<size_t>(y) * static_cast<size_t>(size) +
                        static_cast<size_t>(x)] != 0) {
                r.Set(x, y);
                c.Set(y, x);
            }
    return StoredPenaltyFor(words, rows.data(), cols.data(), size);
}

}  // namespace qr::internal
