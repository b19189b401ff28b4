#include "lorvex/ui/DeviceListExport.h"

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>

#include "common/platform/TextEncoding.h"
#include "lorvex/i18n/MessageTable.h"

namespace ui {

namespace {

std::string_view Trim(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::optional<int> ColumnByName(std::string_view name) {
    if (!name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
            return std::isdigit(static_cast<unsigned char>(c)) != 0;
        })) {
        // Two digits at most keep stoi from overflowing: "05" gives 5, while "005" and "30" are
        // refused. A text of digits alone is never tried as a title.
        if (name.size() > 2) return std::nullopt;
        const int number = std::stoi(std::string(name));
        if (number < kDeviceColumnCount) return number;
        return std::nullopt;
    }
    for (int k = 0; k < kDeviceColumnCount; ++k) {
        // English titles are matched whatever language is current, so a column list does not
        // depend on it. The first match in logical order wins.
        if (SameIgnoringCase(name, DeviceColumnTitle(k, i18n::kLangEnglish))) return k;
    }
    return std::nullopt;
}

}  // namespace

std::string DeviceColumnTitle(int logical, int language_index) {
    if (logical < 0 || logical >= kDeviceColumnCount) return {};
    const DeviceColumn& column = kDeviceColumns[static_cast<size_t>(logical)];
    return column.title != nullptr
               ? std::string(column.title)
               : i18n::Messages().GetMessage(column.title_message, language_index);
}

ExportTable SelectColumns(const std::vector<RowTexts>& rows, const std::vector<int>& columns,
                          int language_index) {
    ExportTable table;
    for (int k : columns) table.titles.push_back(DeviceColumnTitle(k, language_index));
    for (const auto& row : rows) {
        std::vector<std::string> cells;
        for (int k : columns) {
            // A number out of range gives an empty cell, as it gives an empty title, so rows and
            // titles stay aligned.
            cells.push_back(k >= 0 && k < kDeviceColumnCount ? row[static_cast<size_t>(k)]
                                                             : std::string());
        }
        table.rows.push_back(std::move(cells));
    }
    return table;
}

std::optional<std::vector<int>> ParseColumnList(std::string_view list, std::string& error) {
    std::vector<int> columns;
    size_t start = 0;
    // The last piece ends at list.size(), which moves start past it and ends the loop. "IP, 4,,ip"
    // gives 0 and 4: blanks are trimmed, the empty piece is skipped and the repeat dropped.
    while (start <= list.size()) {
        size_t comma = list.find(',', start);
        if (comma == std::string_view::npos) comma = list.size();
        const std::string_view name = Trim(list.substr(start, comma - start));
        start = comma + 1;
        if (name.empty()) continue;
        const auto column = ColumnByName(name);
        if (!column) {
            error = "unknown column '" + std::string(name) + "'";
            return std::nullopt;
        }
        if (std::find(columns.begin(), columns.end(), *column) == columns.end())
            columns.push_back(*column);
    }
    if (columns.empty()) {
        error = "no column given";
        return std::nullopt;
    }
    return columns;
}

std::string ToValidUtf8(std::string_view text) {
    static constexpr char kReplacement[] = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(text.size());
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        // ASCII, most of every device text, is taken a run at a time.
        size_t ascii = i;
        while (ascii < n && s[ascii] < 0x80) ++ascii;
        if (ascii > i) {
            out.append(text.substr(i, ascii - i));
            i = ascii;
            continue;
        }
        uint32_t cp = 0;
        const size_t len = platform::DecodeUtf8(text.substr(i), cp);
        if (len != 0) {
            out.append(text.substr(i, len));
            i += len;
        } else {
            // A cut sequence counts once: skip the continuation bytes after its lead.
            const bool lead = s[i] >= 0xC0 && s[i] < 0xF8;
            out += kReplacement;
            ++i;
            while (lead && i < n && (s[i] & 0xC0) == 0x80) ++i;
        }
    }
    return out;
}

std::string CsvField(std::string_view text) {
    std::string field = ToValidUtf8(text);
    // Only a comma, quote or line break forces quoting, and inner quotes are doubled: a"b becomes
    // "a""b".
    if (field.find_first_of(",\"\r\n") == std::string::npos) return field;
    std::string quoted = "\"";
    for (char c : field) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

std::string FormatCsv(const ExportTable& table, bool bom) {
    // These three bytes are the UTF-8 byte order mark, by which spreadsheet programs can recognise
    // the encoding.
    std::string out = bom ? "\xEF\xBB\xBF" : "";
    auto add_record = [&](const std::vector<std::string>& fields) {
        for (size_t i = 0; i < fields.size(); ++i) {
            if (i != 0) out += ',';
            out += CsvField(fields[i]);
        }
        out += "\r\n";
    };
    add_record(table.titles);
    for (const auto& row : table.rows) add_record(row);
    return out;
}

std::string FormatJson(const ExportTable& table) {
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    std::vector<std::string> keys;
    keys.reserve(table.titles.size());
    for (const auto& title : table.titles) keys.push_back(ToValidUtf8(title));
    for (const auto& row : table.rows) {
        nlohmann::ordered_json object = nlohmann::ordered_json::object();
        for (size_t i = 0; i < keys.size(); ++i)
            object[keys[i]] = ToValidUtf8(i < row.size() ? row[i] : "");
        array.push_back(std::move(object));
    }
    return array.dump(2) + "\n";
}

}  // namespace ui
