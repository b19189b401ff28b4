/*
 * Parses INI text into sections of lines, answers lookups and writes the text back with its edits.
 * Each line's text sits in one growing string, m_text, and a Line holds only offsets into it, so
 * growth cannot break a Line, though it can invalidate a string_view taken earlier. Parse feeds
 * lines through ParseLine and AppendLine, which also index the first section and key of a name.
 * Get and the edits go through FindSection, then FindKey. Edits append fresh text and repoint a
 * Line, leaving the old bytes unused in m_text, and Serialize walks the sections in order.
 */
#include "common/platform/IniDocument.h"

#include <algorithm>
#include <initializer_list>

namespace platform {

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

// LF is absent because Parse has already split on it; a CR inside a line still counts as blank.
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view TrimLeft(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    return s;
}

std::string_view TrimRight(std::string_view s) {
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

// Bytes outside A to Z pass unchanged, so accented letters in UTF-8 match only when their bytes
// are identical.
char FoldAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool IsQuote(char c) {
    return c == '"' || c == '\'';
}

// Needs two characters, so a lone quote is not taken as both the opening and the closing one.
bool IsQuoted(std::string_view s) {
    return s.size() >= 2 && IsQuote(s.front()) && s.back() == s.front();
}

bool HasLineBreakOrNul(std::string_view s) {
    // The explicit length 3 keeps the NUL in the search set; without it the view would end before
    // the NUL.
    return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// Appends parts into one string (also sidesteps a false -Wrestrict of GCC 12 on
// literal + std::string chains).
std::string Join(std::initializer_list<std::string_view> parts) {
    size_t size = 0;
    for (const auto part : parts) size += part.size();
    std::string out;
    out.reserve(size);
    for (const auto part : parts) out.append(part);
    return out;
}

// ParseLine strips blanks and then one pair of quotes, so a value that would lose something gets
// an extra pair. For example, 'a' with its own quotes is stored as "'a'" and reads back as 'a'.
std::string EncodeValue(std::string_view value) {
    if (!value.empty() && (IsBlank(value.front()) || IsBlank(value.back()) || IsQuoted(value)))
        return Join({"\"", value, "\""});
    return std::string(value);
}

}  // namespace

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
    return true;
}

// Unsigned arithmetic gives the wrap: "-1" becomes 4294967295 and "4294967297" becomes 1. Reading
// stops at the first other character, so "12abc" gives 12 and "0x10" gives 0.
uint32_t ParseProfileUInt(std::string_view text) {
    text = TrimLeft(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    uint32_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') break;
        value = value * 10u + static_cast<uint32_t>(c - '0');
    }
    return negative ? 0u - value : value;
}

// Stores the text and classifies it without touching any section; the caller places the returned
// Line. For " Key = 'a b' " the name is Key and the value is a b, while the stored text keeps its
// blanks and quotes for Serialize.
IniDocument::Line IniDocument::ParseLine(std::string_view text) {
    Line line;
    line.text_at = m_text.size();
    line.text_size = text.size();
    m_text.append(text);
    // Taken after the append, which may move the buffer. The parts below are views into this one,
    // so mark can turn their pointers into offsets.
    const std::string_view all = TextOf(line);
    auto mark = [&](std::string_view part, size_t& at, size_t& size) {
        at = static_cast<size_t>(part.data() - all.data());
        size = part.size();
    };
    const std::string_view body = TrimLeft(all);
    if (body.empty() || body.front() == ';') return line;
    if (body.front() == '[') {
        const size_t close = body.find(']');
        // A header without "]" stays kOther: it is written back as it was and opens no section.
        if (close == std::string_view::npos) return line;
        line.kind = LineKind::kSection;
        // Blanks inside the brackets belong to the name, and text after "]" is ignored here: "[ab]
        // x" has "]" at 3, so two characters from position 1 give ab.
        mark(body.substr(1, close - 1), line.name_at, line.name_size);
        return line;
    }
    line.kind = LineKind::kKey;
    const size_t equals = body.find('=');
    if (equals == std::string_view::npos) {
        mark(TrimRight(body), line.name_at, line.name_size);
        return line;
    }
    mark(TrimRight(body.substr(0, equals)), line.name_at, line.name_size);
    std::string_view value = TrimRight(TrimLeft(body.substr(equals + 1)));
    // Quotes come off after trimming, so blanks inside them survive. Only one pair is removed.
    if (IsQuoted(value)) value = value.substr(1, value.size() - 2);
    mark(value, line.value_at, line.value_size);
    line.has_value = true;
    return line;
}

// Folds each character first, so names equal under EqualsNoCase hash alike. Tables take the slot
// from the low bits and keep the top 32 as a tag.
uint64_t IniDocument::HashName(std::string_view name) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (const char c : name) {
        h ^= static_cast<unsigned char>(FoldAscii(c));
        h *= 0x100000001b3ull;
    }
    // Every bit spread to the low ones a table uses.
    h ^= h >> 30;
    h *= 0xbf58476d1ce4e5b9ull;
    h ^= h >> 27;
    h *= 0x94d049bb133111ebull;
    return h ^ (h >> 31);
}

