// The recorder calls' bodies: what the SDK sends and how it reads the replies.

#include <gtest/gtest.h>

#include <array>
#include <clocale>

#include "sdk/internal/RecorderText.h"

namespace {

TEST(RecorderText, BlockBodiesCarryTheBytesWhole) {
    // Zero, 0xFF and the characters that structure a header line: raw, they would cut the body
    // apart. In Base64, 00 FF 0D becomes AP8N and 0A 3A becomes Cjo=.
    const std::array<uint8_t, 5> input{0, 0xFF, '\r', '\n', ':'};
    EXPECT_EQ(qxnet::EncodeBlockRead(0x50000012, input, 1180),
              "nvr.block: 0x50000012\r\nnvr.input: AP8NCjo=\r\nnvr.size: 1180\r\n");
    // Empty input drops the nvr.input line altogether instead of sending it without a value.
    EXPECT_EQ(qxnet::EncodeBlockRead(0x50000023, {}, 1024),
              "nvr.block: 0x50000023\r\nnvr.size: 1024\r\n");
    EXPECT_EQ(qxnet::EncodeBlockWrite(0x60000013, input),
              "nvr.block: 0x60000013\r\nnvr.data: AP8NCjo=\r\n");
}

TEST(RecorderText, BlockRepliesMustNameTheBlockAndAgreeOnTheLength) {
    struct Case {
        const char* reply;
        bool ok;
    };
    // AP8= is the two bytes 00 FF, so length 2 agrees and 3 does not. Zero length with empty data
    // is a valid, empty reply; names ignore case and lines may end in a bare line feed.
    const Case cases[] = {
        {"nvr.block: 0x50000003\r\nnvr.length: 2\r\nnvr.data: AP8=\r\n", true},
        {"NVR.Block: 0x50000003\nnvr.length: 0\nnvr.data:\n", true},
        {"nvr.block: 0x50000004\r\nnvr.length: 2\r\nnvr.data: AP8=\r\n", false},
        {"nvr.block: 0x50000003\r\nnvr.length: 3\r\nnvr.data: AP8=\r\n", false},
        {"nvr.block: 0x50000003\r\nnvr.data: AP8=\r\n", false},
        {"nvr.block: 0x50000003\r\nnvr.length: 2\r\nnvr.data: AP8*\r\n", false},
        {"nvr.block: 0x50000003x\r\nnvr.length: 2\r\nnvr.data: AP8=\r\n", false},
    };
    for (const auto& c : cases) {
        const auto data = qxnet::DecodeBlockReply(0x50000003, qxnet::ParseParameters(c.reply));
        EXPECT_EQ(data.has_value(), c.ok) << c.reply;
    }
}

TEST(RecorderText, MediaTextsBecomeOneSegment) {
    // Slash, equals sign and ampersand are escaped, so the text cannot split into several path
    // segments.
    EXPECT_EQ(qxnet::MediaSegment("media=0/channel=1&level=0"),
              "media%3D0%2Fchannel%3D1%26level%3D0");
    for (const char* bad : {"", "media=0 x", "media=0\r\n", "m\x7f"})
        EXPECT_FALSE(qxnet::MediaSegment(bad)) << bad;
    EXPECT_FALSE(qxnet::MediaSegment(std::string(256, 'a')));
}

TEST(RecorderText, PositionsUseADecimalPointInAnyLocale) {
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // Copied because a later setlocale call may overwrite the string it returned.
    const std::string saved = previous != nullptr ? previous : "C";
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");  // where installed: a decimal comma
    EXPECT_EQ(qxnet::EncodeVodPosition(60.5), "vod.position: 60.500\r\n");
    // 12.25 is exact in binary, so comparing for equality is sound.
    EXPECT_EQ(qxnet::DecodeVodPosition(qxnet::ParseParameters("vod.position: 12.250\r\n")), 12.25);
    std::setlocale(LC_NUMERIC, saved.c_str());
    // A comma is refused outright, not read as 1 with the rest dropped.
    EXPECT_FALSE(qxnet::DecodeVodPosition(qxnet::ParseParameters("vod.position: 1,5\r\n")));
    EXPECT_FALSE(qxnet::DecodeVodPosition(qxnet::ParseParameters("vod.speed: 1\r\n")));
    EXPECT_EQ(qxnet::EncodeVodSpeed(3, true), "vod.back-speed: 3\r\n");
    EXPECT_EQ(qxnet::EncodeVodPause(true), "vod.pause: 1\r\n");
}

}  // namespace
