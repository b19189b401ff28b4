#pragma once
// What one simulated device is and how it is set: the identity it reports in search
// replies and the settings groups that the command language lists and sets.

#include <cstdint>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/camsim/Recorder.h"

namespace camsim {

enum class FieldType { kInt, kText, kAddress };

struct FieldSpec {
    std::string_view key;
    FieldType type = FieldType::kInt;
    long long min = 0;  // kInt only
    long long max = 0;
    bool settable = true;  // false: only the fleet description sets it
};

// How a settings group holds its records.
enum class GroupShape {
    kSingle,   // one record
    kIndexed,  // a fixed number of records, chosen by a numeric selector option ("-id 1")
    kKeyed,    // records made on first use, chosen by a text selector option ("-chn x")
};

struct GroupSpec {
    std::string_view command;
    GroupShape shape = GroupShape::kSingle;
    std::string_view selector;  // kIndexed and kKeyed
    int record_count = 1;       // kIndexed
    std::vector<FieldSpec> fields;

    const FieldSpec* Field(std::string_view key) const;
    int FieldIndex(std::string_view key) const;
};

// The generic settings groups of the command language. Commands whose values live in the
// device's identity (ethcfg addresses, portcfg, version names) or that act rather than
// store (sysctrl, timecfg) have handlers of their own on top of these.
const std::vector<GroupSpec>& GroupSpecs();
const GroupSpec* FindGroupSpec(std::string_view command);

// Empty when `value` is acceptable for the field, else the reason.
std::string CheckValue(const FieldSpec& field, std::string_view value);

struct Record {
    std::string key;                  // kKeyed: the selector value
    std::vector<std::string> values;  // by field index of the group's spec
    // Fields a device's firmware does not report (null in a fleet file): left out of its
    // lists until a set gives them a value. Empty when every field is reported.
    std::vector<bool> missing;

    bool Missing(size_t index) const { return index < missing.size() && missing[index]; }
    void SetMissing(size_t index, bool value);
    // A set gives the field a value and makes it reported.
    void Set(size_t index, std::string value) {
        values[index] = std::move(value);
        SetMissing(index, false);
    }
};

struct Group {
    std::vector<Record> records;
};

// What the device's RTSP control service holds: its login and the settings that travel as
// configuration calls (sdk/README.md).
struct RtspState {
    std::string user = "admin";
    std::string password = "admin";
    std::string auth = "digest";  // digest, basic or none
    int upgrade_port = 8008;      // the communication port's upgrade port
    int brightness = 50;
    int contrast = 50;
    int saturation = 50;
    int hue = 50;
    int sharpness = 50;
    std::string ntp_server;
    int ntp_port = 123;
    int timesync_a = 0;
    int timesync_b = 0;
    int timesync_c = 0;
    int upgrade_start = -1;  // the last "upgrade.start" value; -1: none yet
    // The last camera commands, so tests can see that they arrived; -1: none yet.
    int ptz_action = -1;
    int ptz_value = 0;
    int ptz_speed = 0;
    int ptz_preset = -1;
    int position3d_mode = -1;
    int position3d_window_width = 0;
    int position3d_window_height = 0;
    int position3d_x = 0;
    int position3d_y = 0;
    int position3d_width = 0;
    int position3d_height = 0;
    int talk_enable = -1;
    // Live media: the video codec of each channel in `mode` order ("h264" or "h265"; the
    // last one goes on for further channels), the audio track ("none", "pcmu" or "pcma"), and the
    // clips' size and bit rate.
    std::vector<std::string> video{"h264"};
    std::string audio = "none";
    int video_width = 320;
    int video_height = 240;
    int bitrate = 300'000;
};

nlohmann::json ToJson(const RtspState& rtsp);
std::string ApplyJson(RtspState& rtsp, const nlohmann::json& patch);

struct DeviceState {
    std::string id;
    std::string name;
    std::string channels;
    std::string mode;
    int rtsp_port = 554;
    int web_port = 80;
    std::string ver_kernel;
    std::string ver_server;
    std::string ver_web;
    std::string net_type = "0";
    std::string ip;  // wired; empty for a Wi-Fi-only device
    std::string mask;
    std::string gateway;
    std::string wifi_ip;
    std::string wifi_mask;
    std::string wifi_gateway;
    std::string config;
    std::string update = "0";
    std::string solution;
    std::string mac;
    int64_t clock_offset_s = 0;  // device clock minus wall clock
    RtspState rtsp;
    // Present for a recorder: its RTSP port then speaks the recorder's protocol.
    std::optional<RecorderState> recorder;
    std::map<std::string, Group, std::less<>> settings;

    // The group of a generic command, or nullptr when the device has none.
    Group* Settings(std::string_view command);
    const Group* Settings(std::string_view command) const;
    // One value of a single-record group ("" when absent).
    std::string Value(std::string_view command, std::string_view key) const;
    bool SetValue(std::string_view command, std::string_view key, std::string value);

    bool HasWired() const { return !ip.empty(); }
    bool HasWifi() const { return !wifi_ip.empty(); }
};

// A group with every record at the spec's defaults ("0" for numbers, "" for texts).
Group MakeDefaultGroup(const GroupSpec& spec);
// Finds the kKeyed record or makes one from `prototype` (the group's first record, or
// defaults when the group is empty).
Record& KeyedRecord(Group& group, const GroupSpec& spec, std::string_view key);

nlohmann::json ToJson(const DeviceState& state);
// Applies the keys of `patch` (same shape as ToJson) to `state`. Unknown keys and bad
// values are errors; on error `state` may be partly changed, so callers patch a copy.
// The error names the key path.
std::string ApplyJson(DeviceState& state, const nlohmann::json& patch);

}  // namespace camsim