// Linear probing: a taken slot sends the entry to the next, and the mask wraps the last slot to 0.
// The table size must be a power of two with at least one slot free, or the loop would not end.
// Storing entry + 1 keeps entry 0 distinct from an empty slot.
void IniDocument::Insert(std::vector<uint64_t>& slots, uint64_t hash, uint64_t entry) {
    const size_t mask = slots.size() - 1;
    size_t at = static_cast<size_t>(hash) & mask;
    while (slots[at] != 0) at = (at + 1) & mask;
    slots[at] = (hash & 0xFFFFFFFF00000000ull) | (entry + 1);
}

std::optional<size_t> IniDocument::FindSection(std::string_view section) const {
    if (m_sectionSlots.empty()) return std::nullopt;
    const uint64_t hash = HashName(section);
    const size_t mask = m_sectionSlots.size() - 1;
    for (size_t at = static_cast<size_t>(hash) & mask;; at = (at + 1) & mask) {
        const uint64_t slot = m_sectionSlots[at];
        if (slot == 0) return std::nullopt;
        const size_t index = (slot & 0xFFFFFFFFu) - 1;
        // The tag check skips most string comparisons; the name still decides, since different
        // names can share a tag.
        if ((slot >> 32) == (hash >> 32) && EqualsNoCase(m_sections[index].name, section))
            return index;
    }
}

// The section must already be in m_sections and be the first of its name, as no duplicate check is
// made here.
void IniDocument::IndexSection(size_t section) {
    // Keeps the table at most half full, so a probe in FindSection always meets an empty slot.
    // Sixteen slots hold 8 names; the ninth gives 18 > 16 and doubles them to 32.
    if ((m_sectionCount + 1) * 2 > m_sectionSlots.size()) {
        std::vector<uint64_t> old = std::move(m_sectionSlots);
        m_sectionSlots.assign(old.empty() ? 16 : old.size() * 2, 0);
        for (const uint64_t slot : old) {
            if (slot == 0) continue;
            const size_t index = (slot & 0xFFFFFFFFu) - 1;
            // A slot keeps only the top half of the hash, so the low bits for the new position
            // come from hashing the name again.
            Insert(m_sectionSlots, HashName(m_sections[index].name), index);
        }
    }
    Insert(m_sectionSlots, HashName(m_sections[section].name), section);
    ++m_sectionCount;
}

// The returned pointer goes into sec.lines and is good only until lines are inserted or erased
// there.
const IniDocument::Line* IniDocument::FindKey(size_t section, std::string_view key) const {
    const Section& sec = m_sections[section];
    if (sec.key_slots.empty()) {
        // A few keys: a walk over them is quicker than any table.
        for (size_t i = 0; i < sec.key_count; ++i) {
            const Line& line = sec.lines[sec.first_keys[i]];
            if (EqualsNoCase(NameOf(line), key)) return &line;
        }
        return nullptr;
    }
    const uint64_t hash = HashName(key);
    const size_t mask = sec.key_slots.size() - 1;
    for (size_t at = static_cast<size_t>(hash) & mask;; at = (at + 1) & mask) {
        const uint64_t slot = sec.key_slots[at];
        if (slot == 0) return nullptr;
        const Line& line = sec.lines[(slot & 0xFFFFFFFFu) - 1];
        if ((slot >> 32) == (hash >> 32) && EqualsNoCase(NameOf(line), key)) return &line;
    }
}

