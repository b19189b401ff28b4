// camsim's recorder model without sockets: media texts, blocks, users, playback positions
// and its state keys.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "tools/camsim/DeviceState.h"
#include "tools/camsim/Fleet.h"
#include "tools/camsim/Recorder.h"

namespace camsim {
namespace {

using json = nlohmann::json;

std::string U32(uint32_t value) {
    std::string out(4, '\0');
    for (int i = 0; i < 4; ++i) out[static_cast<size_t>(i)] = static_cast<char>(value >> (8 * i));
    return out;
}

TEST(RecorderMedia, LiveAndPlaybackTexts) {
    struct Case {
        const char* text;
        bool ok;
        bool playback;
        int channel;
        int level;
        int64_t start;
    };
    const Case cases[] = {
        {"media=0/channel=1&level=1", true, false, 1, 1, 0},
        {"media=0&channel=3&level=0", true, false, 3, 0, 0},
        {"media=1/channel=2&start=1700000000", true, true, 2, 0, 1700000000},
        {"media=2/channel=0", true, true, 0, 0, 0},
        {"channel=3&start=60&media=1", true, true, 3, 0, 60},
        {"media=0/channel=4&level=0", false, false, 0, 0, 0},  // 4 channels: 0 .. 3
        {"media=0/channel=1&level=2", false, false, 0, 0, 0},
        {"media=0/channel=1", false, false, 0, 0, 0},  // live needs its level
        {"channel=1&level=0", false, false, 0, 0, 0},  // no media field
        {"media=0/channel=1&level=0&x=1", false, false, 0, 0, 0},
        {"media=1/channel=1&start=-5", false, false, 0, 0, 0},
        {"media=0/channel=&level=0", false, false, 0, 0, 0},
    };
    for (const auto& c : cases) {
        const auto media = ParseMediaText(c.text, 4);
        ASSERT_EQ(media.has_value(), c.ok) << c.text;
        if (!media) continue;
        EXPECT_EQ(media->playback, c.playback) << c.text;
        EXPECT_EQ(media->channel, c.channel) << c.text;
        EXPECT_EQ(media->level, c.level) << c.text;
        EXPECT_EQ(media->start, c.start) << c.text;
    }
}

TEST(RecorderBlocks, WritesAreReadBackThroughTheirReadBlock) {
    RecorderState recorder;
    std::string data;
    // Channel-prefixed writes land in that channel's copy of the read block.
    std::string write = U32(2) + std::string(196, 'x');
    ASSERT_EQ(RecorderSet(recorder, "admin", 0x60000007, write), 200);
    EXPECT_EQ(RecorderGet(recorder, "admin", 0x50000007, U32(2), 196, data), 200);
    EXPECT_EQ(data, std::string(196, 'x'));
    EXPECT_EQ(RecorderGet(recorder, "admin", 0x50000007, U32(1), 196, data), 200);
    EXPECT_EQ(data, std::string(196, '\0'));
    // Writes without a channel replace the device-wide block.
    ASSERT_EQ(RecorderSet(recorder, "admin", 0x60000003, std::string(28, 'g')), 200);
    EXPECT_EQ(RecorderGet(recorder, "admin", 0x50000003, "", 28, data), 200);
    EXPECT_EQ(data, std::string(28, 'g'));
    // Writes without a read block are kept under their own number.
    ASSERT_EQ(RecorderSet(recorder, "admin", 0x60000034, "abc"), 200);
    EXPECT_EQ(recorder.blocks.at("0x60000034"), "abc");

    struct Case {
        const char* what;
        bool write;
        uint32_t block;
        std::string bytes;  // input of a read, data of a write
        size_t size;
        int status;
    };
    const Case cases[] = {
        {"unknown read", false, 0x50000099, "", 100, 451},
        {"unknown write", true, 0x60000099, "x", 0, 451},
        {"room below the block", false, 0x50000012, U32(0), 1179, 400},
        {"room above the block", false, 0x50000012, U32(0), 2000, 200},
        {"no channel", false, 0x50000012, "", 1180, 400},
        {"channel out of range", false, 0x50000033, U32(4), 4, 400},
        {"20-byte input", false, 0x50000017, std::string(20, '\0'), 8, 200},
        {"short 20-byte input", false, 0x50000017, std::string(19, '\0'), 8, 400},
        {"write too short", true, 0x60000007, std::string(196, '\0'), 0, 400},
        {"write too long", true, 0x60000012, std::string(1185, '\0'), 0, 400},
        {"empty write of any length", true, 0x60000034, "", 0, 400},
    };
    for (const auto& c : cases) {
        const int status = c.write ? RecorderSet(recorder, "admin", c.block, c.bytes)
                                   : RecorderGet(recorder, "admin", c.block, c.bytes, c.size, data);
        EXPECT_EQ(status, c.status) << c.what;
    }
    recorder.failing.insert(0x50000003);
    EXPECT_EQ(RecorderGet(recorder, "admin", 0x50000003, "", 28, data), 500);
}

TEST(RecorderBlocks, UsersRightsAndTheRecordingState) {
    RecorderState recorder;
    ASSERT_EQ(ApplyJson(recorder, json::parse(R"({"channels": [{"name": "A", "recording": 1},
        {"name": "B"}], "users": [{"name": "admin", "password": "a"},
        {"name": "op", "password": "o", "rights": 8}, {"name": "view", "password": "v",
        "rights": 0}]})")),
              "");
    std::string data;
    ASSERT_EQ(RecorderGet(recorder, "view", 0x50000023, "", 1024, data), 200);
    ASSERT_EQ(data.size(), 4u + 3 * 112);
    EXPECT_EQ(data.substr(0, 4), U32(3));
    EXPECT_EQ(data.substr(4 + 112, 3), std::string("op\0", 3));
    EXPECT_EQ(data.substr(4 + 112 + 104, 4), U32(8));
    // Only as much of the list as the reader has room for; the count stays whole.
    ASSERT_EQ(RecorderGet(recorder, "view", 0x50000023, "", 120, data), 200);
    EXPECT_EQ(data.size(), 120u);
    EXPECT_EQ(data.substr(0, 4), U32(3));

