// INI texts (settings files, the profile, the key store, language files): parsing, lookups
// and edits must never crash, and an edit must read back while everything else stays.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/platform/IniDocument.h"
#include "common/platform/TextEncoding.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

void Exercise(std::string_view text) {
    using platform::IniDocument;
    const auto doc = IniDocument::Parse(text);
    const auto sections = doc.Sections();
    for (const auto& section : sections) {
        for (const auto& key : doc.Keys(section)) (void)doc.Get(section, key);
        (void)platform::ParseProfileUInt(doc.Get(section, "m_nRefreshInterval").value_or(""));
    }

    // Serializing is stable: a second round changes nothing.
    const std::string once = doc.Serialize();
    Check(IniDocument::Parse(once).Serialize() == once);

    // An edit reads back and leaves every other value as it was.
    auto edited = doc;
    const std::string section = sections.empty() ? "Varnisk" : sections.front();
    if (!IniDocument::IsValidSectionName(section)) return;
    Check(edited.Set(section, "fuzz_key", " value ; with \"quotes\" "));
    const auto reread = IniDocument::Parse(edited.Serialize());
    Check(reread.Get(section, "fuzz_key") ==
          std::optional<std::string>(" value ; with \"quotes\" "));
    for (const auto& s : sections)
        for (const auto& key : doc.Keys(s))
            if (!platform::EqualsNoCase(key, "fuzz_key") || !platform::EqualsNoCase(s, section))
                Check(reread.Get(s, key) == doc.Get(s, key));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    Exercise(text);
    // The Chinese language file is GBK and goes through the converter first.
    Exercise(platform::GbkToUtf8(text));
    return 0;
}
