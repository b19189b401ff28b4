#include "common/platform/IniDocument.h"

#include <algorithm>
#include <initializer_list>

namespace platform {

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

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

char FoldAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool IsQuote(char c) {
    return c == '"' || c == '\'';
}

bool IsQuoted(std::string_view s) {
    return s.size() >= 2 && IsQuote(s.front()) && s.back() == s.front();
}

bool HasLineBreakOrNul(std::string_view s) {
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

IniDocument::Line IniDocument::ParseLine(std::string_view text) {
    Line line;
    line.text = std::string(text);
    const std::string_view all = line.text;
    auto mark = [&](std::string_view part, uint32_t& at, uint32_t& size) {
        at = static_cast<uint32_t>(part.data() - all.data());
        size = static_cast<uint32_t>(part.size());
    };
    const std::string_view body = TrimLeft(all);
    if (body.empty() || body.front() == ';') return line;
    if (body.front() == '[') {
        const size_t close = body.find(']');
        if (close == std::string_view::npos) return line;
        line.kind = LineKind::kSection;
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
    if (IsQuoted(value)) value = value.substr(1, value.size() - 2);
    mark(value, line.value_at, line.value_size);
    line.has_value = true;
    return line;
}

std::string IniDocument::Fold(std::string_view name) {
    std::string folded(name);
    for (char& c : folded) c = FoldAscii(c);
    return folded;
}

void IniDocument::AppendLine(Line line) {
    if (line.kind == LineKind::kSection) {
        Section section;
        section.name = std::string(line.Name());
        const auto [it, inserted] =
            m_firstSection.try_emplace(Fold(line.Name()), m_sections.size());
        section.first_of_name = inserted;
        section.lines.push_back(std::move(line));
        m_sections.push_back(std::move(section));
        return;
    }
    Section& current = m_sections.back();
    if (line.kind == LineKind::kKey) {
        current.first_key.try_emplace(Fold(line.Name()), current.lines.size());
        current.last_key = current.lines.size();
    }
    current.lines.push_back(std::move(line));
}

void IniDocument::IndexKeys(Section& section) {
    section.first_key.clear();
    section.last_key = 0;
    for (size_t i = 0; i < section.lines.size(); ++i) {
        const Line& line = section.lines[i];
        if (line.kind != LineKind::kKey) continue;
        section.first_key.try_emplace(Fold(line.Name()), i);
        section.last_key = i;
    }
}

IniDocument IniDocument::Parse(std::string_view text) {
    IniDocument doc;
    if (text.substr(0, kBom.size()) == kBom) {
        doc.m_bom = true;
        text.remove_prefix(kBom.size());
    }
    doc.m_crlf = text.find("\r\n") != std::string_view::npos;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view raw = text.substr(0, end);
        // Every CR at the end goes: one left over would pair with the LF written after it
        // and change the file's line ending at the next save.
        while (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
        doc.AppendLine(ParseLine(raw));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return doc;
}

std::optional<size_t> IniDocument::FindSection(std::string_view section) const {
    const auto it = m_firstSection.find(Fold(section));
    if (it == m_firstSection.end()) return std::nullopt;
    return it->second;
}

const IniDocument::Line* IniDocument::FindKey(size_t section, std::string_view key) const {
    const Section& sec = m_sections[section];
    const auto it = sec.first_key.find(Fold(key));
    return it == sec.first_key.end() ? nullptr : &sec.lines[it->second];
}

std::optional<std::string> IniDocument::Get(std::string_view section, std::string_view key) const {
    const auto sec = FindSection(section);
    if (!sec) return std::nullopt;
    const Line* line = FindKey(*sec, key);
    if (line == nullptr || !line->has_value) return std::nullopt;
    return std::string(line->Value());
}

bool IniDocument::HasSection(std::string_view section) const {
    return FindSection(section).has_value();
}

std::vector<std::string> IniDocument::Keys(std::string_view section) const {
    std::vector<std::string> keys;
    const auto sec = FindSection(section);
    if (!sec) return keys;
    const Section& s = m_sections[*sec];
    keys.reserve(s.first_key.size());
    for (size_t i = 0; i < s.lines.size(); ++i) {
        const Line& line = s.lines[i];
        if (line.kind != LineKind::kKey) continue;
        // Only the first line of a name is listed.
        const auto it = s.first_key.find(Fold(line.Name()));
        if (it != s.first_key.end() && it->second == i) keys.emplace_back(line.Name());
    }
    return keys;
}

std::vector<std::string> IniDocument::Sections() const {
    std::vector<std::string> names;
    for (size_t i = 1; i < m_sections.size(); ++i)
        if (m_sections[i].first_of_name) names.push_back(m_sections[i].name);
    return names;
}

bool IniDocument::IsValidSectionName(std::string_view section) {
    return !section.empty() && !HasLineBreakOrNul(section) &&
           section.find(']') == std::string_view::npos;
}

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
    if (!tail.empty() && !TrimLeft(tail.back().text).empty()) AppendLine(ParseLine(""));
    AppendLine(ParseLine(Join({"[", section, "]"})));
    return true;
}

bool IniDocument::Set(std::string_view section, std::string_view key, std::string_view value) {
    if (!IsValidSectionName(section) || !IsValidKeyName(key) || !IsValidValue(value)) return false;
    AddSection(section);
    Section& sec = m_sections[*FindSection(section)];
    if (const auto it = sec.first_key.find(Fold(key)); it != sec.first_key.end()) {
        Line& line = sec.lines[it->second];
        line = ParseLine(Join({line.Name(), "=", EncodeValue(value)}));
        return true;
    }
    // After the section's last key: only lines that are not keys move, so no index changes.
    const size_t at = sec.last_key + 1;
    sec.lines.insert(sec.lines.begin() + static_cast<std::ptrdiff_t>(at),
                     ParseLine(Join({key, "=", EncodeValue(value)})));
    sec.first_key.emplace(Fold(key), at);
    sec.last_key = at;
    return true;
}

bool IniDocument::RemoveKey(std::string_view section, std::string_view key) {
    const auto index = FindSection(section);
    if (!index) return false;
    Section& sec = m_sections[*index];
    const auto before = sec.lines.size();
    std::erase_if(sec.lines, [&](const Line& line) {
        return line.kind == LineKind::kKey && EqualsNoCase(line.Name(), key);
    });
    if (sec.lines.size() == before) return false;
    IndexKeys(sec);
    return true;
}

std::string IniDocument::Serialize() const {
    const std::string_view eol = m_crlf ? "\r\n" : "\n";
    size_t size = m_bom ? kBom.size() : 0;
    for (const Section& section : m_sections)
        for (const Line& line : section.lines) size += line.text.size() + eol.size();
    std::string out;
    out.reserve(size);
    if (m_bom) out += kBom;
    for (const Section& section : m_sections) {
        for (const Line& line : section.lines) {
            out += line.text;
            out += eol;
        }
    }
    return out;
}

}  // namespace platform
