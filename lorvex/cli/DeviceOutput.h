#pragma once
// How lorvex-cli prints devices: an aligned table for people, JSON for machines.

#include <string>
#include <string_view>
#include <vector>

#include "lorvex/discovery/DeviceInfo.h"

namespace cli {

// How bytes that are not valid UTF-8 are shown by EscapeForTerminal.
enum class InvalidUtf8 {
    kReplace,  // as U+FFFD
    kHex,      // as \xHH, so a diagnostic keeps the bytes
};

// Device texts made safe to print: control characters (C0, DEL, C1) and the backslash are
// shown escaped (\n, \r, \t, \\, \x1b, \u009b), so no text can forge a line or reach the
// terminal as an escape sequence.
std::string EscapeForTerminal(std::string_view text, InvalidUtf8 invalid = InvalidUtf8::kReplace);

// Any titled rows as an aligned table; every cell goes through EscapeForTerminal.
std::string FormatTextTable(const std::vector<std::string>& titles,
                            const std::vector<std::vector<std::string>>& rows);

// Every cell goes through EscapeForTerminal.
std::string FormatDeviceTable(const std::vector<discovery::DeviceInfo>& devices);
// An array of objects keyed by the DeviceInfo field names.
std::string FormatDeviceJson(const std::vector<discovery::DeviceInfo>& devices);
// The table's columns as CSV for spreadsheets (RFC 4180, UTF-8), the texts as received;
// `for_terminal` escapes them as the table does.
std::string FormatDeviceCsv(const std::vector<discovery::DeviceInfo>& devices,
                            bool for_terminal = false);

}  // namespace cli
