#pragma once
// The device list as data for other programs: CSV (RFC 4180: fields quoted when they hold a
// comma, a double quote, CR or LF, quotes doubled, CRLF between records) and JSON (an array
// of objects keyed by the column titles, in column order). Output is always valid UTF-8:
// bytes a device sent that are not UTF-8 become U+FFFD.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lorvex/ui/ConfigDisplay.h"

namespace ui {

struct ExportTable {
    std::vector<std::string> titles;
    std::vector<std::vector<std::string>> rows;  // each as long as `titles`
};

// A column title in a message language.
std::string DeviceColumnTitle(int logical, int language_index);

// The chosen logical columns of the rows, titled in the language.
ExportTable SelectColumns(const std::vector<RowTexts>& rows, const std::vector<int>& columns,
                          int language_index);

// A comma-separated list of columns, each an English title (any case, "WiFi IP" or
// "wifi ip") or a logical number 0 … 29. Nothing, with `error` set, for an unknown entry
// or an empty list; a column named twice is kept once.
std::optional<std::vector<int>> ParseColumnList(std::string_view list, std::string& error);

std::string ToValidUtf8(std::string_view text);
std::string CsvField(std::string_view text);
// `bom`: start with U+FEFF, which spreadsheet programs take as the sign of UTF-8.
std::string FormatCsv(const ExportTable& table, bool bom = false);
std::string FormatJson(const ExportTable& table);

}  // namespace ui
