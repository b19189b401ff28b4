/*
 * Checks the option validators, first as plain functions that return an empty string for an
 * accepted text and a message otherwise, then as CLI11 validators attached to options. In the
 * second form a refusal surfaces as a ParseError from parse().
 */
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "lorvex/cli/OptionChecks.h"

namespace cli {
namespace {

TEST(OptionChecks, NumbersOutsideTheRangeOrNotFiniteAreRefused) {
    struct Case {
        const char* text;
        bool ok;
    };
    // Both bounds are included. NaN needs care because ordering comparisons with it are false, so
    // a bare test for too small or too large would let it through; 1e999 and 1e-400 do not fit a
    // double. The count must match the rows, or the spare ones would hold a null text.
    const std::array<Case, 22> cases = {{
        {"0.5", true},   {"3600", true},      {"1", true},        {"2.25", true},
        {"1e3", true},   {"0.4999", false},   {"3600.01", false}, {"-1", false},
        {"nan", false},  {"NaN", false},      {"-nan", false},    {"inf", false},
        {"-inf", false}, {"infinity", false}, {"1e999", false},   {"1e-400", false},
        {"", false},     {"abc", false},      {"1.5x", false},    {" 1", false},
        {"0x10", false}, {"+2", false},
    }};
    for (const Case& c : cases)
        EXPECT_EQ(CheckNumber(c.text, 0.5, 3600).empty(), c.ok) << "\"" << c.text << "\"";
    EXPECT_NE(CheckNumber("nan", 0.5, 3600).find("0.5 to 3600"), std::string::npos);
}

TEST(OptionChecks, AddressesAndIds) {
    struct Case {
        const char* text;
        bool address_ok;
        bool id_ok;
    };
    const std::array<Case, 11> cases = {{
        {"192.168.1.10", true, true},
        {"0.0.0.0", true, true},
        {"255.255.255.255", true, true},
        {"999.1.1.1", false, true},
        {"abc", false, true},
        {"::1", false, true},
        {"1.2.3", false, true},
        {"1.2.3.4 ", false, true},
        {"", false, false},
        {"A-9#ID=B-1", false, false},
        {"CAM\n1", false, false},
    }};
    for (const Case& c : cases) {
        EXPECT_EQ(CheckIpv4Address(c.text).empty(), c.address_ok) << "\"" << c.text << "\"";
        EXPECT_EQ(CheckDeviceIdText(c.text).empty(), c.id_ok) << "\"" << c.text << "\"";
    }
}

// The validators stop the parse, so a subcommand's callback never sees a refused value.
TEST(OptionChecks, ValidatorsRefuseDuringTheParse) {
    struct Case {
        std::vector<std::string> args;
        bool ok;
    };
    const std::array<Case, 8> cases = {{
        {{"--seconds", "2"}, true},
        {{"--seconds", "nan"}, false},
        {{"--seconds", "inf"}, false},
        {{"--probes", "0"}, false},
        {{"--probes", "1.5"}, false},
        {{"--address", "999.1.1.1"}, false},
        {{"--id", ""}, false},
        {{"--id", "A-1", "--address", "10.0.0.1", "--probes", "3"}, true},
    }};
    for (const Case& c : cases) {
        // A fresh app per case keeps values and options from carrying over.
        CLI::App app;
        double seconds = 3;
        int probes = 2;
        std::string address, id;
        app.add_option("--seconds", seconds)->check(NumberIn(0.5, 3600));
        app.add_option("--probes", probes)->check(NumberIn(1, 3600));
        app.add_option("--address", address)->check(Ipv4Address());
        app.add_option("--id", id)->check(DeviceId());
        // CLI11 takes a vector of arguments last first, so --seconds 2 is handed over as 2,
        // --seconds.
        std::vector<std::string> reversed(c.args.rbegin(), c.args.rend());
        bool ok = true;
        try {
            app.parse(reversed);
        } catch (const CLI::ParseError&) {
            ok = false;
        }
        std::string shown;
        // Brackets make an empty argument visible in the failure message.
        for (const auto& a : c.args) shown += "[" + a + "]";
        EXPECT_EQ(ok, c.ok) << shown;
    }
}

}  // namespace
}  // namespace cli
