#pragma once
// Reading command replies: "[Success]" markers, key=value fields ended by ";", the video
// encoder list's records ended by "#", and the encoder size and level tables.

#include <string>

#include "lorvex/discovery/DeviceInfo.h"

namespace command {

inline constexpr const char* kSuccessMarker = "[Success]";
inline bool HasSuccess(const std::string& reply) {
    return reply.find(kSuccessMarker) != std::string::npos;
}

// The text between the first occurrence of `key` (a plain, case-sensitive substring
// search; the key includes its "=") and the next `terminator` after it. False, with `out`
// unchanged, when either is missing.
bool GetValue(const std::string& reply, const std::string& key, const std::string& terminator,
              std::string& out);
// As GetValue, read with atoi; `out` is 0 first and stays 0 on failure.
bool GetIntValue(const std::string& reply, const std::string& key, const std::string& terminator,
                 int& out);

// "devvecfg -act list": the main (id 0) and sub (id 1) stream encoder sizes of the first
// two records. False when "[Success]" or either record's "#" is missing.
bool ParseEncoderList(const std::string& reply, discovery::DeviceInfo& device);

// The encoder size table ("vencsize").
std::string ResolutionName(int code);         // "" for an unknown code
int ResolutionCode(const std::string& name);  // 3 ("720P") for an unknown name

// H.264 levels 10 … 50 as indexes 0 … 4; any other value is index 0.
int LevelIndex(int level);
int LevelValue(int index);  // 10 for an index outside 0 … 4

}  // namespace command
