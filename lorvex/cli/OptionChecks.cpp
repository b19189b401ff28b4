#include "lorvex/cli/OptionChecks.h"

#include <locale.h>
#include <stdlib.h>

#include <cerrno>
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

// Digits with an optional fraction and exponent, and an optional minus: no plus, blank, hex
// prefix or name such as "inf", only what a person types as a number.
bool IsDecimalNumber(std::string_view text) {
    size_t i = 0;
    const auto digits = [&] {
        const size_t start = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
        return i - start;
    };
    if (i < text.size() && text[i] == '-') ++i;
    size_t mantissa = digits();
    if (i < text.size() && text[i] == '.') {
        ++i;
        mantissa += digits();
    }
    if (mantissa == 0) return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        if (digits() == 0) return false;
    }
    return i == text.size();
}

}  // namespace

std::string CheckNumber(std::string_view text, double min, double max) {
    const std::string range = "a number from " + Shown(min) + " to " + Shown(max);
    const std::string copy(text);
    // strtod in the C locale, not from_chars: the floating-point from_chars brings in libm,
    // one more library to load at every start of a program that is started once per label.
    static const locale_t c_locale = ::newlocale(LC_ALL_MASK, "C", locale_t{});
    double value = 0;
    bool in_range_of_double = false;
    if (IsDecimalNumber(text) && c_locale != locale_t{}) {
        errno = 0;
        char* end = nullptr;
        value = ::strtod_l(copy.c_str(), &end, c_locale);
        in_range_of_double = errno != ERANGE && end == copy.c_str() + copy.size();
    }
    if (!in_range_of_double || !std::isfinite(value)) return "\"" + copy + "\" is not " + range;
    if (!(value >= min && value <= max)) return copy + " is not " + range;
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
