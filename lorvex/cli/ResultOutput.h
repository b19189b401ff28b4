#pragma once
// How lorvex-cli prints the outcome of a batch operation: one row per device (a table for
// people, JSON for machines), and the exit code the outcome gives.

#include <string>
#include <string_view>
#include <vector>

#include "lorvex/operations/DeviceOperation.h"

namespace cli {

// ID, address, result, the design's message text and the detail, aligned; every cell
// escaped as the device table's are.
std::string FormatResultTable(const std::vector<operations::DeviceResult>& results);
// An array of {"id", "address", "result", "ok", "message_id", "message", "detail"}.
std::string FormatResultJson(const std::vector<operations::DeviceResult>& results);

// 0 when every device succeeded (and there was one), 2 when a text was refused, else 1.
int ExitCodeOf(const std::vector<operations::DeviceResult>& results);

// True when `text` is well-formed UTF-8 (what device names and OSD texts travel as).
bool IsUtf8(std::string_view text);

}  // namespace cli
