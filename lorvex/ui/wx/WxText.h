#pragma once
// Texts are UTF-8 everywhere in the program; wx strings convert at this boundary only.
// (A plain const char* with non-ASCII bytes would go through the C locale and vanish.)

#include <wx/string.h>

#include <string>
#include <string_view>

namespace ui::wx {

inline wxString ToWx(std::string_view utf8) {
    return wxString::FromUTF8(utf8.data(), utf8.size());
}

inline std::string FromWx(const wxString& text) {
    const wxScopedCharBuffer buffer = text.utf8_str();
    return std::string(buffer.data(), buffer.length());
}

}  // namespace ui::wx
