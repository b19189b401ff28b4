/*
 * Builds and reads the text bodies of recorder calls, and turns free text into characters that fit
 * a URL. Encoders return complete lines, each ended with CRLF. Decoders work on lines already
 * parsed into a ParameterList and return nothing unless the whole value is valid, so a caller
 * never gets a partial result.
 */
#include "sdk/internal/RecorderText.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "common/platform/Base64.h"

namespace qxnet {

namespace {

std::string BlockLine(uint32_t block) {
    // The longest line takes 23 characters and the NUL, so 32 bytes hold any block number.
    char text[32];
    std::snprintf(text, sizeof(text), "nvr.block: 0x%08X\r\n", block);
    return text;
}

std::string_view Bytes(std::span<const uint8_t> data) {
    return {reinterpret_cast<const char*>(data.data()), data.size()};
}

}  // namespace

std::string EncodeBlockRead(uint32_t block, std::span<const uint8_t> input, uint32_t size) {
    std::string body = BlockLine(block);
    // Without input the line is left out altogether, not sent with an empty value.
    if (!input.empty()) body += "nvr.input: " + platform::Base64Encode(Bytes(input)) + "\r\n";
    body += "nvr.size: " + std::to_string(size) + "\r\n";
    return body;
}

std::string EncodeBlockWrite(uint32_t block, std::span<const uint8_t> data) {
    return BlockLine(block) + "nvr.data: " + platform::Base64Encode(Bytes(data)) + "\r\n";
}

std::optional<std::string> DecodeBlockReply(uint32_t block, const ParameterList& reply) {
    const auto number = reply.Find("nvr.block");
    const auto length = reply.Find("nvr.length");
    if (!number || !length) return std::nullopt;
    char* end = nullptr;
    const std::string number_text(*number);
    // Base 0 accepts hex and decimal alike: "0x0000001F" and "31" both match block 31. Text after
    // the number leaves `end` short of the NUL and refuses the reply.
    const unsigned long value = std::strtoul(number_text.c_str(), &end, 0);
    if (number_text.empty() || *end != '\0' || value != block) return std::nullopt;
    const auto bytes = ParseInteger(*length, 0, INT32_MAX);
    // A missing data line is not refused by itself: it is decoded as empty text and then held
    // against the stated length.
    auto data = platform::Base64Decode(reply.Find("nvr.data").value_or(""));
    if (!bytes || !data || data->size() != static_cast<size_t>(*bytes)) return std::nullopt;
    return data;
}

std::string PercentEncode(std::string_view text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        // Unsigned, because a negative char would index outside kHex after the shift. The byte
        // 0x2F ('/') becomes %2F.
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~';
        if (plain) {
            out += c;
        } else {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0F];
        }
    }
    return out;
}

std::optional<std::string> MediaSegment(std::string_view media) {
    // The limit counts characters before encoding; the segment can grow to three times that, 765.
    if (media.empty() || media.size() > 255) return std::nullopt;
    for (const char c : media) {
        const auto byte = static_cast<unsigned char>(c);
        // Refuses blanks, control characters, DEL and every byte of non-ASCII text.
        if (byte <= ' ' || byte >= 0x7F) return std::nullopt;
    }
    return PercentEncode(media);
}

// The direction travels in the line's name, while `code` is sent unchanged.
std::string EncodeVodSpeed(int32_t code, bool back) {
    return std::string(back ? "vod.back-speed: " : "vod.speed: ") + std::to_string(code) + "\r\n";
}

std::string EncodeVodPause(bool pause) {
    return std::string("vod.pause: ") + (pause ? "1" : "0") + "\r\n";
}

// Numbers with a decimal point whatever the host's locale says.
std::string EncodeVodPosition(double seconds) {
    char text[64];
    // to_chars writes no NUL, so the string is cut at result.ptr. 12.5 becomes "12.500".
    const auto result =
        std::to_chars(text, text + sizeof(text), seconds, std::chars_format::fixed, 3);
    return "vod.position: " + std::string(text, result.ptr) + "\r\n";
}

std::optional<double> DecodeVodPosition(const ParameterList& reply) {
    const auto value = reply.Find("vod.position");
    if (!value) return std::nullopt;
    double seconds = 0;
    const auto [end, error] =
        std::from_chars(value->data(), value->data() + value->size(), seconds);
    // from_chars stops quietly at the first foreign character, so "12.5s" is caught only by
    // comparing `end`. It also accepts "inf" and "nan", which isfinite refuses.
    if (error != std::errc() || end != value->data() + value->size() || !std::isfinite(seconds))
        return std::nullopt;
    return seconds;
}

}  // namespace qxnet
