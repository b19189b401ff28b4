/*
 * Checks both ends of the device search: the probe text that is sent out and the parsing of the
 * reply text that comes back. Replies are lines of key, colon and value, each ended by a carriage
 * return. GetReplyField looks up one key, while ParseSearchReply fills a whole record and derives
 * the address, upgrade and rescue marks from it. The last test ties the two together by using the
 * single lookup as the reference for the full parser.
 */
#include <gtest/gtest.h>

#include <array>

#include "lorvex/discovery/DeviceSearch.h"

namespace discovery {
namespace {

TEST(SearchProbe, BothFormsAreByteExact) {
    const std::string broadcast = BuildBroadcastProbe("192.168.1.5", 2010, "00-11-22-33-44-55");
    const std::string multicast = BuildMulticastProbe("192.168.1.5", 2010, "00-11-22-33-44-55");
    EXPECT_EQ(broadcast,
              "SEARCH * KVT/1.0 nLOCALIP=192.168.1.5#LOCALPORT=2010#LOCALMAC=00-11-22-33-44-55#");
    EXPECT_EQ(multicast,
              "SEARCH * KVT/1.0 LOCALIP=192.168.1.5#LOCALPORT=2010#LOCALMAC=00-11-22-33-44-55#");
    // The lengths differ by one because only the broadcast form has the n before LOCALIP.
    EXPECT_EQ(broadcast.size(), 80u);
    EXPECT_EQ(multicast.size(), 79u);
    // An empty MAC keeps its key and closing mark, so the number of fields stays the same.
    EXPECT_EQ(BuildMulticastProbe("10.0.0.7", 2010, ""),
              "SEARCH * KVT/1.0 LOCALIP=10.0.0.7#LOCALPORT=2010#LOCALMAC=#");
}

TEST(GetReplyField, ReadsUpToCarriageReturn) {
    struct Case {
        const char* text;
        const char* key;
        const char* expected;
    };
    const std::array cases = {
        Case{"Device-ID:ABC\r\nDevice-IP:192.168.1.20\r\n", "Device-ID", "ABC"},
        Case{"Device-ID:ABC\r\nDevice-IP:192.168.1.20\r\n", "Device-IP", "192.168.1.20"},
        Case{"Device-ID:ABC\r\nDevice-IP:192.168.1.20", "Device-IP", ""},  // no CR after it
        Case{"Device-Name: Gate\r\n", "Device-Name", " Gate"},             // blank stays
        Case{"Device-ID:ABC\r\n", "Device-Name", ""},
        Case{"Device-WIFI-IP:1.2.3.4\r\nDevice-IP:5.6.7.8\r\n", "Device-IP", "5.6.7.8"},
        Case{"Device-ID:\r\n", "Device-ID", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetReplyField(c.text, c.key), c.expected) << c.text << " / " << c.key;
}

TEST(ParseSearchReply, OnlyTheFieldsGivenAreSet) {
    const auto parsed = ParseSearchReply("Device-ID:ABC\r\nDevice-IP:192.168.1.20\r\n", 77);
    EXPECT_EQ(parsed.record.ID, "ABC");
    EXPECT_EQ(parsed.record.IP, "192.168.1.20");
    EXPECT_EQ(parsed.record.Address, "192.168.1.20");
    EXPECT_EQ(parsed.record.Name, "");
    EXPECT_EQ(parsed.record.WifiIP, "");
    // The second argument of ParseSearchReply ends up here unchanged; the reply itself carries no
    // time.
    EXPECT_EQ(parsed.record.LastSeen, 77u);
    // The reply does not mention this value, and -1 marks it as unknown.
    EXPECT_EQ(parsed.record.MainVencSize, -1);
    EXPECT_TRUE(parsed.HasAddress());
}

TEST(ParseSearchReply, WifiAddressCountsOnlyForNetTypesOneAndTwo) {
    struct Case {
        const char* net_type;
        bool listed;
    };
    for (const auto& c :
         std::array{Case{"1", true}, Case{"2", true}, Case{"0", false}, Case{"", false}}) {
        // Device-IP is present but empty, so the Wi-Fi address is the only one the record could
        // take. With net type 1 or 2 it fills both IP and WifiIP; otherwise the device has no
        // address.
        const std::string text = std::string("Device-ID:W\r\nDevice-IP:\r\nDevice-NetType:") +
                                 c.net_type + "\r\nDevice-WIFI-IP:192.168.3.9\r\n";
        const auto parsed = ParseSearchReply(text, 0);
        EXPECT_EQ(parsed.HasAddress(), c.listed) << "net type " << c.net_type;
        if (c.listed) {
            EXPECT_EQ(parsed.record.IP, "192.168.3.9");
            EXPECT_EQ(parsed.record.WifiIP, "192.168.3.9");
        }
    }
}

TEST(ParseSearchReply, UpgradeAndRescueMarks) {
    struct Case {
        const char* solution;
        const char* update;
        bool upgrading;
    };
    // An upgrade needs both a solution that reports progress and a number from 1 to 99. The values
    // 0 and 100 lie just outside that range, and vatics with 35 shows that the number alone is not
    // enough.
    const std::array cases = {
        Case{"grain", "35", true},   Case{"nxp", "1", true},    Case{"mstar", "99", true},
        Case{"grain", "100", false}, Case{"grain", "0", false}, Case{"vatics", "35", false},
        Case{"other", "35", false},  Case{"anyka", "x", false},
    };
    for (const auto& c : cases) {
        const std::string text =
            std::string("Device-ID:U\r\nDevice-IP:10.0.0.1\r\nDevice-Solution:") + c.solution +
            "\r\nDevice-Update:" + c.update + "\r\n";
        const auto parsed = ParseSearchReply(text, 0);
        EXPECT_EQ(parsed.reports_upgrade, c.upgrading) << c.solution << " " << c.update;
        EXPECT_EQ(parsed.record.Upgrading, c.upgrading ? 1 : 0);
    }
    // The rescue mark depends on upper case: V2-RESCUE sets it and V2-rescue does not.
    EXPECT_EQ(
        ParseSearchReply("Device-ID:R\r\nDevice-IP:1.1.1.1\r\nDevice-VerServer:V2-RESCUE\r\n", 0)
            .record.Rescue,
        1);
    EXPECT_EQ(
        ParseSearchReply("Device-ID:R\r\nDevice-IP:1.1.1.1\r\nDevice-VerServer:V2-rescue\r\n", 0)
            .record.Rescue,
        0);
}

// The one-walk parser takes each key's value exactly as a search for that key alone does.
TEST(ParseSearchReply, AgreesWithTheSearchForEachKey) {
    // These texts put keys where a parser that walks the reply once could go astray: inside
    // another key's value, inside a longer word, twice, next to stray colons, or without a closing
    // carriage return.
    const std::array texts = {
        "Device-ID:ABC\r\nDevice-IP:192.168.1.20\r\n",
        "Device-Name:Device-ID:inside\r\nDevice-ID:outer\r\nDevice-IP:1.2.3.4\r\n",
        "XDevice-IP:9.9.9.9\rDevice-IP:1.1.1.1\r",           // a key inside a longer word counts
        "Device-ID:A\r\nDevice-ID:B\r\nDevice-IP:10.0.0.1",  // the first wins; no CR: empty
        "Device-WIFI-IP:1.2.3.4\r\nDevice-IP:5.6.7.8\r\nDevice-NetType:1\r\n",
        "Device-NetType:2\r\nDevice-IP:\r\nDevice-WIFI-IP:192.168.3.9\r\n",
        "Device-ID::colon:s\r\nDevice-Name:a\rb\r\nDevice-Update:35\r\nDevice-Solution:grain\r",
        "::::Device-:Device-ID\r:Device-IP:3.3.3.3\r",
        "Device-VerServer:V2-RESCUE\r\nDevice-IP:1.1.1.1\r\nDevice-Config:abc\r\n",
        "",
    };
    for (const std::string text : texts) {
        const DeviceInfo r = ParseSearchReply(text, 5).record;
        const auto get = [&](const char* key) { return GetReplyField(text, key); };
        EXPECT_EQ(r.ID, get("Device-ID")) << text;
        EXPECT_EQ(r.Name, get("Device-Name")) << text;
        EXPECT_EQ(r.Channels, get("Device-Channels")) << text;
        EXPECT_EQ(r.Mode, get("Device-Mode")) << text;
        EXPECT_EQ(r.RtspPort, get("Device-RtspPort")) << text;
        EXPECT_EQ(r.WebPort, get("Device-WebPort")) << text;
        EXPECT_EQ(r.VerKernel, get("Device-VerKernel")) << text;
        EXPECT_EQ(r.VerServer, get("Device-VerServer")) << text;
        EXPECT_EQ(r.VerWeb, get("Device-VerWeb")) << text;
        EXPECT_EQ(r.NetType, get("Device-NetType")) << text;
        EXPECT_EQ(r.Config, get("Device-Config")) << text;
        EXPECT_EQ(r.Update, get("Device-Update")) << text;
        EXPECT_EQ(r.Solution, get("Device-Solution")) << text;
        // The record is not a plain copy for the two addresses, so the rule for net types 1 and 2
        // is repeated here to work out what to expect.
        const bool wifi = r.NetType == "1" || r.NetType == "2";
        EXPECT_EQ(r.WifiIP, wifi ? get("Device-WIFI-IP") : "") << text;
        const std::string ip = get("Device-IP");
        EXPECT_EQ(r.IP, ip.empty() && wifi ? get("Device-WIFI-IP") : ip) << text;
    }
}

}  // namespace
}  // namespace discovery
