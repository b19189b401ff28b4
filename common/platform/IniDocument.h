#pragma once
// The text of one INI file, read and edited with the semantics of the Windows profile calls:
//  - section and key names compare case-insensitively (ASCII letters);
//  - blanks before a line, around a key name and around a value are ignored;
//  - a line starting with ";" is a comment; a value keeps any ";" it contains;
//  - the first section of a name and, inside it, the first key of a name count; later
//    duplicates are ignored (and never edited);
//  - a value enclosed in a pair of matching quotes ('…' or "…") is read without them;
//  - "key=" has the empty value, a line "key" without "=" has none (the default applies).
// Lines may end in CR LF or LF (carriage returns at a line's end are dropped); a UTF-8
// byte-order mark is skipped. Edits change only the lines they concern, so comments, blank
// lines and unknown keys survive a rewrite. Parsing, each lookup and each edit cost about
// the same whatever the number of sections and keys (hash indexes of the folded names).
// Instances are plain values; nothing here touches the file system.

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class IniDocument {
public:
    IniDocument() = default;
    // Never fails: lines it cannot read are kept as they are and otherwise ignored.
    static IniDocument Parse(std::string_view text);

    // The value of `key` in `section`; nullopt when the section, the key or its "=" is absent.
    std::optional<std::string> Get(std::string_view section, std::string_view key) const;
    bool HasSection(std::string_view section) const;
    // Key names of the first section called `section`, in file order, without duplicates.
    std::vector<std::string> Keys(std::string_view section) const;
    // Section names in file order, without duplicates.
    std::vector<std::string> Sections() const;

    // Sets `key` in `section`, creating either when missing (a new key goes after the last
    // key of its section, a new section at the end). A value with blanks at either end, or
    // wrapped in matching quotes, is written in quotes so that it reads back unchanged.
    // False, with nothing changed, when a name or the value cannot be stored in a line
    // (a line break, a NUL, "=" in a key, "]" in a section, or an empty section name).
    bool Set(std::string_view section, std::string_view key, std::string_view value);
    // Creates an empty section when none of that name exists. False for an invalid name.
    bool AddSection(std::string_view section);
    // Removes `key` (every line of it) from the first section of that name.
    bool RemoveKey(std::string_view section, std::string_view key);

    // The file text: the original lines with the edits, in the line ending the text used
    // (LF for a new document).
    std::string Serialize() const;

    static bool IsValidSectionName(std::string_view section);
    static bool IsValidKeyName(std::string_view key);
    static bool IsValidValue(std::string_view value);

private:
    enum class LineKind : uint8_t { kOther, kSection, kKey };
    // A line's text lives in the document's arena; the name and the value are parts of it,
    // so a line costs no allocation of its own.
    struct Line {
        size_t text_at = 0, text_size = 0;  // in m_text, without the line ending
        size_t name_at = 0, name_size = 0;  // from text_at
        size_t value_at = 0, value_size = 0;
        LineKind kind = LineKind::kOther;
        bool has_value = false;  // key lines with "="
    };
    std::string_view TextOf(const Line& line) const {
        return std::string_view(m_text).substr(line.text_at, line.text_size);
    }
    std::string_view NameOf(const Line& line) const {
        return TextOf(line).substr(line.name_at, line.name_size);
    }
    // The value as read (without enclosing quotes).
    std::string_view ValueOf(const Line& line) const {
        return TextOf(line).substr(line.value_at, line.value_size);
    }
    // A header line and the lines up to the next header; m_sections[0] is the unnamed head
    // before the first header (no header line). A section with more than a few keys has an
    // open-addressing table of the first line of each key name: a slot holds the top half of
    // the name's hash and the line's index + 1 (0 = empty), so a lookup costs no allocation
    // and seldom a look at a line that does not match.
    struct Section {
        std::string name;
        bool first_of_name = true;
        std::vector<Line> lines;
        size_t last_key = 0;   // where a new key goes after; the header when there is none
        size_t key_count = 0;  // distinct key names
        std::vector<uint64_t> key_slots;
        // Until the table exists: the first line of each name, so a lookup never walks
        // the comments and repeats between them.
        std::array<size_t, 8> first_keys{};
    };
    static constexpr size_t kKeysWithoutTable = 8;

    static uint64_t HashName(std::string_view name);
    static void Insert(std::vector<uint64_t>& slots, uint64_t hash, uint64_t entry);
    std::optional<size_t> FindSection(std::string_view section) const;
    const Line* FindKey(size_t section, std::string_view key) const;
    void IndexSection(size_t section);
    void IndexKey(size_t section, size_t line);  // unless an earlier line has its name
    void RebuildKeys(Section& section);
    void ReindexKeys(size_t section);
    // Adds `text` (never a part of m_text) to the arena and reads it.
    Line ParseLine(std::string_view text);
    void AppendLine(Line line);

    std::string m_text;                         // every line's text; edits are appended
    std::deque<Section> m_sections{Section{}};  // never moves a section when one is added
    std::vector<uint64_t> m_sectionSlots;       // the first section of each name, as key_slots
    size_t m_sectionCount = 0;
    bool m_crlf = false;
    bool m_bom = false;
};

// An integer value as the profile integer call reads it: blanks skipped, an optional sign,
// decimal digits up to the first other character, wrapping modulo 2^32; no digits give 0.
uint32_t ParseProfileUInt(std::string_view text);

// ASCII case-insensitive equality, as the profile calls compare names.
bool EqualsNoCase(std::string_view a, std::string_view b);

}  // namespace platform
