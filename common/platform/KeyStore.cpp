#include "common/platform/KeyStore.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>

#include "common/platform/IniDocument.h"
#include "common/platform/Paths.h"

namespace platform {

namespace {

constexpr std::string_view kDwordPrefix = "dword:";
constexpr std::string_view kStringPrefix = "sz:";

// The document, or nullopt when the file exists but cannot be read: then nothing may be
// written, or the rewrite would lose every other key.
std::optional<IniDocument> Load(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        std::error_code ec;
        if (std::filesystem::exists(file, ec) || ec) return std::nullopt;
        return IniDocument{};
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return IniDocument::Parse(text);
}

bool Store(const std::filesystem::path& file, const IniDocument& doc) {
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    return AtomicWriteFile(file, doc.Serialize());
}

bool ValidName(std::string_view name) {
    return IniDocument::IsValidKeyName(name);
}

}  // namespace

KeyStore::KeyStore(std::filesystem::path file) : m_file(std::move(file)) {}

std::filesystem::path KeyStore::DefaultFile() {
    return UserConfigDir() / "registry.ini";
}

std::string KeyStore::SectionName(KeyRoot root, std::string_view path) {
    std::string name = root == KeyRoot::kLocalMachine ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER";
    // Empty path parts (leading, trailing or doubled backslashes) name no key.
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('\\', start);
        if (end == std::string_view::npos) end = path.size();
        if (end > start) {
            name += '\\';
            name += path.substr(start, end - start);
        }
        start = end + 1;
    }
    return name;
}

int KeyStore::OpenKey(KeyRoot root, std::string_view path) const {
    const auto section = SectionName(root, path);
    if (!IniDocument::IsValidSectionName(section)) return kKeyInvalidParameter;
    const auto doc = Load(m_file);
    if (!doc) return kKeyAccessDenied;
    return doc->HasSection(section) ? kKeyOk : kKeyNotFound;
}

int KeyStore::CreateKey(KeyRoot root, std::string_view path) {
    const auto section = SectionName(root, path);
    if (!IniDocument::IsValidSectionName(section)) return kKeyInvalidParameter;
    auto doc = Load(m_file);
    if (!doc) return kKeyAccessDenied;
    if (doc->HasSection(section)) return kKeyOk;
    doc->AddSection(section);
    return Store(m_file, *doc) ? kKeyOk : kKeyAccessDenied;
}

int KeyStore::ReadRaw(KeyRoot root, std::string_view path, std::string_view name,
                      std::string& raw) const {
    const auto section = SectionName(root, path);
    if (!ValidName(name) || !IniDocument::IsValidSectionName(section)) return kKeyInvalidParameter;
    const auto doc = Load(m_file);
    if (!doc) return kKeyAccessDenied;
    if (!doc->HasSection(section)) return kKeyNotFound;
    auto value = doc->Get(section, name);
    if (!value) return kKeyNotFound;
    raw = std::move(*value);
    return kKeyOk;
}

int KeyStore::ReadDword(KeyRoot root, std::string_view path, std::string_view name,
                        uint32_t& out) const {
    std::string raw;
    if (const int rc = ReadRaw(root, path, name, raw); rc != kKeyOk) return rc;
    if (raw.size() != kDwordPrefix.size() + 8 ||
        !EqualsNoCase(raw.substr(0, kDwordPrefix.size()), kDwordPrefix))
        return kKeyInvalidData;
    uint32_t value = 0;
    for (const char c : std::string_view(raw).substr(kDwordPrefix.size())) {
        uint32_t digit = 0;
        if (c >= '0' && c <= '9')
            digit = static_cast<uint32_t>(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<uint32_t>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<uint32_t>(c - 'A' + 10);
        else
            return kKeyInvalidData;
        value = value << 4 | digit;
    }
    out = value;
    return kKeyOk;
}

int KeyStore::ReadString(KeyRoot root, std::string_view path, std::string_view name,
                         std::string& out) const {
    std::string raw;
    if (const int rc = ReadRaw(root, path, name, raw); rc != kKeyOk) return rc;
    if (!EqualsNoCase(raw.substr(0, kStringPrefix.size()), kStringPrefix)) return kKeyInvalidData;
    out = raw.substr(kStringPrefix.size());
    return kKeyOk;
}

int KeyStore::WriteValue(KeyRoot root, std::string_view path, std::string_view name,
                         const std::string& encoded) {
    const auto section = SectionName(root, path);
    if (!ValidName(name) || !IniDocument::IsValidValue(encoded)) return kKeyInvalidParameter;
    auto doc = Load(m_file);
    if (!doc) return kKeyAccessDenied;
    if (!doc->HasSection(section)) return kKeyNotFound;
    doc->Set(section, name, encoded);
    return Store(m_file, *doc) ? kKeyOk : kKeyAccessDenied;
}

int KeyStore::WriteDword(KeyRoot root, std::string_view path, std::string_view name,
                         uint32_t value) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "%08x", value);
    return WriteValue(root, path, name, std::string(kDwordPrefix) + hex);
}

int KeyStore::WriteString(KeyRoot root, std::string_view path, std::string_view name,
                          std::string_view text) {
    return WriteValue(root, path, name, std::string(kStringPrefix) + std::string(text));
}

KeyStore& SystemKeyStore() {
    static KeyStore* store = new KeyStore(KeyStore::DefaultFile());
    return *store;
}

}  // namespace platform
