#include <gtest/gtest.h>

#include <array>
#include <nlohmann/json.hpp>
#include <string>

#include "common/platform/Base64.h"
#include "tests/support/Sandbox.h"
#include "tools/camsim/DatagramLog.h"

namespace camsim {
namespace {

using namespace std::string_literals;

TEST(DatagramLogTest, Utf8Validity) {
    struct Case {
        std::string bytes;
        bool valid;
    };
    const std::array cases{
        Case{"SEARCH * KVT/1.0\r\n", true},
        Case{"Kamera G\xc3\xbc"
             "ney",
             true},
        Case{"\xe6\x91\x84", true},
        Case{"\xf0\x9f\x93\xb7", true},
        Case{"\0"s, true},
        Case{"\xc3", false},
        Case{"\xc0\xaf", false},
        Case{"\xed\xa0\x80", false},
        Case{"\xf5\x80\x80\x80", false},
        Case{"\xff", false},
        Case{"ab\x80", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsValidUtf8(c.bytes), c.valid) << platform::Base64Encode(c.bytes);
}

TEST(DatagramLogTest, LinesCarryThePayloadExactly) {
    testsupport::Sandbox sandbox;
    DatagramLog log;
    ASSERT_EQ(log.Open((sandbox / "log.jsonl").string()), "");
    const std::array payloads{"SEARCH * KVT/1.0 nLOCALIP=1.2.3.4#"s, "\x01\x02\xff"s, ""s, "a\0b"s};
    for (const auto& payload : payloads) {
        nlohmann::json line = {{"dir", "in"}};
        PutPayload(line, payload);
        log.Write(line);
    }
    log.Flush();
    const std::string text = sandbox.Read("log.jsonl");
    size_t start = 0;
    for (const auto& payload : payloads) {
        const size_t end = text.find('\n', start);
        ASSERT_NE(end, std::string::npos);
        const auto line = nlohmann::json::parse(text.substr(start, end - start));
        std::string got;
        if (line.contains("payload")) {
            got = line["payload"].get<std::string>();
        } else {
            const auto decoded = platform::Base64Decode(line["payload_base64"].get<std::string>());
            ASSERT_TRUE(decoded);
            got = *decoded;
        }
        EXPECT_EQ(got, payload);
        EXPECT_EQ(line["len"], payload.size());
        EXPECT_TRUE(line.contains("time"));
        EXPECT_TRUE(line.contains("mono_ms"));
        start = end + 1;
    }
}

TEST(DatagramLogTest, TimesAreUtcWithMilliseconds) {
    EXPECT_EQ(FormatUtcMillis(0), "1970-01-01T00:00:00.000Z");
    EXPECT_EQ(FormatUtcMillis(1'700'000'000'123), "2023-11-14T22:13:20.123Z");
}

}  // namespace
}  // namespace camsim
