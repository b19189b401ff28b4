/*
 * Plays the client side of a package upload against a simulated device, byte for byte but without
 * a socket. A connection may open with a query, to which the device answers the offset where it
 * wants the data to start; without a query the package comes plain from byte 0. UploadSession
 * lives for one connection, while settings and record stay with the device, and that is how a cut
 * transfer can resume. Calls go Feed for each piece, then End, unless a result asks to close.
 */
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tools/camsim/UpgradeDevice.h"

namespace camsim {
namespace {

using Bytes = std::vector<uint8_t>;

// Type 16 and payload length 8, two bytes each, then both values with the high byte first: a
// length of 10,000 = 0x2710 is sent as 0, 0, 0x27, 0x10.
Bytes Query(uint32_t length, uint32_t time) {
    Bytes out{0, 16, 0, 8};
    for (const uint32_t v : {length, time}) {
        for (int shift = 24; shift >= 0; shift -= 8)
            out.push_back(static_cast<uint8_t>(v >> shift));
    }
    return out;
}

// The content depends only on the position, so a shorter package is the beginning of a longer one.
Bytes Package(size_t size) {
    Bytes out(size);
    if (!out.empty()) out[0] = 0x1f;  // a gzip head, as a real package has
    for (size_t i = 1; i < size; ++i) out[i] = static_cast<uint8_t>(i * 7 + 3);
    return out;
}

// Hashes the package in one go, to compare with the digest the device reaches over several pieces
// and connections.
std::string Sha(const Bytes& data) {
    unsigned char digest[32];
    unsigned int size = 0;
    EVP_Digest(data.data(), data.size(), digest, &size, EVP_sha256(), nullptr);
    std::string out;
    for (unsigned int i = 0; i < size; ++i) {
        static const char kHex[] = "0123456789abcdef";
        out += kHex[digest[i] >> 4];
        out += kHex[digest[i] & 15];
    }
    return out;
}

std::string Answer(uint16_t length, uint32_t offset) {
    // Built from a list of characters, not from a literal, because the zero bytes would end a C
    // string. The longer form adds four zero bytes after the offset.
    std::string out{0, 17, static_cast<char>(length >> 8), static_cast<char>(length & 0xFF)};
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>(offset >> shift);
    if (length == 8) out.append(4, '\0');
    return out;
}

// What outlasts a connection; passing the same Device to Connect twice is a reconnect.
struct Device {
    UpgradeSettings settings;
    UploadRecord record;
};

// One connection: query (optional), then data from `from`; the result of the last call.
UploadSession::Result Connect(Device& device, const Bytes& package, bool query, size_t from,
                              std::string* answer = nullptr, bool end = true) {
    UploadSession session;
    UploadSession::Result result;
    if (query) {
        result = session.Feed(device.settings, device.record,
                              Query(static_cast<uint32_t>(package.size()), 1234));
        if (answer) *answer = result.answer;
        // A cut or a refusal ends the connection at once: nothing more is fed, and End is not
        // called.
        if (result.close) return result;
    }
    // In pieces, as TCP delivers it.
    for (size_t at = from; at < package.size(); at += 1000) {
        const size_t n = std::min<size_t>(1000, package.size() - at);
        result = session.Feed(device.settings, device.record, std::span(package.data() + at, n));
        if (result.close) return result;
    }
    // Without End the caller sees the result of the last Feed, as on a connection that is still
    // open.
    if (!end) return result;
    return session.End(device.settings, device.record);
}

TEST(UploadSessionTest, HeldAnswerResumesAfterACut) {
    const Bytes package = Package(10'000);
    Device device;
    // Pieces are 1000 bytes, so the cut falls inside the fourth one; its first 500 bytes must
    // still count, to give 3,500 held. The same setting does not cut the second connection.
    device.settings.cut_at = {3'500};
    std::string answer;
    auto first = Connect(device, package, true, 0, &answer);
    EXPECT_EQ(answer, Answer(4, 0));
    EXPECT_TRUE(first.close);
    EXPECT_TRUE(first.reset);
    EXPECT_FALSE(first.completed);
    EXPECT_EQ(device.record.held, 3'500u);
    EXPECT_EQ(device.record.cuts, 1u);

    auto second = Connect(device, package, true, 3'500, &answer);
    EXPECT_EQ(answer, Answer(4, 3'500));
    EXPECT_TRUE(second.completed);
    EXPECT_TRUE(device.record.complete);
    EXPECT_EQ(device.record.sha256, Sha(package));
    EXPECT_EQ(device.record.resumed, 1u);
}

TEST(UploadSessionTest, AnotherPackageStartsAfresh) {
    Device device;
    device.settings.cut_at = {100};
    Connect(device, Package(5'000), true, 0);
    ASSERT_EQ(device.record.held, 100u);
    std::string answer;
    // This package starts with the same 5,000 bytes and its query carries the same time, so the
    // length alone tells the device that the 100 held bytes belong to something else.
    const Bytes other = Package(6'000);
    EXPECT_TRUE(Connect(device, other, true, 0, &answer).completed);
    EXPECT_EQ(answer, Answer(4, 0));
    EXPECT_EQ(device.record.sha256, Sha(other));
}

// Answers that send the client to a plain transfer on a new connection.
TEST(UploadSessionTest, WrongOrSilentAnswerThenPlainTransfer) {
    struct Case {
        const char* answer;
        std::string expected;
    };
    const Case cases[] = {{"wrong", Answer(8, 0)}, {"silent", ""}};
    for (const auto& c : cases) {
        Device device;
        ASSERT_EQ(ApplyUpgradeJson(device.settings, {{"answer", c.answer}}), "");
        const Bytes package = Package(7'777);
        // A starting value that no answer can equal, so the empty text in the silent case proves
        // that the result was really stored.
        std::string answer = "unset";
        // Starting at the end of the package sends the query and no data, as a client does that
        // gives up on the answer.
        auto first = Connect(device, package, true, package.size(), &answer, false);
        EXPECT_EQ(answer, c.expected) << c.answer;
        EXPECT_FALSE(first.completed) << c.answer;
        auto second = Connect(device, package, false, 0);
        EXPECT_TRUE(second.completed) << c.answer;
        EXPECT_EQ(device.record.sha256, Sha(package)) << c.answer;
        EXPECT_EQ(device.record.plain, 1u) << c.answer;
    }
}

TEST(UploadSessionTest, FixedOffsetAndEmptyPackage) {
    Device device;
    ASSERT_EQ(ApplyUpgradeJson(device.settings, {{"answer", "offset"}, {"offset", 40}}), "");
    const Bytes package = Package(100);
    std::string answer;
    Connect(device, package, true, 40, &answer);
    EXPECT_EQ(answer, Answer(4, 40));
    EXPECT_TRUE(device.record.complete);
    EXPECT_TRUE(device.record.gap);  // it never had bytes 0 .. 39

    Device empty;
    // With no bytes to feed, the query is all that arrives; End then completes the transfer with
    // the digest of empty input.
    auto result = Connect(empty, {}, true, 0, &answer);
    EXPECT_EQ(answer, Answer(4, 0));
    EXPECT_TRUE(result.completed);
    EXPECT_EQ(empty.record.sha256, Sha({}));
}

TEST(UploadSessionTest, AConnectionWithoutBytesChangesNothing) {
    Device device;
    device.settings.cut_at = {10};
    Connect(device, Package(50), true, 0);
    UploadSession probe;
    // A connection that closes without a byte must not pass for an empty plain transfer, which
    // would wipe the 10 bytes held for resuming.
    auto result = probe.End(device.settings, device.record);
    EXPECT_FALSE(result.completed);
    EXPECT_EQ(device.record.held, 10u);
}

TEST(UpgradeSettingsTest, BadValuesNameTheKey) {
    const std::pair<const char*, const char*> cases[] = {
        {R"({"answer":"maybe"})", "upgrade.answer"},
        {R"({"reboot_ms":-1})", "upgrade.reboot_ms"},
        {R"({"cut_at":[0]})", "upgrade.cut_at"},
        {R"({"colour":1})", "upgrade.colour"},
    };
    for (const auto& [text, key] : cases) {
        UpgradeSettings settings;
        const auto error = ApplyUpgradeJson(settings, nlohmann::json::parse(text));
        EXPECT_EQ(error.rfind(key, 0), 0u) << text << ": " << error;
    }
    UpgradeSettings settings;
    // With no version configured, the next one is derived: the part from the dash on is dropped
    // and ".1" added. A configured version is used as it stands.
    EXPECT_EQ(VersionAfter(settings, "V2.1-RESCUE"), "V2.1.1");
    settings.version_after = "V3";
    EXPECT_EQ(VersionAfter(settings, "V2.1"), "V3");
}

}  // namespace
}  // namespace camsim
