#pragma once
// A QR code symbol (ISO/IEC 18004, Model 2) at error-correction level M: the smallest
// version 1 … 40 that holds the text, and the mask with the lowest penalty (the lowest
// number among equals). Instances are immutable; encoding is safe from any thread.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qr {

// How the encoder reads the bytes of a text. Kanji mode exists only for Shift-JIS; in
// UTF-8 text a multi-byte character goes into the 8-bit mode, byte for byte.
enum class TextEncoding : uint8_t { kUtf8, kShiftJis };

enum class Mode : uint8_t { kNumeric, kAlphanumeric, kByte, kKanji };

// One data segment: a run of the text's bytes in one mode.
struct Segment {
    Mode mode = Mode::kByte;
    size_t begin = 0;   // byte offset in the text
    size_t length = 0;  // bytes (two per Kanji character)

    size_t CharCount() const { return mode == Mode::kKanji ? length / 2 : length; }
    friend bool operator==(const Segment&, const Segment&) = default;
};

enum class EncodeErrorCode : uint8_t { kEmptyText, kTooLong };

struct EncodeError {
    EncodeErrorCode code = EncodeErrorCode::kEmptyText;
    std::string message;  // for the user, e.g. how far over the capacity the text is
};

class QrCode {
public:
    static constexpr int kMinVersion = 1;
    static constexpr int kMaxVersion = 40;
    static constexpr int kMaskCount = 8;
    // The longest text any symbol holds: 5596 digits at version 40-M. Longer input can be
    // refused before it is read to the end.
    static constexpr size_t kMaxTextBytes = 5596;

    // Encodes `text`; nullopt when it cannot be encoded (empty, or more than version 40-M
    // holds), with the reason in `*error` when given.
    static std::optional<QrCode> Encode(std::string_view text,
                                        TextEncoding encoding = TextEncoding::kUtf8,
                                        EncodeError* error = nullptr);

    int Version() const { return m_version; }
    // Modules per side: 17 + 4 × version.
    int Size() const { return m_size; }
    int Mask() const { return m_mask; }
    // Column x, row y from the top left; modules outside the symbol are light.
    bool IsDark(int x, int y) const {
        if (x < 0 || y < 0 || x >= m_size || y >= m_size) return false;
        const size_t word = static_cast<size_t>(y) * m_words + static_cast<size_t>(x >> 6);
        return ((m_rows[word] >> (x & 63)) & 1u) != 0;
    }
    // Row y as packed bits: bit x of word x / 64 is module (x, y); bits past Size() are clear.
    std::span<const uint64_t> Row(int y) const {
        return std::span<const uint64_t>(m_rows).subspan(static_cast<size_t>(y) * m_words, m_words);
    }
    const std::vector<Segment>& Segments() const { return m_segments; }
    // The penalty of each mask as evaluated; Mask() is the first of the lowest. A symbol
    // built with a forced mask evaluates none: all 0.
    const std::array<int, kMaskCount>& Penalties() const { return m_penalties; }

    // Builds a symbol from a segmentation at a given version; `forced_mask` 0 … 7 skips
    // the choice. Throws std::invalid_argument when the segments do not hold what their
    // modes can encode or do not fit the version. For tests and tools; Encode() is the
    // normal way in.
    static QrCode FromSegments(std::string_view text, std::vector<Segment> segments, int version,
                               int forced_mask = -1);

private:
    QrCode() = default;

    int m_version = 0;
    int m_size = 0;
    int m_mask = 0;
    size_t m_words = 0;
    std::vector<uint64_t> m_rows;  // bit x of word (y × m_words + x / 64) is module (x, y)
    std::vector<Segment> m_segments;
    std::array<int, kMaskCount> m_penalties{};
};

}  // namespace qr
