/*
 * Decides whether an option's text is acceptable and words the reason when it is not. The checks
 * are plain functions from text to message, and the validators wrap them unchanged, because CLI11
 * also takes an empty string as acceptance.
 */
#include "lorvex/cli/OptionChecks.h"

#include <charconv>
#include <cmath>
#include <sstream>

#include "common/platform/Ipv4.h"
#include "lorvex/command/Catalogue.h"

namespace cli {

namespace {

// Stream formatting keeps the limits short: 3600.0 is shown as 3600 and 0.5 as 0.5, where
// std::to_string would add zeros.
std::string Shown(double value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

}  // namespace

std::string CheckNumber(std::string_view text, double min, double max) {
    const std::string range = "a number from " + Shown(min) + " to " + Shown(max);
    double value = 0;
    // from_chars takes no sign, blank or hex prefix: only what a person types as a number.
    const char* begin = text.data();
    const char* end = begin + text.size();
    // Parsing must reach the end of the text, so "3s" is refused although it starts with a number,
    // while "1e3" is 1000. The finite check is needed because from_chars also accepts "inf" and
    // "nan".
    const auto [next, ec] = std::from_chars(begin, end, value, std::chars_format::general);
    if (text.empty() || ec != std::errc() || next != end || !std::isfinite(value))
        return "\"" + std::string(text) + "\" is not " + range;
    if (!(value >= min && value <= max)) return std::string(text) + " is not " + range;
    return {};
}

std::string CheckIpv4Address(std::string_view text) {
    if (platform::ParseIpv4(text)) return {};
    return "\"" + std::string(text) + "\" is not an IPv4 address (such as 192.168.1.10)";
}

std::string CheckDeviceIdText(std::string_view text) {
    if (text.empty()) return "the device ID is empty";
    return command::CheckDeviceId(text);
}

// The limits are captured by value, as the validator outlives this call.
CLI::Validator NumberIn(double min, double max) {
    return CLI::Validator([min, max](std::string& text) { return CheckNumber(text, min, max); },
                          "NUMBER in [" + Shown(min) + " - " + Shown(max) + "]");
}

CLI::Validator Ipv4Address() {
    return CLI::Validator([](std::string& text) { return CheckIpv4Address(text); }, "IPV4");
}

CLI::Validator DeviceId() {
    return CLI::Validator([](std::string& text) { return CheckDeviceIdText(text); }, "ID");
}

}  // namespace cli
