#pragma once
// The bodies of the recorder calls (sdk/README.md): configuration blocks travel as
// "nvr.*" parameter lines with the bytes in base64, playback control as "vod.*" lines, and
// a media text becomes one %-encoded path segment of the stream's URL.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "sdk/internal/ParameterText.h"

namespace qxnet {

std::string EncodeBlockRead(uint32_t block, std::span<const uint8_t> input, uint32_t size);
std::string EncodeBlockWrite(uint32_t block, std::span<const uint8_t> data);
// The bytes of a read's reply; nothing when it is not the reply for `block` or its data
// does not decode or disagrees with its stated length.
std::optional<std::string> DecodeBlockReply(uint32_t block, const ParameterList& reply);

// Every byte but letters, digits and "-._~" as %XX (a URL's user, password or segment).
std::string PercentEncode(std::string_view text);

// The path segment of a media text: printable ASCII without blanks, 1 .. 255 characters,
// everything but letters, digits and "-._~" %-encoded; nothing for another text.
std::optional<std::string> MediaSegment(std::string_view media);

std::string EncodeVodSpeed(int32_t code, bool back);
std::string EncodeVodPause(bool pause);
std::string EncodeVodPosition(double seconds);
std::optional<double> DecodeVodPosition(const ParameterList& reply);

}  // namespace qxnet