    EXPECT_EQ(RecorderGet(recorder, "view", 0x50000033, U32(0), 4, data), 200);
    EXPECT_EQ(data, U32(1));
    EXPECT_EQ(RecorderGet(recorder, "view", 0x50000033, U32(1), 4, data), 200);
    EXPECT_EQ(data, U32(0));

    // Block 0x60000010 needs rights bit 0x04, PTZ bit 0x08.
    const std::string guarded = U32(0) + std::string(8, 'c');
    EXPECT_EQ(RecorderSet(recorder, "op", 0x60000010, guarded), 403);
    EXPECT_EQ(RecorderSet(recorder, "admin", 0x60000010, guarded), 200);
    const std::string ptz = U32(1) + std::string("\x0a\x21\x2c\x00", 4);
    EXPECT_EQ(RecorderSet(recorder, "view", 0x60000013, ptz), 403);
    EXPECT_EQ(recorder.ptz.count, 0u);
    EXPECT_EQ(RecorderSet(recorder, "op", 0x60000013, ptz), 200);
    EXPECT_EQ(recorder.ptz.channel, 1);
    EXPECT_EQ(recorder.ptz.action, 10);
    EXPECT_EQ(recorder.ptz.speed1, 0x21);
    EXPECT_EQ(recorder.ptz.speed2, 0x2c);
    EXPECT_EQ(recorder.ptz.count, 1u);
}

TEST(RecorderPlayback, PositionMovesWithTimeTimesRate) {
    Playback playback;
    playback.anchor_tick = 0xFFFFF000u;  // across the tick wrap
    EXPECT_DOUBLE_EQ(playback.PositionAt(0xFFFFF000u + 2000), 2.0);
    playback.Rebase(0xFFFFF000u + 2000);
    playback.speed = 2;  // x4
    EXPECT_DOUBLE_EQ(playback.PositionAt(0xFFFFF000u + 3000), 6.0);
    playback.Rebase(0xFFFFF000u + 3000);
    playback.paused = true;
    EXPECT_DOUBLE_EQ(playback.PositionAt(0xFFFFF000u + 9000), 6.0);
    playback.Rebase(0xFFFFF000u + 9000);
    playback.paused = false;
    playback.speed = 7;  // 1/4 backwards
    playback.back = true;
    EXPECT_DOUBLE_EQ(playback.PositionAt(0xFFFFF000u + 13000), 5.0);
    EXPECT_DOUBLE_EQ(playback.PositionAt(0xFFFFF000u + 100000), 0.0);  // not before the start
    const std::pair<int, double> factors[] = {{0, 1}, {1, 2}, {5, 32}, {6, 0.5}, {10, 1.0 / 32}};
    for (const auto& [code, factor] : factors) EXPECT_EQ(SpeedFactor(code), factor) << code;
    EXPECT_FALSE(SpeedFactor(11));
    EXPECT_FALSE(SpeedFactor(-1));
}

TEST(RecorderState, FleetKeysAndTheirErrors) {
    const json fleet = {
        {"devices",
         {{{"id", "NVR"},
           {"ip", "192.168.77.30"},
           {"recorder",
            {{"channels", 2}, {"blocks", {{"0x50000003", "AAE="}, {"0x50000012/1", "Zg=="}}}}}}}}};
    const auto devices = BuildFleet(fleet).devices;
    ASSERT_EQ(devices.size(), 1u);
    ASSERT_TRUE(devices[0].state.recorder);
    const RecorderState& recorder = *devices[0].state.recorder;
    EXPECT_EQ(recorder.channels.size(), 2u);
    EXPECT_EQ(recorder.blocks.at("0x50000003"), std::string("\0\x01", 2));
    EXPECT_EQ(recorder.blocks.at("0x50000012/1"), "f");
    ASSERT_EQ(recorder.users.size(), 1u);  // admin / admin by default
    const json shown = ToJson(devices[0].state).at("recorder");
    EXPECT_EQ(shown.at("blocks").at("0x50000012/1"), "Zg==");
    RecorderState copy;
    EXPECT_EQ(ApplyJson(copy, shown), "");
    EXPECT_EQ(ToJson(copy), shown);

    const std::pair<const char*, const char*> errors[] = {
        {R"({"channels": 0})", "channels"},
        {R"({"users": [{"password": "x"}]})", "users[0].name"},
        {R"({"users": [{"name": "a", "rights": -1}]})", "users[0].rights"},
        {R"({"rights": {"nobody": 1}})", "rights: no user"},
        {R"({"blocks": {"0x5000zz": "AA=="}})", "blocks"},
        {R"({"blocks": {"0x50000003": "%%"}})", "blocks.0x50000003"},
        {R"({"failing": [3]})", "failing"},
        {R"({"colour": 1})", "unknown key"},
    };
    for (const auto& [patch, error] : errors) {
        RecorderState state;
        EXPECT_NE(ApplyJson(state, json::parse(patch)).find(error), std::string::npos) << patch;
    }
}

}  // namespace
}  // namespace camsim
