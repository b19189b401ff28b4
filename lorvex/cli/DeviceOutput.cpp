/*
 * Turns discovered devices into a text table, JSON or CSV, and lays out any other rows of text as
 * a table. One column list drives the device table and the CSV, while the JSON names its own,
 * larger set of fields. Texts for a table are escaped first and measured afterwards, so control
 * characters from a device cannot reach the terminal and the padding fits what is really printed.
 * The functions return strings and keep no state between calls.
 */
#include "lorvex/cli/DeviceOutput.h"

#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>

#include "common/platform/TextEncoding.h"
#include "lorvex/ui/DeviceListExport.h"

namespace cli {

namespace {

// Writes exactly `digits` hex digits, highest first, and drops any higher bits. The value 0x1B
// with two digits takes shifts 4 and 0 and gives "1b".
void AppendHex(std::string& out, const char* prefix, uint32_t value, int digits) {
    static const char kDigits[] = "0123456789abcdef";
    out += prefix;
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
        out += kDigits[(value >> shift) & 0xF];
}

// Terminal columns of a UTF-8 text: one per code point, two for the wide CJK ranges.
size_t DisplayWidth(const std::string& text) {
    size_t width = 0;
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        // The lead byte tells the length. A stray continuation byte or an invalid lead counts as
        // one byte, so the loop always moves on.
        size_t len = c < 0x80             ? 1
                     : (c & 0xE0) == 0xC0 ? 2
                     : (c & 0xF0) == 0xE0 ? 3
                     : (c & 0xF8) == 0xF0 ? 4
                                          : 1;
        // A sequence cut off at the end of the text is shortened, so the loop below does not read
        // past it.
        len = std::min(len, text.size() - i);
        // The shift leaves the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three,
        // 0x07 for four. For E4 B8 AD this gives 4, then 0x138, then 0x4E2D, which lies in a wide
        // range and takes two columns.
        uint32_t cp = len == 1 ? c : (c & (0x7Fu >> len));
        for (size_t k = 1; k < len; ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3Fu);
        const bool wide = (cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0xA4CF) ||
                          (cp >= 0xAC00 && cp <= 0xD7A3) || (cp >= 0xF900 && cp <= 0xFAFF) ||
                          (cp >= 0xFE30 && cp <= 0xFE4F) || (cp >= 0xFF00 && cp <= 0xFF60) ||
                          (cp >= 0xFFE0 && cp <= 0xFFE6);
        width += wide ? 2 : 1;
        i += len;
    }
    return width;
}

// A plain function pointer is enough because the getters below capture nothing.
struct Column {
    const char* title;
    std::string (*get)(const discovery::DeviceInfo&);
};

// The order here is the column order of both the table and the CSV. The array size must follow the
// number of entries: with too few, the last ones would hold null pointers that the formatters then
// use.
const std::array<Column, 11> kColumns = {{
    {"IP", [](const discovery::DeviceInfo& d) { return d.IP; }},
    {"ID", [](const discovery::DeviceInfo& d) { return d.ID; }},
    {"Name", [](const discovery::DeviceInfo& d) { return d.Name; }},
    {"Kernel", [](const discovery::DeviceInfo& d) { return d.VerKernel; }},
    {"Platform", [](const discovery::DeviceInfo& d) { return d.VerServer; }},
    {"WebVer", [](const discovery::DeviceInfo& d) { return d.VerWeb; }},
    {"RTSP", [](const discovery::DeviceInfo& d) { return d.RtspPort; }},
    {"WEB", [](const discovery::DeviceInfo& d) { return d.WebPort; }},
    {"WiFi IP", [](const discovery::DeviceInfo& d) { return d.WifiIP; }},
    {"Solution", [](const discovery::DeviceInfo& d) { return d.Solution; }},
    {"NetType", [](const discovery::DeviceInfo& d) { return d.NetType; }},
}};

}  // namespace

// Makes text from a device harmless to print: control characters become visible escapes and other
// valid characters pass unchanged. `invalid` chooses whether a byte that is not UTF-8 becomes
// U+FFFD or its hex value.
std::string EscapeForTerminal(std::string_view text, InvalidUtf8 invalid) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        uint32_t cp = 0;
        const size_t len = platform::DecodeUtf8(text.substr(i), cp);
        if (len == 0) {
            if (invalid == InvalidUtf8::kReplace)
                out += "\xEF\xBF\xBD";
            else
                AppendHex(out, "\\x", static_cast<unsigned char>(text[i]), 2);
            // Only one byte is skipped, so valid text right after a broken byte is still decoded.
            ++i;
            continue;
        }
        if (cp == '\n') {
            out += "\\n";
        } else if (cp == '\r') {
            out += "\\r";
        } else if (cp == '\t') {
            // The backslash is doubled below so that a name containing a backslash and an n cannot
            // be confused with an escaped line break.
            out += "\\t";
        } else if (cp == '\\') {
            out += "\\\\";
        } else if (cp < 0x20 || cp == 0x7F) {
            // Covers ESC (0x1B), which would otherwise start a terminal sequence; it is printed as
            // \x1b.
            AppendHex(out, "\\x", cp, 2);
        } else if (cp >= 0x80 && cp <= 0x9F) {
            AppendHex(out, "\\u", cp, 4);
        } else {
            out.append(text.substr(i, len));
        }
        i += len;
    }
    return out;
}

