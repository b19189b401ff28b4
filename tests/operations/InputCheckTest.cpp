/*
 * Runs typed ports and dotted addresses through the input checks and compares the outcome with
 * tables of accepted and refused texts. No channel, clock or device takes part, so each case
 * depends on its text alone.
 */
#include <gtest/gtest.h>

#include <array>

#include "common/platform/Ipv4.h"
#include "lorvex/operations/InputCheck.h"

namespace operations {
namespace {

TEST(InputCheck, PortsAreNumbersFromOneTo65535) {
    struct Case {
        const char* typed;
        int port;  // 0: refused
    };
    // Blanks around the number and leading zeros are accepted, and "0554" is read as decimal 554.
    // A sign, a letter or a blank inside refuses the whole text.
    const std::array<Case, 12> cases = {{
        {"1", 1},
        {"65535", 65535},
        {" 8080\t", 8080},
        {"0554", 554},
        {"0", 0},
        {"65536", 0},
        {"99999999999", 0},
        {"", 0},
        {"  ", 0},
        {"+80", 0},
        {"8o", 0},
        {"80 81", 0},
    }};
    // A refusal comes back as an empty value and is mapped to 0, which can stand for it because 0
    // is no valid port.
    for (const auto& c : cases) EXPECT_EQ(ParsePort(c.typed).value_or(0), c.port) << c.typed;
    EXPECT_EQ(CheckPorts("554", "80"), 0u);
    EXPECT_EQ(CheckPorts("x", "0"), kMsgRtspPortInvalid) << "the RTSP port is read first";
    EXPECT_EQ(CheckPorts("554", "0"), kMsgWebPortInvalid);
}

TEST(InputCheck, AnAddressIsFourBytesNeverClampedNorBlankAsZero) {
    struct Case {
        const char* typed;
        const char* address;  // nullptr: refused
    };
    const std::array<Case, 11> cases = {{
        {"192.168.1.20", "192.168.1.20"},
        {"0.0.0.0", "0.0.0.0"},
        {"255.255.255.255", "255.255.255.255"},
        {"010.1.1.1", "10.1.1.1"},
        {"192.168.1.256", nullptr},
        {"192.168.1.2555", nullptr},
        {"192.168.1a.20", nullptr},
        {"192.168..20", nullptr},
        {"192.168.1", nullptr},
        {"192.168.1.20.5", nullptr},
        {"192.168.1. 20", nullptr},
    }};
    for (const auto& c : cases) {
        const auto parsed = ParseDottedIpv4(c.typed);
        if (c.address == nullptr) {
            EXPECT_FALSE(parsed.has_value()) << c.typed;
        } else {
            ASSERT_TRUE(parsed.has_value()) << c.typed;
            EXPECT_EQ(platform::FormatIpv4(*parsed), c.address) << c.typed;
        }
    }
    EXPECT_EQ(ParseIpFields(IpFieldsOf(0xC0A80114u)), 0xC0A80114u);
    // The blank second field refuses the address; it must not turn into 10.0.0.1.
    EXPECT_FALSE(ParseIpFields({"10", "", "0", "1"}));
}

}  // namespace
}  // namespace operations
