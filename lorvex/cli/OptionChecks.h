#pragma once
// Checks for lorvex-cli's option values, shared by every subcommand: a value that is refused
// ends the program with exit 2 before anything is sent.

#include <CLI/CLI.hpp>
#include <string>
#include <string_view>

namespace cli {

// Each returns why the text is refused, or "" when it is fine.

// A decimal number within [min, max]. NaN and infinities are refused: NaN passes every
// range comparison and would become "no limit" further on.
std::string CheckNumber(std::string_view text, double min, double max);
// Dotted decimal IPv4: four numbers 0..255 (no names, no IPv6).
std::string CheckIpv4Address(std::string_view text);
// A device ID that can go into a command datagram; never empty.
std::string CheckDeviceIdText(std::string_view text);

// The same checks as CLI11 validators, for add_option(...)->check(...).
CLI::Validator NumberIn(double min, double max);
CLI::Validator Ipv4Address();
CLI::Validator DeviceId();

}  // namespace cli
