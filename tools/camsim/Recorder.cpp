/*
 * Answers a recorder's numbered block reads and writes from a RecorderState held in memory, and
 * turns that state to and from JSON. RecorderGet and RecorderSet look the number up in a fixed
 * table, check the request against its entry and return a status code such as 200 or 400. What
 * they share is the map `blocks`, keyed by the text BlockKey makes: a set files its bytes under
 * the number of the matching read, so the next get finds them, and a JSON patch can put bytes
 * there too. Playback positions are not stepped by a timer but worked out from a tick when asked
 * for.
 */
#include "tools/camsim/Recorder.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "common/platform/Base64.h"

namespace camsim {

using json = nlohmann::json;

namespace {

// What a read must bring along: kChannel is exactly 4 bytes holding an index into the channel
// list, kBlock20 exactly 20 bytes whose content is not looked at. With kNone the input is ignored,
// whatever its length.
enum class Input { kNone, kChannel, kBlock20 };

// A non-zero `size` is both the least room the client must offer and the exact length of the
// answer.
struct GetBlock {
    uint32_t number;
    Input input;
    size_t size;  // 0: as large as the client allows
};

// The recorder's read blocks and what each takes and gives.
constexpr GetBlock kGetBlocks[] = {
    {0x50000001, Input::kNone, 132},     {0x50000002, Input::kChannel, 44},
    {0x50000003, Input::kNone, 28},      {0x50000004, Input::kNone, 76},
    {0x50000005, Input::kChannel, 128},  {0x50000006, Input::kNone, 136},
    {0x50000007, Input::kChannel, 196},  {0x50000009, Input::kNone, 60},
    {0x50000010, Input::kChannel, 8},    {0x50000011, Input::kNone, 256},
    {0x50000012, Input::kChannel, 1180}, {0x50000014, Input::kChannel, 160},
    {0x50000017, Input::kBlock20, 8},    {0x50000020, Input::kNone, 0},
    {0x50000022, Input::kNone, 4},       {0x50000023, Input::kNone, 0},
    {0x50000028, Input::kNone, 100},     {0x50000031, Input::kNone, 32},
    {0x50000032, Input::kChannel, 100},  {0x50000033, Input::kChannel, 4},
};

// A non-zero `length` must match the data exactly; a longer write is refused as well as a shorter
// one.
struct SetBlock {
    uint32_t number;
    size_t length;  // 0: any length above 0
};

// The lengths decide where a write is stored. 0x60000005 takes 132 bytes against 128 for its read,
// so its first 4 bytes are a channel; 0x60000003 takes the same 28 as its read and is stored
// whole. Changing a length here or a size in kGetBlocks can therefore move the data to another
// key.
constexpr SetBlock kSetBlocks[] = {
    {0x60000002, 44},  {0x60000003, 28},  {0x60000004, 76}, {0x60000005, 132}, {0x60000006, 136},
    {0x60000007, 200}, {0x60000009, 60},  {0x60000010, 12}, {0x60000011, 256}, {0x60000012, 1184},
    {0x60000013, 8},   {0x60000014, 164}, {0x60000022, 4},  {0x60000025, 112}, {0x60000026, 112},
    {0x60000027, 32},  {0x60000028, 100}, {0x60000031, 32}, {0x60000032, 104}, {0x60000034, 0},
};

constexpr uint32_t kUserList = 0x50000023;
constexpr uint32_t kRecordState = 0x50000033;
constexpr uint32_t kSetPtz = 0x60000013;
constexpr uint32_t kSetGuarded = 0x60000010;
// Bits of a user's `rights`, tested with a mask, so other bits may be set beside them.
constexpr uint32_t kRightConfig = 0x04;
constexpr uint32_t kRightPtz = 0x08;
// An entry of the user list has the name at its start and the rights as 4 bytes at offset 104,
// leaving the last 4 of the 112 bytes zero.
constexpr size_t kUserEntryBytes = 112;
constexpr size_t kUserRightsAt = 104;

const GetBlock* FindGet(uint32_t number) {
    for (const auto& block : kGetBlocks)
        if (block.number == number) return &block;
    return nullptr;
}

const SetBlock* FindSet(uint32_t number) {
    for (const auto& block : kSetBlocks)
        if (block.number == number) return &block;
    return nullptr;
}

// The one spelling of a key in `blocks`: eight upper-case hex digits and, for a single channel,
// its decimal index, as in "0x50000005/2". Sets and gets meet only through equal text, so both
// must build their keys here. The longest result is 22 characters and fits the buffer.
std::string BlockKey(uint32_t number, std::optional<int32_t> channel = std::nullopt) {
    char text[32];
    if (channel)
        std::snprintf(text, sizeof(text), "0x%08X/%d", number, *channel);
    else
        std::snprintf(text, sizeof(text), "0x%08X", number);
    return text;
}

// Reads hex with or without "0x", since from_chars takes no prefix itself. A bare "0x" is not
// stripped, stops at the "x" and fails the end check. Trailing characters and values above 32 bits
// give nullopt too.
std::optional<uint32_t> ParseBlockNumber(std::string_view text) {
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        text.remove_prefix(2);
    uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

// Writes the lowest byte first: 0x01020304 becomes 04 03 02 01. It overwrites and does not grow
// `out`, so the caller must have sized it to at least `at` + 4.
void PutU32(std::string& out, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out[at + static_cast<size_t>(i)] = static_cast<char>(value >> (8 * i));
}

// The reverse of PutU32, taking the highest byte first. The cast to uint8_t keeps a byte of 0x80
// or more from being sign-extended over the others. The caller must have checked that 4 bytes
// follow `at`.
int32_t GetI32(std::string_view bytes, size_t at) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = (value << 8) | uint8_t(bytes[at + static_cast<size_t>(i)]);
    return static_cast<int32_t>(value);
}

// Decimal with an optional minus; the whole text must be the number, so "", "5x", " 5" and "+5"
// give nullopt, as does a value too large for long long.
std::optional<long long> Integer(std::string_view text) {
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

// Returns the error, or stores the text and returns "". `out` is left alone on an error.
std::string CheckText(const json& value, const std::string& key, std::string& out) {
    if (!value.is_string()) return key + ": expected a text";
    std::string text = value.get<std::string>();
    // The length 3 is given because the literal holds a NUL, at which a view made without it would
    // end. The limit of 31 also keeps a user's name clear of the rights at offset 104 of its list
    // entry.
    if (text.size() > 31 || text.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
        return key + ": at most 31 characters on one line";
    out = std::move(text);
    return {};
}

}  // namespace

// Codes 1 to 5 double the speed each step (3 gives 8.0), codes 6 to 10 halve it (7 gives 2^-2 =
// 0.25), and 0 is normal speed.
std::optional<double> SpeedFactor(long long code) {
    if (code == 0) return 1.0;
    if (code >= 1 && code <= 5) return std::ldexp(1.0, static_cast<int>(code));
    if (code >= 6 && code <= 10) return std::ldexp(1.0, -static_cast<int>(code - 5));
    return std::nullopt;
}

// Seconds of recording per second of real time, negative when playing backwards. A speed code that
// SpeedFactor does not know counts as normal speed.
double Playback::Rate() const {
    if (paused) return 0.0;
    const double factor = SpeedFactor(speed).value_or(1.0);
    return back ? -factor : factor;
}

// Applies the present rate to all the time since the anchor. With a base of 10 s, playing back at
// code 1, 3000 ms later the position is 10 - 3 * 2 = 4 s; from 5000 ms on it stays at 0.
double Playback::PositionAt(uint32_t tick) const {
    const double elapsed_s = static_cast<double>(tick - anchor_tick) / 1000.0;
    return std::max(0.0, base_s + elapsed_s * Rate());
}

// Must run before `speed`, `back` or `paused` changes; otherwise the new rate would also be
// applied to the time already played. The position is taken first because it depends on the old
// anchor.
void Playback::Rebase(uint32_t tick) {
    base_s = PositionAt(tick);
    anchor_tick = tick;
}

// Starts with four channels that are not recording and one user with every right bit set.
RecorderState::RecorderState() {
    for (int i = 0; i < 4; ++i) channels.push_back({"Channel " + std::to_string(i + 1), 0});
    users.push_back({"admin", "admin", 0xFFFFFFFF});
}

// The pointer goes into `users` and is void once that list is replaced, as a "users" patch does.
// Of two users with the same name the first is found.
const RecorderUser* RecorderState::FindUser(std::string_view name) const {
    for (const auto& user : users)
        if (user.name == name) return &user;
    return nullptr;
}

Playback* RecorderState::FindPlayback(std::string_view key) {
    for (auto& playback : playbacks)
        if (playback.key == key) return &playback;
    return nullptr;
}

// Playbacks are left out because their position needs a tick; PlaybacksJson gives them. Applying
// the result to another state copies the settings, but "reads" and "writes" only reset those
// records there.
json ToJson(const RecorderState& recorder) {
    json channels = json::array();
    for (const auto& channel : recorder.channels)
        channels.push_back({{"name", channel.name}, {"recording", channel.recording}});
    json users = json::array();
    for (const auto& user : recorder.users)
        users.push_back(
            {{"name", user.name}, {"password", user.password}, {"rights", user.rights}});
    json blocks = json::object();
    // Block contents are raw bytes, which a JSON string cannot carry as they are.
    for (const auto& [key, bytes] : recorder.blocks) blocks[key] = platform::Base64Encode(bytes);
    json failing = json::array();
    for (const uint32_t block : recorder.failing) failing.push_back(BlockKey(block));
    return {{"channels", std::move(channels)},
            {"users", std::move(users)},
            {"blocks", std::move(blocks)},
            {"failing", std::move(failing)},
            {"refuse_login", recorder.refuse_login},
            {"ptz",
             {{"channel", recorder.ptz.channel},
              {"action", recorder.ptz.action},
              {"speed1", recorder.ptz.speed1},
              {"speed2", recorder.ptz.speed2},
              {"count", recorder.ptz.count}}},
            {"reads",
             {{"block", BlockKey(recorder.reads.block)},
              {"size", recorder.reads.size},
              {"input", platform::Base64Encode(recorder.reads.input)},
              {"count", recorder.reads.count}}},
            {"writes",
             {{"block", BlockKey(recorder.writes.block)},
              {"length", recorder.writes.size},
              {"count", recorder.writes.count}}}};
}

// `start` is the value the playback was given, while `position` is computed for `tick`, so two
// calls can differ with nothing changed in between.
json PlaybacksJson(const RecorderState& recorder, uint32_t tick) {
    json out = json::array();
    for (const auto& playback : recorder.playbacks)
        out.push_back({{"key", playback.key},
                       {"media", playback.media},
                       {"channel", playback.channel},
                       {"start", playback.start},
                       {"position", playback.PositionAt(tick)},
                       {"speed", playback.speed},
                       {"back", playback.back},
                       {"paused", playback.paused}});
    return out;
}

// Returns "" or the first error, and keys handled before the error stay applied. "channels",
// "users" and "failing" are built aside and replaced as a whole, so a bad item leaves the old
// list; "rights", "blocks" and "ptz" are changed entry by entry. "reads" and "writes" clear their
// record whatever value they carry. The library walks keys in alphabetical order, so "rights"
// applies to the users as they were before a "users" in the same patch.
std::string ApplyJson(RecorderState& recorder, const json& patch) {
    if (!patch.is_object()) return "expected an object";
    for (const auto& [key, value] : patch.items()) {
        if (key == "channels") {
            // A number makes that many channels with default names.
            if (value.is_number_integer()) {
                const long long count = value.get<long long>();
                if (count < 1 || count > 64) return "channels: 1 .. 64";
                recorder.channels.clear();
                for (long long i = 0; i < count; ++i)
                    recorder.channels.push_back({"Channel " + std::to_string(i + 1), 0});
                continue;
            }
            if (!value.is_array() || value.empty() || value.size() > 64)
                return "channels: expected a number or a list of 1 .. 64 channels";
            std::vector<RecorderChannel> channels;
            for (const auto& item : value) {
                // An item joins the list only once it is complete, so the size of the list is the
                // index of the item being read.
                const std::string where = "channels[" + std::to_string(channels.size()) + "]";
                RecorderChannel channel{"Channel " + std::to_string(channels.size() + 1), 0};
                if (!item.is_object()) return where + ": expected an object";
                for (const auto& [field, v] : item.items()) {
                    if (field == "name") {
                        if (auto e = CheckText(v, where + ".name", channel.name); !e.empty())
                            return e;
                    } else if (field == "recording") {
                        if (!v.is_number_integer()) return where + ".recording: expected 0 or 1";
                        channel.recording = v.get<int32_t>();
                    } else {
                        return where + ": unknown key '" + field + "'";
                    }
                }
                channels.push_back(std::move(channel));
            }
            recorder.channels = std::move(channels);
        } else if (key == "users") {
            if (!value.is_array()) return "users: expected a list";
            std::vector<RecorderUser> users;
            for (const auto& item : value) {
                const std::string where = "users[" + std::to_string(users.size()) + "]";
                RecorderUser user;
                if (!item.is_object()) return where + ": expected an object";
                for (const auto& [field, v] : item.items()) {
                    if (field == "name" || field == "password") {
                        if (auto e = CheckText(v, where + "." + field,
                                               field == "name" ? user.name : user.password);
                            !e.empty())
                            return e;
                    } else if (field == "rights") {
                        // The library marks a parsed number as unsigned only when it has no minus
                        // sign, so this refuses negatives. The range is tested in 64 bits, before
                        // the narrowing to 32 could hide an excess.
                        if (!v.is_number_unsigned() || v.get<uint64_t>() > 0xFFFFFFFFull)
                            return where + ".rights: expected 0 .. 4294967295";
                        user.rights = v.get<uint32_t>();
                    } else {
                        return where + ": unknown key '" + field + "'";
                    }
                }
                // Checked after the loop, since the name may be absent or come after the other
                // fields.
                if (user.name.empty()) return where + ".name: missing";
                users.push_back(std::move(user));
            }
            recorder.users = std::move(users);
        } else if (key == "rights") {
            // Changes the rights of the named users and leaves passwords and other users alone.
            if (!value.is_object()) return "rights: expected {\"USER\": N}";
            for (const auto& [user_name, v] : value.items()) {
                const std::string& name = user_name;  // a structured binding cannot be captured
                auto it = std::find_if(recorder.users.begin(), recorder.users.end(),
                                       [&](const RecorderUser& u) { return u.name == name; });
                if (it == recorder.users.end()) return "rights: no user '" + name + "'";
                if (!v.is_number_unsigned() || v.get<uint64_t>() > 0xFFFFFFFFull)
                    return "rights." + name + ": expected 0 .. 4294967295";
                it->rights = v.get<uint32_t>();
            }
        } else if (key == "blocks") {
            if (!value.is_object()) return "blocks: expected an object";
            for (const auto& [name, v] : value.items()) {
                // Without a slash `slash` is npos, and the substr below takes the whole name. A
                // slash with nothing after it is an error, not a block without a channel.
                const size_t slash = name.find('/');
                const auto number = ParseBlockNumber(std::string_view(name).substr(0, slash));
                std::optional<long long> channel;
                if (slash != std::string::npos)
                    channel = Integer(std::string_view(name).substr(slash + 1));
                if (!number || (slash != std::string::npos && !channel))
                    return "blocks: '" + name + "' is no block (0x5000xxxx or 0x5000xxxx/CHANNEL)";
                if (v.is_null()) {
                    recorder.blocks.erase(name);
                    continue;
                }
                const auto bytes =
                    v.is_string() ? platform::Base64Decode(v.get<std::string>()) : std::nullopt;
                if (!bytes) return "blocks." + name + ": expected base64";
                // The key is rebuilt from the parsed numbers, so "50000005/02" is stored as
                // "0x50000005/2", the text RecorderGet looks for. The length is not checked here;
                // RecorderGet cuts or pads the bytes when it answers.
                recorder.blocks[channel ? BlockKey(*number, static_cast<int32_t>(*channel))
                                        : BlockKey(*number)] = *bytes;
            }
        } else if (key == "failing") {
            if (!value.is_array()) return "failing: expected a list of blocks";
            // The new set replaces the old one, so an empty list ends all failures. Read and write
            // numbers may be mixed, as both directions consult it.
            std::set<uint32_t> failing;
            for (const auto& item : value) {
                const auto number =
                    item.is_string() ? ParseBlockNumber(item.get<std::string>()) : std::nullopt;
                if (!number) return "failing: " + item.dump() + " is no block number";
                failing.insert(*number);
            }
            recorder.failing = std::move(failing);
        } else if (key == "reads" || key == "writes") {
            (key == "reads" ? recorder.reads : recorder.writes) = BlockCall{};
        } else if (key == "refuse_login") {
            if (!value.is_boolean()) return "refuse_login: expected true or false";
            recorder.refuse_login = value.get<bool>();
        } else if (key == "ptz") {
            if (!value.is_object()) return "ptz: expected an object";
            for (const auto& [field, v] : value.items()) {
                if (!v.is_number_integer()) return "ptz." + field + ": expected an integer";
                if (field == "channel")
                    recorder.ptz.channel = v.get<int32_t>();
                else if (field == "action")
                    recorder.ptz.action = v.get<int>();
                else if (field == "speed1")
                    recorder.ptz.speed1 = v.get<int>();
                else if (field == "speed2")
                    recorder.ptz.speed2 = v.get<int>();
                else if (field == "count")
                    recorder.ptz.count = v.get<uint64_t>();
                else
                    return "ptz: unknown key '" + field + "'";
            }
        } else {
            return "unknown key '" + key + "'";
        }
    }
    return {};
}

// Reads fields such as "media=1/channel=2&start=90" in any order, here a playback of channel 2
// from 90. One unknown name or value that is not a number rejects the whole text; a repeated field
// takes its last value.
std::optional<MediaText> ParseMediaText(std::string_view text, size_t channels) {
    MediaText media;
    bool has_channel = false;
    bool has_level = false;
    std::optional<long long> kind;
    while (!text.empty()) {
        const size_t end = text.find_first_of("/&");
        const std::string_view field = text.substr(0, end);
        // Drops the separator with the field. One at the very end is therefore accepted, while two
        // in a row leave an empty field, which fails for want of "=".
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        const size_t eq = field.find('=');
        if (eq == std::string_view::npos) return std::nullopt;
        const std::string_view name = field.substr(0, eq);
        const auto number = Integer(field.substr(eq + 1));
        if (!number) return std::nullopt;
        if (name == "media") {
            kind = number;
        } else if (name == "channel") {
            // The sign is tested first, because a negative number cast to size_t would become a
            // huge one.
            if (*number < 0 || static_cast<size_t>(*number) >= channels) return std::nullopt;
            media.channel = static_cast<int>(*number);
            has_channel = true;
        } else if (name == "level") {
            if (*number != 0 && *number != 1) return std::nullopt;
            media.level = static_cast<int>(*number);
            has_level = true;
        } else if (name == "start") {
            if (*number < 0) return std::nullopt;
            media.start = *number;
        } else {
            return std::nullopt;
        }
    }
    // `kind` is optional so that a missing "media" can be told from "media=0", which means live.
    if (!kind || !has_channel) return std::nullopt;
    media.playback = *kind != 0;
    // Live media must name its level; a playback may leave it out.
    if (!media.playback && !has_level) return std::nullopt;
    return media;
}

// Returns 200 with the answer in `data`, or an error with `data` empty: 451 for a number not in
// the table, 500 for one set to fail, 400 for unfit input or too little room. The state is const,
// so counting the call in `reads` is left to the caller.
int RecorderGet(const RecorderState& recorder, const std::string&, uint32_t number,
                std::string_view input, size_t size, std::string& data) {
    data.clear();
    const GetBlock* block = FindGet(number);
    if (block == nullptr) return 451;
    if (recorder.failing.count(number) != 0) return 500;
    std::optional<int32_t> channel;
    if (block->input == Input::kChannel) {
        if (input.size() != 4) return 400;
        channel = GetI32(input, 0);
        if (*channel < 0 || static_cast<size_t>(*channel) >= recorder.channels.size()) return 400;
    } else if (block->input == Input::kBlock20 && input.size() != 20) {
        return 400;
    }
    // A block of fixed size is refused rather than cut when the client's room is too small. Blocks
    // of size 0 pass and are cut to `size` further down.
    if (block->size != 0 && size < block->size) return 400;
    if (number == kUserList) {
        // As much of the list as the client has room for; the count stays the whole one.
        data.assign(4 + recorder.users.size() * kUserEntryBytes, '\0');
        // With 3 users the list is 4 + 3 * 112 = 340 bytes. A client with room for 228 gets the
        // count 3 and the first two entries.
        PutU32(data, 0, static_cast<uint32_t>(recorder.users.size()));
        for (size_t i = 0; i < recorder.users.size(); ++i) {
            const size_t at = 4 + i * kUserEntryBytes;
            // Replaces as many bytes as the name has, so the length of `data` and the later
            // offsets hold, and the zeros after the name end it.
            data.replace(at, recorder.users[i].name.size(), recorder.users[i].name);
            PutU32(data, at + kUserRightsAt, recorder.users[i].rights);
        }
        if (data.size() > size) data.resize(size);
        return 200;
    }
    // Answered from the channel list, so bytes stored for this block have no effect. `channel` is
    // set here because the table gives this block kChannel input.
    if (number == kRecordState) {
        data.assign(4, '\0');
        PutU32(data, 0,
               static_cast<uint32_t>(recorder.channels[static_cast<size_t>(*channel)].recording));
        return 200;
    }
    auto stored =
        channel ? recorder.blocks.find(BlockKey(number, *channel)) : recorder.blocks.end();
    // A channel without bytes of its own falls back to the entry without a channel, so one entry
    // can serve them all. Blocks that take no channel come straight here.
    if (stored == recorder.blocks.end()) stored = recorder.blocks.find(BlockKey(number));
    if (block->size == 0) {
        if (stored != recorder.blocks.end()) data = stored->second.substr(0, size);
        return 200;
    }
    // The answer has the full size even when nothing is stored. 10 bytes stored for the 28-byte
    // block 0x50000003 come back followed by 18 zeros, and longer ones are cut.
    data.assign(block->size, '\0');
    if (stored != recorder.blocks.end())
        data.replace(0, std::min(stored->second.size(), block->size),
                     stored->second.substr(0, block->size));
    return 200;
}

// Checks run in the order number (451), forced failure (500), length (400), rights (403), and
// nothing is changed unless the result is 200. The `writes` record is not touched here.
int RecorderSet(RecorderState& recorder, const std::string& user_name, uint32_t number,
                std::string_view data) {
    const SetBlock* block = FindSet(number);
    if (block == nullptr) return 451;
    if (recorder.failing.count(number) != 0) return 500;
    // The fixed offsets read below rely on this check having passed.
    if (block->length == 0 ? data.empty() : data.size() != block->length) return 400;
    const RecorderUser* user = recorder.FindUser(user_name);
    // A name that is not in the list has no rights, which matters for the two blocks that test
    // them.
    const uint32_t rights = user != nullptr ? user->rights : 0;
    if (number == kSetGuarded && (rights & kRightConfig) == 0) return 403;
    if (number == kSetPtz) {
        if ((rights & kRightPtz) == 0) return 403;
        // The table fixes this block at 8 bytes: the channel in 0 to 3, then the action and two
        // speeds; byte 7 is not read.
        const int32_t channel = GetI32(data, 0);
        if (channel < 0 || static_cast<size_t>(channel) >= recorder.channels.size()) return 400;
        recorder.ptz.channel = channel;
        recorder.ptz.action = uint8_t(data[4]);
        recorder.ptz.speed1 = uint8_t(data[5]);
        recorder.ptz.speed2 = uint8_t(data[6]);
        // Shows that a command arrived even when it equals the one before it.
        ++recorder.ptz.count;
        return 200;
    }
    // A write is read back through the read block of the same number: one that takes a
    // channel and is 4 bytes shorter gets the channel in front.
    const uint32_t read_number = number - 0x60000000 + 0x50000000;
    const GetBlock* read = FindGet(read_number);
    // 0x60000012 carries 1184 bytes against 1180 for its read, so the channel is taken off and the
    // rest stored for that channel alone. 0x60000002 has 44 on both sides and goes to the next
    // branch, under the key without a channel.
    if (read != nullptr && read->input == Input::kChannel && read->size + 4 == data.size()) {
        const int32_t channel = GetI32(data, 0);
        if (channel < 0 || static_cast<size_t>(channel) >= recorder.channels.size()) return 400;
        recorder.blocks[BlockKey(read_number, channel)] = std::string(data.substr(4));
    } else if (read != nullptr) {
        recorder.blocks[BlockKey(read_number)] = std::string(data);
    } else {
        // Numbers such as 0x60000025 have no read block; their bytes are kept under the write
        // number, where ToJson still shows them.
        recorder.blocks[BlockKey(number)] = std::string(data);
    }
    return 200;
}

}  // namespace camsim
