#pragma once
// Base64 (RFC 4648, with padding) for bytes that travel inside text: session descriptions,
// parameter bodies, JSON.

#include <optional>
#include <string>
#include <string_view>

namespace platform {

std::string Base64Encode(std::string_view bytes);
// Nothing for a character outside the alphabet, missing padding or blanks.
std::optional<std::string> Base64Decode(std::string_view text);

}  // namespace platform
