/*
 * Takes a text to a finished symbol in two stages: planning settles the segments and the version,
 * then building packs them into codewords, adds error correction and lays the result out under a
 * mask. Planned and hand-made segmentations share the second stage. Planning reports failure by an
 * empty result, building by an exception.
 */
#include "lorvex/qr/QrCode.h"

#include <array>
#include <stdexcept>
#include <string>
#include <utility>

#include "lorvex/qr/internal/QrBitStream.h"
#include "lorvex/qr/internal/QrMatrix.h"
#include "lorvex/qr/internal/QrSegmenter.h"
#include "lorvex/qr/internal/QrTables.h"

namespace qr {

std::optional<QrCode> QrCode::Encode(std::string_view text, TextEncoding encoding,
                                     EncodeError* error) {
    std::optional<internal::EncodingPlan> plan = internal::PlanEncoding(text, encoding, error);
    if (!plan) return std::nullopt;
    return FromSegments(text, std::move(plan->segments), plan->version);
}

QrCode QrCode::FromSegments(std::string_view text, std::vector<Segment> segments, int version,
                            int forced_mask) {
    // Must come first: the version sizes both spans below and selects the template.
    if (version < kMinVersion || version > kMaxVersion)
        throw std::invalid_argument("QR version must be 1 to 40, not " + std::to_string(version));
    // Sized for the largest version and left uninitialised; only the leading part is used, 16 data
    // and 26 total codewords at version 1.
    std::array<uint8_t, internal::kMaxDataCodewords> data;
    std::array<uint8_t, internal::kMaxTotalCodewords> all;
    const auto data_count = static_cast<size_t>(internal::DataCodewords(version));
    const auto total_count = static_cast<size_t>(internal::TotalCodewords(version));
    internal::WriteDataCodewords(text, segments, version, std::span(data).first(data_count));
    internal::InterleaveBlocks(std::span(data).first(data_count), version,
                               std::span(all).first(total_count));

    const internal::VersionTemplate& t = internal::GetTemplate(version);
    internal::MaskedSymbol symbol =
        internal::BuildSymbol(t, std::span(all).first(total_count), forced_mask);

    QrCode code;
    code.m_version = version;
    code.m_size = t.size;
    code.m_words = static_cast<size_t>(t.words);
    code.m_mask = symbol.mask;
    code.m_rows = std::move(symbol.rows);
    // These hold offsets into the caller's text, which the symbol does not keep.
    code.m_segments = std::move(segments);
    code.m_penalties = symbol.penalties;
    return code;
}

}  // namespace qr
