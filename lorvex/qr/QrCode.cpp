#include "lorvex/qr/QrCode.h"

#include <array>
#include <cstdio>
#include <stdexcept>

#include "lorvex/qr/internal/QrBitStream.h"
#include "lorvex/qr/internal/QrMatrix.h"
#include "lorvex/qr/internal/QrSegmenter.h"
#include "lorvex/qr/internal/QrTables.h"

namespace qr {

namespace {

// The most any text can need at level M is 5596 digits; longer texts are refused before
// any segmentation work.
constexpr size_t kMaxTextBytes = 5596;

std::optional<QrCode> Fail(EncodeError* error, EncodeErrorCode code, std::string message) {
    if (error != nullptr) *error = EncodeError{code, std::move(message)};
    return std::nullopt;
}

std::string TooLongMessage(size_t bytes, size_t bits) {
    const int max_bits = internal::DataCodewords(QrCode::kMaxVersion) * 8;
    char buffer[256];
    if (bits == 0)
        std::snprintf(buffer, sizeof buffer,
                      "the text is too long for a QR code: %zu bytes, and the largest symbol "
                      "(version 40, level M) holds at most 5596 digits or 2331 bytes of text",
                      bytes);
    else
        std::snprintf(buffer, sizeof buffer,
                      "the text is too long for a QR code: it needs %zu data bits, and the largest "
                      "symbol (version 40, level M) holds %d (2331 bytes of text)",
                      bits, max_bits);
    return buffer;
}

}  // namespace

std::optional<QrCode> QrCode::Encode(std::string_view text, TextEncoding encoding, EncodeError* error) {
    if (text.empty()) return Fail(error, EncodeErrorCode::kEmptyText, "the text is empty");
    if (text.size() > kMaxTextBytes) return Fail(error, EncodeErrorCode::kTooLong, TooLongMessage(text.size(), 0));
    size_t bits = 0;
    for (int range = 0; range < internal::kVersionRanges; ++range) {
        std::vector<Segment> segments = internal::SegmentText(text, encoding, range);
        bits = internal::SegmentationBits(segments, range);
        if (!internal::CountsFit(segments, range)) continue;
        const size_t bytes = (bits + 7) / 8;
        for (int v = internal::RangeFirstVersion(range); v <= internal::RangeLastVersion(range); ++v)
            if (static_cast<size_t>(internal::DataCodewords(v)) >= bytes)
                return FromSegments(text, std::move(segments), v);
    }
    return Fail(error, EncodeErrorCode::kTooLong, TooLongMessage(text.size(), bits));
}

QrCode QrCode::FromSegments(std::string_view text, std::vector<Segment> segments, int version, int forced_mask) {
    if (version < kMinVersion || version > kMaxVersion)
        throw std::invalid_argument("QR version must be 1 to 40, not " + std::to_string(version));
    std::array<uint8_t, internal::kMaxDataCodewords> data;
    std::array<uint8_t, internal::kMaxTotalCodewords> all;
    const auto data_count = static_cast<size_t>(internal::DataCodewords(version));
    const auto total_count = static_cast<size_t>(internal::TotalCodewords(version));
    internal::WriteDataCodewords(text, segments, version, std::span(data).first(data_count));
    internal::InterleaveBlocks(std::span(data).first(data_count), version, std::span(all).first(total_count));

    const internal::VersionTemplate& t = internal::GetTemplate(version);
    internal::MaskedSymbol symbol = internal::BuildSymbol(t, std::span(all).first(total_count), forced_mask);

    QrCode code;
    code.m_version = version;
    code.m_size = t.size;
    code.m_words = static_cast<size_t>(t.words);
    code.m_mask = symbol.mask;
    code.m_rows = std::move(symbol.rows);
    code.m_segments = std::move(segments);
    code.m_penalties = symbol.penalties;
    return code;
}

}  // namespace qr
