#pragma once
// One INI file read and written like the system's profile calls (IniDocument gives the
// rules). Every read looks at the file as it is now; every write replaces the whole file
// atomically (temporary file, then rename), so a crash or a full disk leaves the old file
// or the new one, never a part. A missing file reads as empty, so every default applies.
// Only a regular file is opened. One that exists but cannot be read (a folder, a FIFO, no
// permission) also reads as empty; it is logged once and never written by this object.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/platform/IniDocument.h"

namespace settings {

class IniConfig {
public:
    IniConfig() = default;
    explicit IniConfig(std::filesystem::path path) : m_path(std::move(path)) {}
    virtual ~IniConfig() = default;
    IniConfig(const IniConfig&) = default;
    IniConfig& operator=(const IniConfig&) = default;

    void SetFile(std::filesystem::path path) {
        m_path = std::move(path);
        m_bUnreadable = false;
    }
    const std::filesystem::path& GetFile() const { return m_path; }

    // The file's content; empty when it is missing or cannot be read.
    platform::IniDocument Read() const;

    // The value as the profile integer call reads it (the 32 bits of an unsigned number);
    // `default_value` when the key is missing or its value empty.
    int GetInt(std::string_view section, std::string_view key, int default_value) const;
    // `default_value` (without trailing blanks) when the key is missing.
    std::string GetString(std::string_view section, std::string_view key,
                          std::string_view default_value = {}) const;
    // A block written by WriteBinary; nullopt when missing or not such a block.
    std::optional<std::vector<uint8_t>> GetBinary(std::string_view section,
                                                  std::string_view key) const;

    // Each returns false, with the file unchanged, when it cannot be written or the name or
    // value cannot be stored (a line break in it); the failure is logged.
    bool WriteInt(std::string_view section, std::string_view key, int value);
    bool WriteString(std::string_view section, std::string_view key, std::string_view value);
    // As hexadecimal text, two digits a byte.
    bool WriteBinary(std::string_view section, std::string_view key, std::span<const uint8_t> data);
    bool DeleteKey(std::string_view section, std::string_view key);
    // Several edits in one rewrite of the file; `edit` returns false to abandon them.
    bool Update(const std::function<bool(platform::IniDocument&)>& edit);

private:
    // The file's text: empty when missing, nullopt when unreadable.
    std::optional<std::string> ReadText() const;

    std::filesystem::path m_path;
    mutable bool m_bUnreadable = false;
};

// The profile integer reading of a value text, as GetInt applies it.
int ProfileInt(const std::optional<std::string>& value, int default_value);

}  // namespace settings