std::string FormatDeviceTable(const std::vector<discovery::DeviceInfo>& devices) {
    std::array<size_t, kColumns.size()> widths{};
    // The titles set the minimum widths, so the header fits even with no devices.
    for (size_t c = 0; c < kColumns.size(); ++c) widths[c] = DisplayWidth(kColumns[c].title);
    std::vector<std::array<std::string, kColumns.size()>> cells(devices.size());
    for (size_t r = 0; r < devices.size(); ++r)
        for (size_t c = 0; c < kColumns.size(); ++c) {
            cells[r][c] = EscapeForTerminal(kColumns[c].get(devices[r]));
            widths[c] = std::max(widths[c], DisplayWidth(cells[r][c]));
        }

    std::string out;
    auto add_row = [&](auto cell) {
        std::string line;
        for (size_t c = 0; c < kColumns.size(); ++c) {
            const std::string text = cell(c);
            line += text;
            // The widths are the maximum over all cells, so the subtraction cannot go below zero.
            // In a column 12 wide, a cell of 11 gets 3 spaces. The last column needs no padding.
            if (c + 1 < kColumns.size()) line.append(widths[c] - DisplayWidth(text) + 2, ' ');
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        out += line + "\n";
    };
    add_row([](size_t c) { return std::string(kColumns[c].title); });
    for (const auto& row : cells) add_row([&](size_t c) { return row[c]; });
    return out;
}

std::string FormatDeviceJson(const std::vector<discovery::DeviceInfo>& devices) {
    // The ordered type keeps the fields in the order they are assigned below instead of sorting
    // them by name.
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    for (const auto& d : devices) {
        nlohmann::ordered_json o;
        o["ID"] = d.ID;
        o["IP"] = d.IP;
        o["WifiIP"] = d.WifiIP;
        o["Address"] = d.Address;
        o["Name"] = d.Name;
        o["Channels"] = d.Channels;
        o["Mode"] = d.Mode;
        o["RtspPort"] = d.RtspPort;
        o["WebPort"] = d.WebPort;
        o["VerKernel"] = d.VerKernel;
        o["VerServer"] = d.VerServer;
        o["VerWeb"] = d.VerWeb;
        o["NetType"] = d.NetType;
        o["Config"] = d.Config;
        o["Update"] = d.Update;
        o["Solution"] = d.Solution;
        o["Upgrading"] = d.Upgrading;
        o["Rescue"] = d.Rescue;
        array.push_back(std::move(o));
    }
    // Invalid UTF-8 from a device is replaced, never a reason to fail.
    return array.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

// The values are escaped only for a terminal; otherwise they reach FormatCsv as the device sent
// them.
std::string FormatDeviceCsv(const std::vector<discovery::DeviceInfo>& devices, bool for_terminal) {
    ui::ExportTable table;
    for (const auto& column : kColumns) table.titles.emplace_back(column.title);
    for (const auto& d : devices) {
        std::vector<std::string> row;
        for (const auto& column : kColumns) {
            std::string text = column.get(d);
            row.push_back(for_terminal ? EscapeForTerminal(text) : std::move(text));
        }
        table.rows.push_back(std::move(row));
    }
    return ui::FormatCsv(table);
}

// The titles decide the number of columns: surplus cells in a row are dropped and missing ones
// stay empty.
std::string FormatTextTable(const std::vector<std::string>& titles,
                            const std::vector<std::vector<std::string>>& rows) {
    std::vector<size_t> widths(titles.size());
    std::vector<std::vector<std::string>> cells;
    for (size_t c = 0; c < titles.size(); ++c) widths[c] = DisplayWidth(titles[c]);
    for (const auto& row : rows) {
        // Sized by the titles, so add_line can index every column even for a short row.
        std::vector<std::string> escaped(titles.size());
        for (size_t c = 0; c < titles.size() && c < row.size(); ++c) {
            escaped[c] = EscapeForTerminal(row[c]);
            widths[c] = std::max(widths[c], DisplayWidth(escaped[c]));
        }
        cells.push_back(std::move(escaped));
    }
    std::string out;
    auto add_line = [&](const std::vector<std::string>& line_cells) {
        std::string line;
        for (size_t c = 0; c < titles.size(); ++c) {
            line += line_cells[c];
            if (c + 1 < titles.size())
                line.append(widths[c] - DisplayWidth(line_cells[c]) + 2, ' ');
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        out += line + "\n";
    };
    std::vector<std::string> header;
    for (const auto& title : titles) header.push_back(EscapeForTerminal(title));
    add_line(header);
    for (const auto& line : cells) add_line(line);
    return out;
}

}  // namespace cli
