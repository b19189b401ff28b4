/*
 * Turns a list of text segments into data codewords, then into the final codeword sequence with
 * error correction. WriteDataCodewords checks that the segments fit before a BitWriter packs them,
 * and fills the rest of the capacity with padding. InterleaveBlocks takes exactly that output,
 * computes the correction bytes block by block and mixes the blocks column by column. Both steps
 * need the same version, because it sets the count field widths, the capacity and the block
 * layout.
 */
#include "lorvex/qr/internal/QrBitStream.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>

#include "lorvex/qr/internal/QrSegmenter.h"
#include "lorvex/qr/internal/QrTables.h"
#include "lorvex/qr/internal/ReedSolomon.h"

namespace qr::internal {

namespace {

// Appends bits to a byte buffer without a bounds check, so the caller must prove beforehand that
// everything fits.
class BitWriter {
public:
    explicit BitWriter(std::span<uint8_t> out) : m_out(out) {
        // Put only ORs ones and Skip writes nothing, so both rely on the buffer starting as zeros.
        std::fill(m_out.begin(), m_out.end(), uint8_t{0});
    }

    // The low `count` bits of `value`, most significant first.
    void Put(uint32_t value, int count) {
        for (int i = count - 1; i >= 0; --i) {
            // Bit 10 of the stream, for example, goes to byte 1 with mask 0x80 >> 2 = 0x20.
            if ((value >> i) & 1u) m_out[m_bit >> 3] |= static_cast<uint8_t>(0x80u >> (m_bit & 7));
            ++m_bit;
        }
    }
    void Skip(size_t bits) { m_bit += bits; }
    size_t BitCount() const { return m_bit; }

private:
    std::span<uint8_t> m_out;
    size_t m_bit = 0;
};

[[noreturn]] void Invalid(const std::string& what) {
    throw std::invalid_argument("QR segment: " + what);
}

uint32_t ModeIndicator(Mode mode) {
    switch (mode) {
        case Mode::kNumeric:
            return 0b0001;
        case Mode::kAlphanumeric:
            return 0b0010;
        case Mode::kByte:
            return 0b0100;
        case Mode::kKanji:
            return 0b1000;
    }
    return 0;
}

uint32_t Digit(unsigned char c) {
    if (c < '0' || c > '9') Invalid("a numeric segment holds a byte that is not a digit");
    return static_cast<uint32_t>(c - '0');
}

uint32_t Alphanumeric(unsigned char c) {
    const int v = AlphanumericValue(c);
    if (v < 0) Invalid("an alphanumeric segment holds a byte outside its 45 characters");
    return static_cast<uint32_t>(v);
}

// The 13-bit value of a Shift-JIS double-byte character.
uint32_t KanjiValue(unsigned char lead, unsigned char trail) {
    if (!IsKanjiPair(lead, trail)) Invalid("a Kanji segment holds a pair outside the Kanji range");
    const uint32_t code = (uint32_t{lead} << 8) | trail;
    // The two lead-byte blocks close up into one range: 0x9FFC gives 0x1EBC and 0xE040 gives
    // 0x1F00.
    const uint32_t offset = code - (lead <= 0x9F ? 0x8140u : 0xC140u);
    // Trail bytes start at 0x40 and so do both bases, so the low byte is at most 0xBF and 0xC0
    // works as the radix. 0x935F gives offset 0x121F, then 18 * 192 + 31 = 3487. The last pair,
    // 0xEBBF, gives 8191, which just fills 13 bits.
    return (offset >> 8) * 0xC0 + (offset & 0xFF);
}

void WriteSegment(BitWriter& w, std::string_view bytes, Mode mode, int range, size_t chars) {
    const auto at = [&bytes](size_t i) { return static_cast<unsigned char>(bytes[i]); };
    w.Put(ModeIndicator(mode), 4);
    // Put would silently drop high bits of a count too wide for its field; WriteDataCodewords
    // rules that out with CountsFit.
    w.Put(static_cast<uint32_t>(chars), CountFieldBits(mode, range));
    switch (mode) {
        case Mode::kNumeric: {
            size_t i = 0;
            // "12345" becomes 123 in 10 bits and 45 in 7. These widths must match SegmentBits,
            // which the capacity check is based on.
            for (; i + 3 <= bytes.size(); i += 3)
                w.Put(Digit(at(i)) * 100 + Digit(at(i + 1)) * 10 + Digit(at(i + 2)), 10);
            if (bytes.size() - i == 2) w.Put(Digit(at(i)) * 10 + Digit(at(i + 1)), 7);
            if (bytes.size() - i == 1) w.Put(Digit(at(i)), 4);
            break;
        }
        case Mode::kAlphanumeric: {
            size_t i = 0;
            // The largest pair is 44 * 45 + 44 = 2024, which fits in 11 bits.
            for (; i + 2 <= bytes.size(); i += 2)
                w.Put(Alphanumeric(at(i)) * 45 + Alphanumeric(at(i + 1)), 11);
            if (i < bytes.size()) w.Put(Alphanumeric(at(i)), 6);
            break;
        }
        case Mode::kByte:
            for (size_t i = 0; i < bytes.size(); ++i) w.Put(at(i), 8);
            break;
        case Mode::kKanji:
            // Checked before the loop, which would otherwise read one byte past the end for the
            // last pair.
            if (bytes.size() % 2 != 0) Invalid("a Kanji segment has an odd number of bytes");
            for (size_t i = 0; i < bytes.size(); i += 2) w.Put(KanjiValue(at(i), at(i + 1)), 13);
            break;
    }
}

}  // namespace

void WriteDataCodewords(std::string_view text, const std::vector<Segment>& segments, int version,
                        std::span<uint8_t> out) {
    const int range = RangeOfVersion(version);
    const auto capacity = static_cast<size_t>(DataCodewords(version));
    if (out.size() < capacity) throw std::invalid_argument("QR data buffer too small");
    if (!CountsFit(segments, range)) Invalid("a character count does not fit its field");
    const size_t capacity_bits = capacity * 8;
    // This is the check that keeps the unchecked BitWriter inside its buffer.
    if (SegmentationBits(segments, range) > capacity_bits)
        Invalid("the segments need more bits than version " + std::to_string(version) + "-M holds");

    BitWriter w(out.first(capacity));
    for (const Segment& s : segments) {
        // Compares by subtraction because begin + length could overflow. A throw here can leave
        // `out` partly written.
        if (s.begin > text.size() || s.length > text.size() - s.begin)
            Invalid("a segment lies outside the text");
        WriteSegment(w, text.substr(s.begin, s.length), s.mode, range, s.CharCount());
    }
    // Terminator (cut short when the capacity ends first), then zero bits to the byte.
    w.Skip(std::min<size_t>(4, capacity_bits - w.BitCount()));
    // The outer % 8 makes the skip zero when the position is already on a byte boundary; from bit
    // 41 it skips 7 to reach 48.
    w.Skip((8 - w.BitCount() % 8) % 8);
    static constexpr uint8_t kPad[2] = {0xEC, 0x11};
    // k starts at 0 here, so the first pad byte is 0xEC wherever the data ends.
    for (size_t i = w.BitCount() / 8, k = 0; i < capacity; ++i, ++k) out[i] = kPad[k % 2];
}

// `out` must not overlap `data`, which is still being read while `out` is filled.
void InterleaveBlocks(std::span<const uint8_t> data, int version, std::span<uint8_t> out) {
    const BlockLayout& layout = LevelMBlocks(version);
    const int blocks = layout.blocks1 + layout.blocks2;
    const auto ecc = static_cast<size_t>(layout.ecc);
    if (data.size() != static_cast<size_t>(DataCodewords(version)) ||
        out.size() < static_cast<size_t>(TotalCodewords(version)))
        throw std::invalid_argument("QR codeword buffers do not match the version");

    std::array<uint8_t, kMaxTotalCodewords> ecc_codewords;
    std::array<size_t, 81> starts{};  // at most 49 blocks (version 40-M)
    std::array<size_t, 81> lengths{};
    size_t start = 0;
    for (int b = 0; b < blocks; ++b) {
        const auto k = static_cast<size_t>(b);
        // The longer blocks come last. With 2 + 2 blocks and data1 = 38 the lengths are 38, 38,
        // 39, 39 and the starts 0, 38, 76, 115.
        lengths[k] = layout.data1 + (b >= layout.blocks1 ? 1u : 0u);
        starts[k] = start;
        ComputeEcc(data.data() + start, lengths[k], ecc_codewords.data() + k * ecc, layout.ecc);
        start += lengths[k];
    }
    size_t o = 0;
    const size_t longest = layout.data1 + (layout.blocks2 > 0 ? 1u : 0u);
    // Takes codeword i of every block before codeword i + 1 of any; in the last round the shorter
    // blocks have run out and are passed over.
    for (size_t i = 0; i < longest; ++i)
        for (size_t k = 0; k < static_cast<size_t>(blocks); ++k)
            if (i < lengths[k]) out[o++] = data[starts[k] + i];
    // Every block has the same number of correction codewords, so no length test is needed.
    for (size_t i = 0; i < ecc; ++i)
        for (size_t k = 0; k < static_cast<size_t>(blocks); ++k)
            out[o++] = ecc_codewords[k * ecc + i];
}

std::vector<uint8_t> MakeDataCodewords(std::string_view text, const std::vector<Segment>& segments,
                                       int version) {
    std::vector<uint8_t> out(static_cast<size_t>(qr::internal::DataCodewords(version)));
    WriteDataCodewords(text, segments, version, out);
    return out;
}

std::vector<uint8_t> MakeAllCodewords(std::span<const uint8_t> data, int version) {
    std::vector<uint8_t> out(static_cast<size_t>(TotalCodewords(version)));
    InterleaveBlocks(data, version, out);
    return out;
}

}  // namespace qr::internal
