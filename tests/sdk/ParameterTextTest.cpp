// The text bodies of configuration calls: what the SDK sends and how it reads replies.

#include <gtest/gtest.h>

#include <cstring>

#include "sdk/internal/ParameterText.h"
#include "sdk/qx_types.h"

namespace {

using qxnet::ConfigCommand;
using qxnet::FindConfigCommand;

// A view of the record's raw bytes, not a copy, so the record must outlive the span. The length is
// sizeof, padding included.
template <typename Record>
std::span<const uint8_t> Bytes(const Record& record) {
    return {reinterpret_cast<const uint8_t*>(&record), sizeof(record)};
}

TEST(ParameterText, ParsesLinesWhateverTheirEndingsAndBlanks) {
    const auto list = qxnet::ParseParameters(
        "Color.Brightness: 50\r\ncolor.contrast:7\n  junk line\n: nameless\n"
        "color.hue :\t-3 \r\nlast: no newline");
    // Four of the six lines count: one has no colon and one has nothing before it. Names match in
    // any letter case, blanks and tabs around name and value are dropped, and the last line needs
    // no line end.
    EXPECT_EQ(list.Size(), 4u);
    EXPECT_EQ(list.Find("color.brightness"), "50");
    EXPECT_EQ(list.Find("COLOR.CONTRAST"), "7");
    EXPECT_EQ(list.Find("color.hue"), "-3");
    EXPECT_EQ(list.Find("last"), "no newline");
    EXPECT_FALSE(list.Find("junk line"));
}

TEST(ParameterText, IntegersAreWholeAndInRange) {
    struct Case {
        const char* text;
        bool ok;
        int64_t value;
    };
    // The range passed below is -100 to 65535, so 65536 fails by one. The value of twenty nines
    // does not fit in 64 bits and must fail rather than wrap. A leading plus is accepted, but a
    // blank after the sign or a letter anywhere is not.
    const Case cases[] = {{"0", true, 0},      {"+17", true, 17},
                          {"-5", true, -5},    {"65535", true, 65535},
                          {"65536", false, 0}, {"", false, 0},
                          {"12a", false, 0},   {"0x10", false, 0},
                          {"- 1", false, 0},   {"99999999999999999999", false, 0}};
    for (const auto& c : cases) {
        const auto value = qxnet::ParseInteger(c.text, -100, 65535);
        EXPECT_EQ(value.has_value(), c.ok) << c.text;
        // The second condition keeps an empty result from being dereferenced once the check above
        // has failed.
        if (c.ok && value) {
            EXPECT_EQ(*value, c.value) << c.text;
        }
    }
}

TEST(ParameterText, ColourRoundTripsThroughSetBodyAndGetReply) {
    QX_COLOR_INFO_S color{};
    color.nBrightness = 64;
    color.nContrast = -1;
    color.nSaturation = 2147483647;
    // Written as a subtraction because 2147483648 does not fit in an int, so the literal with a
    // minus sign would have a wider type. Together with the saturation it covers both ends of the
    // 32-bit range.
    color.nHue = -2147483647 - 1;
    color.nSharpness = 0;
    const auto body = qxnet::EncodeSetBody(*FindConfigCommand(CMD_SetColorInfo), Bytes(color));
    ASSERT_TRUE(body);
    EXPECT_EQ(*body,
              "color.brightness: 64\r\ncolor.contrast: -1\r\ncolor.saturation: 2147483647\r\n"
              "color.hue: -2147483648\r\ncolor.sharpness: 0\r\n");

    QX_COLOR_INFO_S read{};
    // The SET body is decoded as a GET reply, so the two directions must agree on names and number
    // format.
    ASSERT_TRUE(qxnet::DecodeGetReply(*FindConfigCommand(CMD_GetColorInfo),
                                      qxnet::ParseParameters(*body),
                                      {reinterpret_cast<uint8_t*>(&read), sizeof(read)}));
    EXPECT_EQ(std::memcmp(&read, &color, sizeof(color)), 0);
}

TEST(ParameterText, SetBodiesOfTheClockTimeSyncAndUpgradeStart) {
    const QX_SYSTEM_TIME clock{8, 1700000000};
    // The record's first field, 8 here and 56 in the next record, has no line in the body.
    EXPECT_EQ(qxnet::EncodeSetBody(*FindConfigCommand(CMD_SetSystemTime), Bytes(clock)),
              "clock.seconds: 1700000000\r\n");

    QX_TIME_SYNC sync{56, 1700000001, 29, 0, "pool.ntp.example", 123, 6};
    EXPECT_EQ(qxnet::EncodeSetBody(*FindConfigCommand(CMD_SetTimeSync), Bytes(sync)),
              "timesync.seconds: 1700000001\r\ntimesync.param-a: 29\r\ntimesync.param-b: 0\r\n"
              "timesync.ntp-server: pool.ntp.example\r\ntimesync.ntp-port: 123\r\n"
              "timesync.param-c: 6\r\n");

    // This command's record is a single byte, so the span is given by hand.
    const uint8_t start = 1;
    EXPECT_EQ(qxnet::EncodeSetBody(*FindConfigCommand(CMD_UpdateFile), {&start, 1}),
              "upgrade.start: 1\r\n");
}

TEST(ParameterText, ATextThatWouldStartAnotherLineIsNotSent) {
    // A line end inside a text would turn the rest into a parameter of its own: the first value
    // would also set clock.seconds to 0. The encoder gives no body at all rather than a shortened
    // text.
    for (const char* server : {"ntp\r\nclock.seconds: 0", "ntp\nx: 1"}) {
        QX_TIME_SYNC sync{56, 1, 29, 0, {}, 123, 6};
        // The array was zeroed by the empty braces and the copy stops one short of its size, so
        // the text stays terminated and its line end is the only reason for refusal.
        std::strncpy(sync.szNtpServer, server, sizeof(sync.szNtpServer) - 1);
        EXPECT_FALSE(qxnet::EncodeSetBody(*FindConfigCommand(CMD_SetTimeSync), Bytes(sync)));
    }
    QX_TIME_SYNC unterminated{};
    // Fills the array to its last byte, leaving no terminator. The encoder has to stop at the end
    // of the field and refuse, not read on into the next one.
    std::memset(unterminated.szNtpServer, 'a', sizeof(unterminated.szNtpServer));
    EXPECT_FALSE(qxnet::EncodeSetBody(*FindConfigCommand(CMD_SetTimeSync), Bytes(unterminated)));
}

TEST(ParameterText, ChannelListReplies) {
    struct Case {
        const char* name;
        const char* reply;
        bool ok;
        uint32_t count;
        std::vector<std::string> names;
    };
    const std::string long_name(40, 'n');
    // The count reported is the larger of the stated count and the number of names: a count of 1
    // with two names gives 2, and a 9 without names stays 9. Five names also give 5, though only
    // the first four are stored. A reply with neither, or with a count that is no number, is
    // refused even if it holds a name.
    const Case cases[] = {
        {"count and names",
         "channels.count: 2\r\nchannels.name: main\r\nchannels.name: sub\r\n",
         true,
         2,
         {"main", "sub"}},
        {"names only",
         "channels.name: a\nchannels.name: b\nchannels.name: c\n",
         true,
         3,
         {"a", "b", "c"}},
        {"count only", "channels.count: 9\r\n", true, 9, {}},
        {"more names than room",
         "channels.name: 1\nchannels.name: 2\nchannels.name: 3\nchannels.name: 4\n"
         "channels.name: 5\n",
         true,
         5,
         {"1", "2", "3", "4"}},
        {"count below the names",
         "channels.count: 1\nchannels.name: a\nchannels.name: b\n",
         true,
         2,
         {"a", "b"}},
        {"zero", "channels.count: 0\r\n", true, 0, {}},
        {"nothing", "", false, 0, {}},
        {"bad count", "channels.count: two\nchannels.name: a\n", false, 0, {}},
        {"other group", "ports.upgrade: 8006\n", false, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QX_CHANNEL_LIST list{};
        std::memset(&list, 0, sizeof(list));
        const bool ok = qxnet::DecodeGetReply(*FindConfigCommand(CMD_GetChannelList),
                                              qxnet::ParseParameters(c.reply),
                                              {reinterpret_cast<uint8_t*>(&list), sizeof(list)});
        ASSERT_EQ(ok, c.ok);
        if (!ok) continue;
        EXPECT_EQ(list.dwCount, c.count);
        // Slots past the names received must read as empty strings, also when the count is larger
        // than the names.
        for (size_t i = 0; i < QX_CHANNEL_LIST_MAX; ++i)
            EXPECT_EQ(list.szChannel[i], i < c.names.size() ? c.names[i] : "") << i;
    }

    QX_CHANNEL_LIST list{};
    // A name that is too long is cut, not refused: of 40 letters 31 are kept.
    const std::string reply = "channels.name: " + long_name + "\n";
    ASSERT_TRUE(qxnet::DecodeGetReply(*FindConfigCommand(CMD_GetChannelList),
                                      qxnet::ParseParameters(reply),
                                      {reinterpret_cast<uint8_t*>(&list), sizeof(list)}));
    EXPECT_EQ(std::string(list.szChannel[0]), long_name.substr(0, 31));  // still terminated
}

TEST(ParameterText, CommunicationPortReplies) {
    struct Case {
        const char* reply;
        bool ok;
        uint32_t port;
    };
    // A port must lie between 1 and 65535, so 0 and 70000 are refused like a missing line. Lines
    // for other ports are ignored.
    const Case cases[] = {{"ports.upgrade: 8006\r\nports.rtsp: 554\r\n", true, 8006},
                          {"ports.upgrade: 65535", true, 65535},
                          {"ports.upgrade: 0", false, 0},
                          {"ports.upgrade: 70000", false, 0},
                          {"ports.rtsp: 554", false, 0}};
    for (const auto& c : cases) {
        QX_COMMUNICATION_PORT ports{};
        const bool ok = qxnet::DecodeGetReply(*FindConfigCommand(CMD_GetCommunicationPort),
                                              qxnet::ParseParameters(c.reply),
                                              {reinterpret_cast<uint8_t*>(&ports), sizeof(ports)});
        EXPECT_EQ(ok, c.ok) << c.reply;
        if (ok) {
            EXPECT_EQ(ports.dwUpgradePort, c.port) << c.reply;
        }
    }
}

TEST(ParameterText, ColourReplyMissingAFieldIsRefused) {
    // Four of the five colour fields are given and sharpness is missing. Accepting the reply would
    // pass off the zero in the record as the device's value.
    QX_COLOR_INFO_S color{};
    EXPECT_FALSE(qxnet::DecodeGetReply(
        *FindConfigCommand(CMD_GetColorInfo),
        qxnet::ParseParameters("color.brightness: 1\ncolor.contrast: 2\ncolor.saturation: 3\n"
                               "color.hue: 4\n"),
        {reinterpret_cast<uint8_t*>(&color), sizeof(color)}));
}

TEST(ParameterText, OnlyTheCarriedCommandsAreKnown) {
    // The other tests dereference the lookup's result unchecked, so a command lost from the table
    // would crash them; here it is reported by its number.
    for (uint32_t command : {CMD_GetChannelList, CMD_GetColorInfo, CMD_GetCommunicationPort,
                             CMD_SetColorInfo, CMD_SetTimeSync, CMD_UpdateFile, CMD_SetSystemTime})
        EXPECT_NE(FindConfigCommand(command), nullptr) << std::hex << command;
    EXPECT_EQ(FindConfigCommand(CMD_PtzFirst), nullptr);
    EXPECT_EQ(FindConfigCommand(0), nullptr);
}

}  // namespace
