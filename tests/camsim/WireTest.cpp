/*
 * Checks both directions of the discovery text protocol. Requests go through ParseRequest(), whose
 * result names a kind and fills the part belonging to it, or reports an error. Replies start as a
 * JSON entry that BuildEntry() turns into a device, go through BuildSearchReply(), and are split
 * back into a map by ReadFields() so that single fields can be compared without fixing their
 * order.
 */
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "tools/camsim/Fleet.h"
#include "tools/camsim/Wire.h"

namespace camsim {
namespace {

using namespace std::string_literals;

TEST(WireTest, ReadsProbesCommandsAndAddressChanges) {
    // What first and second mean depends on kind; they are not compared when error is set or the
    // kind is kUnknown.
    struct Case {
        std::string payload;
        RequestKind kind;
        std::string first;   // local_ip, id
        std::string second;  // local_port, command / ip
        std::string error;
    };
    // The case with an embedded NUL needs its s suffix: a plain literal would be cut at the NUL
    // while the payload is built, and the parser would not see the bytes after it. A broken
    // request keeps its kind, so a missing RzmCmd still gives kCommand, with the error set.
    const std::array cases{
        Case{"SEARCH * KVT/1.0 nLOCALIP=192.168.1.5#LOCALPORT=2010#LOCALMAC=00-11-22-33-44-55#",
             RequestKind::kSearch, "192.168.1.5", "2010", ""},
        Case{"SEARCH * KVT/1.0 LOCALIP=10.0.0.7#LOCALPORT=2010#LOCALMAC=#", RequestKind::kSearch,
             "10.0.0.7", "2010", ""},
        Case{"SEARCH * KVT/1.0 ", RequestKind::kSearch, "", "", ""},
        Case{"RZMMETHOD * KVT/1.0\r\nID=ABC#RzmCmd=ethcfg -act list#", RequestKind::kCommand, "ABC",
             "ethcfg -act list", ""},
        Case{"RZMMETHOD * KVT/1.0\r\nID=ABC#RzmCmd=osdcfg -act set -nameen 1 -name \"x y\"#",
             RequestKind::kCommand, "ABC", "osdcfg -act set -nameen 1 -name \"x y\"", ""},
        Case{"RZMMETHOD * KVT/1.0\r\nID=ABC#RzmCmd=#", RequestKind::kCommand, "ABC", "", ""},
        Case{"RZMMETHOD * KVT/1.0\r\nRzmCmd=x#", RequestKind::kCommand, "", "", "no ID field"},
        Case{"RZMMETHOD * KVT/1.0\r\nID=ABC#", RequestKind::kCommand, "", "", "no RzmCmd field"},
        Case{"IPSET * KVT/1.0\r\nID=ABC#IP=192.168.1.20#SubMask=255.255.255.0#GateWay=192.168.1.1#",
             RequestKind::kIpSet, "ABC", "192.168.1.20", ""},
        Case{"IPSET * KVT/1.0\r\nID=ABC#IP=192.168.1.20#GateWay=192.168.1.1#", RequestKind::kIpSet,
             "", "", "no SubMask field"},
        // A C string ends at its NUL: what follows is not read.
        Case{"RZMMETHOD * KVT/1.0\r\nID=ABC#RzmCmd=vicfg -act list#\0garbage"s,
             RequestKind::kCommand, "ABC", "vicfg -act list", ""},
        Case{"HELLO", RequestKind::kUnknown, "", "", ""},
        Case{"", RequestKind::kUnknown, "", "", ""},
    };
    for (const auto& c : cases) {
        const Request request = ParseRequest(c.payload);
        SCOPED_TRACE("payload: " + c.payload);
        EXPECT_EQ(request.kind, c.kind);
        EXPECT_EQ(request.error, c.error);
        if (!c.error.empty()) continue;
        if (c.kind == RequestKind::kSearch) {
            EXPECT_EQ(request.search.local_ip, c.first);
            EXPECT_EQ(request.search.local_port, c.second);
        } else if (c.kind == RequestKind::kCommand) {
            EXPECT_EQ(request.command.id, c.first);
            EXPECT_EQ(request.command.command, c.second);
        } else if (c.kind == RequestKind::kIpSet) {
            EXPECT_EQ(request.ipset.id, c.first);
            EXPECT_EQ(request.ipset.ip, c.second);
        }
    }
}

// The two payloads differ only in the n before LOCALIP, so that letter alone decides
// broadcast_form.
TEST(WireTest, TellsTheTwoProbeForms) {
    EXPECT_TRUE(ParseRequest("SEARCH * KVT/1.0 nLOCALIP=1.2.3.4#LOCALPORT=2010#LOCALMAC=#")
                    .search.broadcast_form);
    EXPECT_FALSE(ParseRequest("SEARCH * KVT/1.0 LOCALIP=1.2.3.4#LOCALPORT=2010#LOCALMAC=#")
                     .search.broadcast_form);
}

// Reads a reply the way the wire describes it: "Key:" anywhere, the value up to the next CR.
std::map<std::string, std::string> ReadFields(const std::string& reply) {
    // A line counts only if it starts with "Device-" and has a colon; a repeated key keeps its
    // last value.
    std::map<std::string, std::string> fields;
    size_t pos = 0;
    while (pos < reply.size()) {
        const size_t end = reply.find("\r\n", pos);
        // Without a further CRLF, end is npos, and substr() clamps the huge count to the rest of
        // the reply.
        const std::string line = reply.substr(pos, end - pos);
        const size_t colon = line.find(':');
        // The split is at the first colon, so a value such as a MAC address may contain more of
        // them.
        if (colon != std::string::npos && line.rfind("Device-", 0) == 0)
            fields[line.substr(0, colon)] = line.substr(colon + 1);
        // npos + 2 would wrap round to 1 and the loop would start over without end.
        if (end == std::string::npos) break;
        pos = end + 2;
    }
    return fields;
}

TEST(WireTest, SearchReplyCarriesEveryDiscoveryField) {
    uint64_t number = 1;
    auto devices =
        BuildEntry(nlohmann::json::parse(R"({"id": "ABC", "ip": "192.168.1.20", "solution": "grain",
        "name": "Gate 1", "rtsp_port": 8554, "update": "35"})"),
                   number, "test");
    const std::string reply = BuildSearchReply(devices.at(0).state);
    const auto fields = ReadFields(reply);
    const std::map<std::string, std::string> expected{
        {"Device-ID", "ABC"},
        {"Device-IP", "192.168.1.20"},
        {"Device-Name", "Gate 1"},
        {"Device-RtspPort", "8554"},
        {"Device-WebPort", "80"},
        {"Device-Solution", "grain"},
        {"Device-NetType", "0"},
        {"Device-WIFI-IP", ""},
        {"Device-Update", "35"},
        {"Device-Mask", "255.255.255.0"},
        {"Device-GateWay", "192.168.1.1"},
    };
    for (const auto& [key, value] : expected) {
        // Ends the test on a missing key, since at() below would throw.
        ASSERT_TRUE(fields.count(key)) << key << " missing in\n" << reply;
        EXPECT_EQ(fields.at(key), value) << key;
    }
    // Only presence is checked, as the entry gives no values for these.
    for (const char* key : {"Device-Channels", "Device-Mode", "Device-VerKernel",
                            "Device-VerServer", "Device-VerWeb", "Device-Config", "Device-MAC"}) {
        EXPECT_TRUE(fields.count(key)) << key << " missing";
    }
    // Every field ends with CR; no NUL travels.
    EXPECT_EQ(reply.substr(reply.size() - 2), "\r\n");
    EXPECT_EQ(reply.find('\0'), std::string::npos);
}

TEST(WireTest, WifiOnlyDeviceReportsNoWiredAddress) {
    uint64_t number = 1;
    auto devices = BuildEntry(nlohmann::json::parse(R"({"net": "wifi", "wifi_ip": "192.168.3.9"})"),
                              number, "test");
    const auto fields = ReadFields(BuildSearchReply(devices.at(0).state));
    // The field must still be sent, with an empty value: at() throws for a missing key.
    EXPECT_EQ(fields.at("Device-IP"), "");
    EXPECT_EQ(fields.at("Device-WIFI-IP"), "192.168.3.9");
    EXPECT_EQ(fields.at("Device-NetType"), "1");
}

}  // namespace
}  // namespace camsim
