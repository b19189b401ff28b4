/*
 * Reads and writes single settings by parsing the INI file afresh on each call, with no cached
 * document. Getters go through Read, which turns a missing or unreadable file into an empty
 * document; setters go through Update, which loads, edits and replaces the file. Both rest on
 * ReadText, whose unreadable flag blocks later writes until SetFile clears it.
 */
#include "lorvex/settings/IniConfig.h"

#include "common/debuglog/DebugLog.h"
#include "common/platform/FileIo.h"

namespace settings {

namespace {

std::string TrimTrailingBlanks(std::string_view text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return std::string(text);
}

// Returns -1 for a non-digit, which GetBinary tests before combining the two halves.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

int ProfileInt(const std::optional<std::string>& value, int default_value) {
    if (!value || value->empty()) return default_value;
    // The cast keeps the bit pattern, so an unsigned 4294967295 comes back as -1.
    return static_cast<int>(platform::ParseProfileUInt(*value));
}

std::optional<std::string> IniConfig::ReadText() const {
    platform::FileContent content = platform::ReadFile(m_path);
    if (content) return std::move(content.bytes);
    // A missing file yields an empty string, not nullopt, so that Update can start from nothing
    // and create it.
    if (content.status == platform::FileStatus::kMissing) return std::string();
    // The flag is mutable because const getters reach this point too. It also limits the log to
    // one message, and a later successful read doesn't reset it.
    if (!m_bUnreadable) {
        m_bUnreadable = true;
        LORVEX_LOG(kLogError,
                   "Settings file %s cannot be read (%s): defaults apply for this run and it is "
                   "not overwritten",
                   m_path.c_str(), content.Message().c_str());
    }
    return std::nullopt;
}

platform::IniDocument IniConfig::Read() const {
    if (m_path.empty()) return {};
    const auto text = ReadText();
    // Separate getter calls may see different file contents; take several values from one Read
    // when they must agree.
    return text ? platform::IniDocument::Parse(*text) : platform::IniDocument{};
}

int IniConfig::GetInt(std::string_view section, std::string_view key, int default_value) const {
    return ProfileInt(Read().Get(section, key), default_value);
}

std::string IniConfig::GetString(std::string_view section, std::string_view key,
                                 std::string_view default_value) const {
    auto value = Read().Get(section, key);
    // Only the default is trimmed here; a stored value is returned as the document gives it.
    return value ? std::move(*value) : TrimTrailingBlanks(default_value);
}

std::optional<std::vector<uint8_t>> IniConfig::GetBinary(std::string_view section,
                                                         std::string_view key) const {
    const auto text = Read().Get(section, key);
    // Two digits make one byte, so an odd length can't be a block. An empty value passes and gives
    // an empty vector, distinct from nullopt.
    if (!text || text->size() % 2 != 0) return std::nullopt;
    std::vector<uint8_t> data;
    data.reserve(text->size() / 2);
    for (size_t i = 0; i < text->size(); i += 2) {
        const int high = HexDigit((*text)[i]);
        const int low = HexDigit((*text)[i + 1]);
        // One bad digit rejects the whole block, so callers never get a partial one.
        if (high < 0 || low < 0) return std::nullopt;
        data.push_back(static_cast<uint8_t>(high << 4 | low));
    }
    return data;
}

bool IniConfig::Update(const std::function<bool(platform::IniDocument&)>& edit) {
    // Once unreadable, never written in this run: the values it holds were never loaded.
    if (m_path.empty() || m_bUnreadable) return false;
    const auto text = ReadText();
    // The check above covers earlier failures; this one covers a file that turns out unreadable
    // just now.
    if (!text) return false;
    auto doc = platform::IniDocument::Parse(*text);
    // When `edit` declines, nothing is written and nothing is logged here, so an edit that wants a
    // message logs it itself, as WriteString does.
    if (!edit(doc)) return false;
    const platform::FileResult written = platform::AtomicWriteFile(m_path, doc.Serialize());
    if (!written) {
        LORVEX_LOG(kLogError, "Failed to write settings file %s: %s", m_path.c_str(),
                   written.Message().c_str());
        return false;
    }
    return true;
}

bool IniConfig::WriteString(std::string_view section, std::string_view key,
                            std::string_view value) {
    return Update([&](platform::IniDocument& doc) {
        if (doc.Set(section, key, value)) return true;
        // The views need not end in a null character, hence the explicit lengths.
        LORVEX_LOG(kLogError, "Cannot store [%.*s] %.*s in %s", static_cast<int>(section.size()),
                   section.data(), static_cast<int>(key.size()), key.data(), m_path.c_str());
        return false;
    });
}

bool IniConfig::WriteInt(std::string_view section, std::string_view key, int value) {
    return WriteString(section, key, std::to_string(value));
}

bool IniConfig::WriteBinary(std::string_view section, std::string_view key,
                            std::span<const uint8_t> data) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(data.size() * 2);
    for (const uint8_t byte : data) {
        // High digit first, as GetBinary expects: 31 becomes "1F".
        text += kHex[byte >> 4];
        text += kHex[byte & 0x0F];
    }
    return WriteString(section, key, text);
}

bool IniConfig::DeleteKey(std::string_view section, std::string_view key) {
    return Update([&](platform::IniDocument& doc) { return doc.RemoveKey(section, key); });
}

}  // namespace settings