void IniDocument::IndexKey(size_t section, size_t line) {
    Section& sec = m_sections[section];
    const std::string_view name = NameOf(sec.lines[line]);
    const Line* existing = FindKey(section, name);
    if (existing != nullptr && existing != &sec.lines[line]) return;  // an earlier line has it
    if (sec.key_count < kKeysWithoutTable) {
        sec.first_keys[sec.key_count++] = line;
        return;
    }
    ++sec.key_count;
    // The ninth name finds no table yet, and RebuildKeys makes one: 9 * 4 = 36 rounds up to 64
    // slots. The new line is already in sec.lines, so the rebuild picks it up and no Insert
    // follows.
    if (sec.key_slots.empty() || sec.key_count * 2 > sec.key_slots.size()) {
        RebuildKeys(sec);
        return;
    }
    Insert(sec.key_slots, HashName(name), line);
}

void IniDocument::RebuildKeys(Section& sec) {
    size_t size = 16;
    while (size < sec.key_count * 4) size *= 2;
    sec.key_slots.assign(size, 0);
    // Only the first line of each name goes in.
    for (size_t i = 0; i < sec.lines.size(); ++i) {
        if (sec.lines[i].kind != LineKind::kKey) continue;
        const std::string_view name = NameOf(sec.lines[i]);
        const uint64_t hash = HashName(name);
        const size_t mask = sec.key_slots.size() - 1;
        bool seen = false;
        for (size_t at = static_cast<size_t>(hash) & mask; sec.key_slots[at] != 0;
             at = (at + 1) & mask) {
            const uint64_t slot = sec.key_slots[at];
            if ((slot >> 32) == (hash >> 32) &&
                EqualsNoCase(NameOf(sec.lines[(slot & 0xFFFFFFFFu) - 1]), name)) {
                seen = true;
                break;
            }
        }
        if (!seen) Insert(sec.key_slots, hash, i);
    }
}

void IniDocument::ReindexKeys(size_t section) {
    Section& sec = m_sections[section];
    sec.key_slots.clear();
    sec.key_count = 0;
    sec.last_key = 0;
    for (size_t i = 0; i < sec.lines.size(); ++i) {
        if (sec.lines[i].kind != LineKind::kKey) continue;
        IndexKey(section, i);
        sec.last_key = i;
    }
}

void IniDocument::AppendLine(Line line) {
    if (line.kind == LineKind::kSection) {
        Section section;
        section.name = std::string(NameOf(line));
        // Asked before the section is indexed, or it would find itself. A repeated header still
        // gets its own Section, so its lines are written back, but lookups never reach it.
        section.first_of_name = !FindSection(section.name);
        section.lines.push_back(std::move(line));
        m_sections.push_back(std::move(section));
        if (m_sections.back().first_of_name) IndexSection(m_sections.size() - 1);
        return;
    }
    const size_t index = m_sections.size() - 1;
    Section& current = m_sections.back();
    current.lines.push_back(std::move(line));
    if (current.lines.back().kind == LineKind::kKey) {
        // Set for duplicate keys too, so that a key added by Set lands behind them.
        current.last_key = current.lines.size() - 1;
        IndexKey(index, current.lines.size() - 1);
    }
}

