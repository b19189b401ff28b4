/*
 * Checks that IPv4 text is parsed strictly into a number with the first octet in the highest byte,
 * and that addresses and endpoints are formatted back from it.
 */
#include <gtest/gtest.h>

#include <array>

#include "common/platform/Ipv4.h"

namespace platform {
namespace {

TEST(Ipv4, ParsesOnlyStrictDottedDecimal) {
    struct Case {
        const char* text;
        std::optional<uint32_t> expected;
    };
    const std::array cases = {
        Case{"192.168.1.10", 0xC0A8010Au},    Case{"0.0.0.0", 0u},
        Case{"255.255.255.255", 0xFFFFFFFFu}, Case{"256.1.1.1", std::nullopt},
        Case{"1.2.3", std::nullopt},          Case{"1.2.3.4.5", std::nullopt},
        Case{"1.2.3.4 ", std::nullopt},       Case{"", std::nullopt},
        Case{"a.b.c.d", std::nullopt},        Case{"1..2.3", std::nullopt},
        Case{"0001.2.3.4", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseIpv4(c.text), c.expected) << c.text;
}

TEST(Ipv4, FormatsRoundTrip) {
    EXPECT_EQ(FormatIpv4(0xC0A8010Au), "192.168.1.10");
    EXPECT_EQ(FormatEndpoint({0x7F000001u, 2010}), "127.0.0.1:2010");
}

}  // namespace
}  // namespace platform
