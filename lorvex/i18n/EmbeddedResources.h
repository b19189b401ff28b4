#pragma once
// Data files built into the executable: the language files ("LANG": 142 English, 143
// Chinese, 144 Turkish, in that order) and the designed texts of the dialogs and menus
// ("DESIGN" 1). They are read straight from memory.

#include <cstdint>
#include <span>
#include <string_view>

namespace i18n {

struct EmbeddedResource {
    const char* type;
    uint32_t id;
    const char* charset;  // "UTF-8" or "GBK"
    std::string_view data;
};

std::span<const EmbeddedResource> EmbeddedResources();

}  // namespace i18n