IniDocument IniDocument::Parse(std::string_view text) {
    IniDocument doc;
    // Removed before parsing, or the first line would start with these bytes and a header there
    // would not begin with "[".
    if (text.substr(0, kBom.size()) == kBom) {
        doc.m_bom = true;
        text.remove_prefix(kBom.size());
    }
    // One CR LF anywhere decides for the whole document, so a file with mixed endings is saved
    // with CR LF throughout.
    doc.m_crlf = text.find("\r\n") != std::string_view::npos;
    doc.m_text.reserve(text.size());
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view raw = text.substr(0, end);
        // Every CR at the end goes: one left over would pair with the LF written after it
        // and change the file's line ending at the next save.
        while (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
        doc.AppendLine(doc.ParseLine(raw));
        // A last line without LF ends the loop here. Text ending in LF leaves nothing over, so
        // "a\n" gives one line, not two.
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return doc;
}

std::optional<std::string> IniDocument::Get(std::string_view section, std::string_view key) const {
    const auto sec = FindSection(section);
    if (!sec) return std::nullopt;
    const Line* line = FindKey(*sec, key);
    // "key=" yields an empty string, but a bare "key" yields nullopt, even if a later duplicate
    // has a value.
    if (line == nullptr || !line->has_value) return std::nullopt;
    return std::string(ValueOf(*line));
}

bool IniDocument::HasSection(std::string_view section) const {
    return FindSection(section).has_value();
}

std::vector<std::string> IniDocument::Keys(std::string_view section) const {
    std::vector<std::string> keys;
    const auto sec = FindSection(section);
    if (!sec) return keys;
    const Section& s = m_sections[*sec];
    for (const Line& line : s.lines) {
        // Only the first line of a name is listed.
        if (line.kind == LineKind::kKey && FindKey(*sec, NameOf(line)) == &line)
            keys.emplace_back(NameOf(line));
    }
    return keys;
}

std::vector<std::string> IniDocument::Sections() const {
    std::vector<std::string> names;
    // Starts at 1 to pass over the unnamed head.
    for (size_t i = 1; i < m_sections.size(); ++i)
        if (m_sections[i].first_of_name) names.push_back(m_sections[i].name);
    return names;
}

bool IniDocument::IsValidSectionName(std::string_view section) {
    return !section.empty() && !HasLineBreakOrNul(section) &&
           section.find(']') == std::string_view::npos;
}

// Refuses names that ParseLine would read back differently: "=" would cut the name short, ";"
// would make a comment, "[" a header, and outer blanks would be trimmed.
bool IniDocument::IsValidKeyName(std::string_view key) {
    return !key.empty() && !HasLineBreakOrNul(key) && key.find('=') == std::string_view::npos &&
           key.front() != ';' && key.front() != '[' && !IsBlank(key.front()) &&
           !IsBlank(key.back());
}

bool IniDocument::IsValidValue(std::string_view value) {
    return !HasLineBreakOrNul(value);
}

bool IniDocument::AddSection(std::string_view section) {
    if (!IsValidSectionName(section)) return false;
    if (FindSection(section)) return true;
    const std::vector<Line>& tail = m_sections.back().lines;
    // Separates the new header with an empty line unless the document has no lines or already ends
    // in a blank one. That line belongs to the preceding section.
    if (!tail.empty() && !TrimLeft(TextOf(tail.back())).empty()) AppendLine(ParseLine(""));
    AppendLine(ParseLine(Join({"[", section, "]"})));
    return true;
}

bool IniDocument::Set(std::string_view section, std::string_view key, std::string_view value) {
    // All three checks come before AddSection, so a refused call does not leave a new section
    // behind.
    if (!IsValidSectionName(section) || !IsValidKeyName(key) || !IsValidValue(value)) return false;
    AddSection(section);
    const size_t index = *FindSection(section);
    Section& sec = m_sections[index];
    if (const Line* found = FindKey(index, key)) {
        Line& line = sec.lines[static_cast<size_t>(found - sec.lines.data())];
        // Keeps the name's existing spelling, so setting KEY over "Key = 1" writes "Key=2"; the
        // indexes stay right because name and position do not change. Join copies the name out
        // before ParseLine can move m_text.
        line = ParseLine(Join({NameOf(line), "=", EncodeValue(value)}));
        return true;
    }
    // After the section's last key: only lines that are not keys move, so no index changes.
    const size_t at = sec.last_key + 1;
    sec.lines.insert(sec.lines.begin() + static_cast<std::ptrdiff_t>(at),
                     ParseLine(Join({key, "=", EncodeValue(value)})));
    sec.last_key = at;
    IndexKey(index, at);
    return true;
}

bool IniDocument::RemoveKey(std::string_view section, std::string_view key) {
    const auto index = FindSection(section);
    if (!index) return false;
    Section& sec = m_sections[*index];
    const auto before = sec.lines.size();
    // Duplicates go as well; otherwise the next one would become the first of its name and its
    // value would surface.
    std::erase_if(sec.lines, [&](const Line& line) {
        return line.kind == LineKind::kKey && EqualsNoCase(NameOf(line), key);
    });
    if (sec.lines.size() == before) return false;
    ReindexKeys(*index);
    return true;
}

// Every line gets an ending, so a file whose last line had none gains one.
std::string IniDocument::Serialize() const {
    const std::string_view eol = m_crlf ? "\r\n" : "\n";
    size_t size = m_bom ? kBom.size() : 0;
    for (const Section& section : m_sections)
        for (const Line& line : section.lines) size += line.text_size + eol.size();
    std::string out;
    out.reserve(size);
    if (m_bom) out += kBom;
    for (const Section& section : m_sections) {
        for (const Line& line : section.lines) {
            out += TextOf(line);
            out += eol;
        }
    }
    return out;
}

}  // namespace platform
