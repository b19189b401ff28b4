#pragma once
// Conversions between the encodings that data files and the system use. Inside the
// programs every text is UTF-8.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// Simplified-Chinese GBK (code page 936) to UTF-8. A byte sequence that is not GBK becomes
// U+FFFD, so a damaged file still loads.
std::string GbkToUtf8(std::string_view gbk);
// UTF-8 to GBK; characters GBK lacks, and malformed UTF-8, become "?".
std::string Utf8ToGbk(std::string_view utf8);

// The system's "ANSI code page" is UTF-8 on this platform, so these are identities here and
// real conversions where the system has another code page.
std::string AnsiToUtf8(std::string_view ansi);
std::string Utf8ToAnsi(std::string_view utf8);

// The length of the valid UTF-8 sequence at the start of `text`, 0 when it is not one
// (overlong forms, surrogates and values above U+10FFFF included); `cp` gets its value.
size_t DecodeUtf8(std::string_view text, uint32_t& cp);

}  // namespace platform
