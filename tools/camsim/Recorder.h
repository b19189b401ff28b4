#pragma once
// What a simulated recorder holds and how it answers, without sockets: its channels (each a
// camera stream at a main and a sub level), its users with their rights, its configuration
// blocks, the last PTZ block, and the playbacks of recorded video in progress. The wire
// format of the blocks and of playback control is in sdk/README.md; this side is written
// from it alone.

#include <cstdint>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace camsim {

struct RecorderUser {
    std::string name;
    std::string password;
    uint32_t rights = 0xFFFFFFFF;
};

struct RecorderChannel {
    std::string name;
    int32_t recording = 0;  // block 0x50000033
};

// The last PTZ block (0x60000013) that arrived; action -1: none yet.
struct RecorderPtz {
    int32_t channel = -1;
    int action = -1;
    int speed1 = 0;
    int speed2 = 0;
    uint64_t count = 0;
};

// The last block read or write that arrived, whatever its answer, and how many did.
struct BlockCall {
    uint32_t block = 0;
    size_t size = 0;    // a read's room, a write's length
    std::string input;  // a read's input
    uint64_t count = 0;
};

// One playback of recorded video: its position moves with playback time times its rate.
struct Playback {
    std::string key;  // the client's stream key (the URL's second segment)
    std::string media;
    int channel = 0;
    int64_t start = 0;  // the "start" field of the media text
    double base_s = 0;  // the position at anchor_tick
    uint32_t anchor_tick = 0;
    int speed = 0;  // speed code 0 .. 10
    bool back = false;
    bool paused = false;

    // Recorded seconds per second of playback; 0 while paused, negative backwards.
    double Rate() const;
    double PositionAt(uint32_t tick) const;
    // Makes `tick` the anchor, before the rate changes.
    void Rebase(uint32_t tick);
};

// Recorded seconds per second for a speed code (0 normal, 1 .. 5 faster x2 .. x32, 6 .. 10
// slower 1/2 .. 1/32); nothing for another code.
std::optional<double> SpeedFactor(long long code);

struct RecorderState {
    std::vector<RecorderChannel> channels;
    std::vector<RecorderUser> users;
    // Block bytes by key: "0x50000003", or "0x50000012/1" for one channel's copy.
    std::map<std::string, std::string> blocks;
    std::set<uint32_t> failing;  // blocks answered with an error
    bool refuse_login = false;   // every login is refused, whatever its password
    RecorderPtz ptz;
    BlockCall reads;
    BlockCall writes;
    std::vector<Playback> playbacks;  // live state: not in fleet files

    RecorderState();
    const RecorderUser* FindUser(std::string_view name) const;
    Playback* FindPlayback(std::string_view key);
};

nlohmann::json ToJson(const RecorderState& recorder);
// The playbacks with their positions at `tick`.
nlohmann::json PlaybacksJson(const RecorderState& recorder, uint32_t tick);
// Keys as ToJson shows them, plus "rights": {"USER": N} ("reads" and "writes" are reset by
// any value); all or nothing is not promised, so callers patch a copy.
std::string ApplyJson(RecorderState& recorder, const nlohmann::json& patch);

// A media text: "media=0/channel=C&level=L" (live) or, with N not 0, playback of recorded
// video: "channel=C&start=S&media=N". Fields come in any order, separated by "/" or "&".
struct MediaText {
    bool playback = false;
    int channel = 0;
    int level = 0;
    int64_t start = 0;
};
std::optional<MediaText> ParseMediaText(std::string_view text, size_t channels);

// A block read: the status to answer and the bytes (at most `size`).
int RecorderGet(const RecorderState& recorder, const std::string& user, uint32_t block,
                std::string_view input, size_t size, std::string& data);
// A block write by `user`; the status to answer.
int RecorderSet(RecorderState& recorder, const std::string& user, uint32_t block,
                std::string_view data);

}  // namespace camsim
