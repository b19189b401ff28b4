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
    const std::string_view body = TrimLeft(text);
    if (body.empty() || body.front() == ';') return line;
    if (body.front() == '[') {
        const size_t close = body.find(']');
        if (close == std::string_view::npos) return line;
        line.kind = LineKind::kSection;
        line.name = std::string(body.substr(1, close - 1));
        return line;
    }
    line.kind = LineKind::kKey;
    const size_t equals = body.find('=');
    if (equals == std::string_view::npos) {
        line.name = std::string(TrimRight(body));
        return line;
    }
    line.name = std::string(TrimRight(body.substr(0, equals)));
    std::string_view value = TrimRight(TrimLeft(body.substr(equals + 1)));
    if (IsQuoted(value)) value = value.substr(1, value.size() - 2);
    line.value = std::string(value);
    line.has_value = true;
    return line;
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
        if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
        doc.m_lines.push_back(ParseLine(raw));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    doc.Reindex();
    return doc;
}

void IniDocument::Reindex() {
    m_sections.assign(1, Section{});
    size_t current = 0;
    for (size_t i = 0; i < m_lines.size(); ++i) {
        Line& line = m_lines[i];
        if (line.kind == LineKind::kSection) {
            Section section;
            section.name = line.name;
            section.header_line = i;
            section.first_of_name = !FindSection(line.name).has_value();
            m_sections.push_back(std::move(section));
            current = m_sections.size() - 1;
        }
        line.section = current;
    }
}

std::optional<size_t> IniDocument::FindSection(std::string_view section) const {
    for (size_t i = 1; i < m_sections.size(); ++i)
        if (EqualsNoCase(m_sections[i].name, section)) return i;
    return std::nullopt;
}

std::optional<size_t> IniDocument::FindKeyLine(size_t section, std::string_view key) const {
    for (size_t i = m_sections[section].header_line; i < m_lines.size(); ++i) {
        const Line& line = m_lines[i];
        if (line.section != section) {
            if (line.section > section) break;
            continue;
        }
        if (line.kind == LineKind::kKey && EqualsNoCase(line.name, key)) return i;
    }
    return std::nullopt;
}

std::optional<std::string> IniDocument::Get(std::string_view section, std::string_view key) const {
    const auto sec = FindSection(section);
    if (!sec) return std::nullopt;
    const auto line = FindKeyLine(*sec, key);
    if (!line || !m_lines[*line].has_value) return std::nullopt;
    return m_lines[*line].value;
}

bool IniDocument::HasSection(std::string_view section) const {
    return FindSection(section).has_value();
}

std::vector<std::string> IniDocument::Keys(std::string_view section) const {
    std::vector<std::string> keys;
    const auto sec = FindSection(section);
    if (!sec) return keys;
    for (const Line& line : m_lines) {
        if (line.section != *sec || line.kind != LineKind::kKey) continue;
        const bool seen = std::any_of(keys.begin(), keys.end(), [&](const std::string& k) {
            return EqualsNoCase(k, line.name);
        });
        if (!seen) keys.push_back(line.name);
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
    if (!m_lines.empty() && !TrimLeft(m_lines.back().text).empty())
        m_lines.push_back(ParseLine(""));
    m_lines.push_back(ParseLine(Join({"[", section, "]"})));
    Reindex();
    return true;
}

bool IniDocument::Set(std::string_view section, std::string_view key, std::string_view value) {
    if (!IsValidSectionName(section) || !IsValidKeyName(key) || !IsValidValue(value)) return false;
    AddSection(section);
    const size_t sec = *FindSection(section);
    if (const auto existing = FindKeyLine(sec, key)) {
        Line& line = m_lines[*existing];
        line = ParseLine(Join({line.name, "=", EncodeValue(value)}));
        line.section = sec;
        return true;
    }
    size_t insert_after = m_sections[sec].header_line;
    for (size_t i = insert_after; i < m_lines.size() && m_lines[i].section == sec; ++i)
        if (m_lines[i].kind == LineKind::kKey) insert_after = i;
    m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(insert_after + 1),
                   ParseLine(Join({key, "=", EncodeValue(value)})));
    Reindex();
    return true;
}

bool IniDocument::RemoveKey(std::string_view section, std::string_view key) {
    const auto sec = FindSection(section);
    if (!sec) return false;
    const auto before = m_lines.size();
    std::erase_if(m_lines, [&](const Line& line) {
        return line.section == *sec && line.kind == LineKind::kKey && EqualsNoCase(line.name, key);
    });
    if (m_lines.size() == before) return false;
    Reindex();
    return true;
}

std::string IniDocument::Serialize() const {
    const std::string_view eol = m_crlf ? "\r\n" : "\n";
    std::string out;
    if (m_bom) out += kBom;
    for (const Line& line : m_lines) {
        out += line.text;
        out += eol;
    }
    return out;
}

}  // namespace platform
