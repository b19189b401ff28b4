/*
 * Holds the table of setting groups a simulated device knows, and moves a device's state to and
 * from JSON. Each group spec gives a shape (one record, a fixed number of records, or records made
 * by key) and an ordered list of fields; a record stores its values as texts at the same
 * positions. ApplyJson walks a patch down through group, record and field, checking each value
 * against its spec before storing it, and returns an error text that names the path. ToJson writes
 * the same layout back, so its output can be applied as a patch. Patches change the state in
 * place, so what was applied before an error stays.
 */
#include "tools/camsim/DeviceState.h"

#include <charconv>
#include <nlohmann/json.hpp>

#include "common/platform/Ipv4.h"

namespace camsim {

namespace {

using json = nlohmann::json;

// Field specs carry their defaults in `FieldDefault` below, by group and key.
FieldSpec Int(std::string_view key, long long min, long long max, bool settable = true) {
    // The settable flag is only carried here: CheckValue tests the range and not the flag, so a
    // JSON patch can also write a field marked false.
    return FieldSpec{key, FieldType::kInt, min, max, settable};
}
FieldSpec Text(std::string_view key) {
    // The zero bounds mean nothing for a text, since CheckValue looks at min and max only for
    // integers.
    return FieldSpec{key, FieldType::kText, 0, 0, true};
}
FieldSpec Address(std::string_view key) {
    return FieldSpec{key, FieldType::kAddress, 0, 0, true};
}

// The order of fields within a group is the order of values in its records, and lookups go by that
// index. Commands must be unique, as FindGroupSpec returns the first match.
std::vector<GroupSpec> MakeSpecs() {
    std::vector<GroupSpec> specs;
    specs.push_back(
        {"ethcfg", GroupShape::kSingle, "", 1, {Int("ethdhcp", 0, 1), Int("ipadaen", 0, 1)}});
    specs.push_back({"osdcfg",
                     GroupShape::kSingle,
                     "",
                     1,
                     {Int("timeen", 0, 1), Int("bpsen", 0, 1), Int("nameen", 0, 1), Text("name"),
                      Int("nameleft", 0, 1920), Int("nametop", 0, 1080)}});
    specs.push_back(
        {"version", GroupShape::kSingle, "", 1, {Text("devtype"), Int("devtype_select", 0, 1)}});
    specs.push_back(
        {"devvecfg",
         GroupShape::kIndexed,
         "id",
         2,
         {Int("enable", 0, 1), Int("codec", 0, 10), Int("vencsize", 0, 13), Int("bps", 16, 102400),
          Int("gop", 1, 1000), Int("fps", 1, 120), Int("fixbps", 0, 1), Int("fixfps", 0, 1)}});
    // The record count is 0 because keyed groups start empty and gain a record when a key is first
    // named.
    specs.push_back({"enccfg",
                     GroupShape::kKeyed,
                     "chn",
                     0,
                     {Int("bps", 16, 102400), Int("gop", 1, 1000), Int("fps", 1, 120),
                      Int("brmode", 0, 1), Int("preferfps", 0, 1)}});
    specs.push_back({"veprofile",
                     GroupShape::kIndexed,
                     "vesize",
                     6,
                     {Int("profile", 0, 3), Int("level", 10, 50), Int("bIDREnable", 0, 1)}});
    specs.push_back({"vicfg", GroupShape::kSingle, "", 1, {Int("lampfrequency", 0, 1)}});
    specs.push_back({"aeawbblccfg",
                     GroupShape::kSingle,
                     "",
                     1,
                     {Int("nightfacemode", 0, 1), Int("lowlightenhance", 0, 100)}});
    specs.push_back({"hk32chncfg", GroupShape::kSingle, "", 1, {Int("enable", 0, 1)}});
    specs.push_back({"equipcfg",
                     GroupShape::kSingle,
                     "",
                     1,
                     {Int("PTZWIPER", 0, 1), Int("IRCUT", 0, 1), Int("IRLIGHT", 0, 1),
                      Int("IRCOLOR", 0, 1), Int("ALARMHOST", 0, 1), Int("GPS", 0, 1)}});
    specs.push_back({"bootargs",
                     GroupShape::kSingle,
                     "",
                     1,
                     {Text("cpu"), Text("maxheight"), Text("flash"), Text("sensor"),
                      Int("lcdlogo", 0, 13), Int("lcd_type", 0, 255), Int("lensIRCut", 0, 2)}});
    specs.push_back(
        {"capability", GroupShape::kSingle, "", 1, {Int("nxptype", 0, 2), Int("ptz", 0, 1)}});
    specs.push_back(
        {"audiocfg", GroupShape::kSingle, "", 1, {Int("inenable", 0, 1), Int("inputtype", 0, 1)}});
    specs.push_back({"nvrcfg",
                     GroupShape::kSingle,
                     "",
                     1,
                     {Int("enable", 0, 1), Address("serveraddr"), Int("serverport", 0, 65535),
                      Int("hbeatperiod", 0, 86400)}});
    specs.push_back({"danalecfg",
                     GroupShape::kSingle,
                     "",
                     1,
                     {Text("danale_id"), Int("status", 0, 1), Int("enable", 0, 1)}});
    specs.push_back({"sysctrl",
                     GroupShape::kSingle,
                     "",
                     1,
                     {Int("cpu_mhz", 0, 10000, false), Int("ddr_mhz", 0, 10000, false)}});
    return specs;
}

// Values a device leaves the factory with unless its solution or the fleet says otherwise.
std::string_view FieldDefault(std::string_view command, std::string_view key) {
    struct Entry {
        std::string_view command, key, value;
    };
    static constexpr Entry kDefaults[] = {
        {"osdcfg", "timeen", "1"},
        {"osdcfg", "nameen", "1"},
        {"osdcfg", "name", "IPCAM"},
        {"osdcfg", "nameleft", "10"},
        {"osdcfg", "nametop", "50"},
        {"version", "devtype", "IPC"},
        {"devvecfg", "enable", "1"},
        {"devvecfg", "codec", "2"},
        {"devvecfg", "vencsize", "5"},
        {"devvecfg", "bps", "4096"},
        {"devvecfg", "gop", "50"},
        {"devvecfg", "fps", "25"},
        {"enccfg", "bps", "2048"},
        {"enccfg", "gop", "50"},
        {"enccfg", "fps", "25"},
        {"enccfg", "brmode", "1"},
        {"veprofile", "profile", "2"},
        {"veprofile", "level", "40"},
        {"veprofile", "bIDREnable", "1"},
        {"vicfg", "lampfrequency", "1"},
        {"aeawbblccfg", "lowlightenhance", "50"},
        {"equipcfg", "IRCUT", "1"},
        {"equipcfg", "IRLIGHT", "1"},
        {"bootargs", "maxheight", "1080"},
        {"bootargs", "flash", "W25Q128"},
        {"audiocfg", "inenable", "1"},
        {"nvrcfg", "serveraddr", "0.0.0.0"},
        {"nvrcfg", "hbeatperiod", "30"},
        {"sysctrl", "cpu_mhz", "600"},
        {"sysctrl", "ddr_mhz", "400"},
    };
    // An empty result means the table has no entry, and DefaultValue then falls back by type. An
    // integer field whose minimum is above 0 therefore needs an entry here, such as "level" with
    // 10..50 and "40", or it would start out of range.
    for (const auto& entry : kDefaults) {
        if (entry.command == command && entry.key == key) return entry.value;
    }
    return {};
}

std::string DefaultValue(const GroupSpec& group, const FieldSpec& field) {
    const std::string_view value = FieldDefault(group.command, field.key);
    if (!value.empty()) return std::string(value);
    // Integers without an entry start at "0", while texts and addresses start empty.
    return field.type == FieldType::kInt ? "0" : "";
}

Record DefaultRecord(const GroupSpec& spec) {
    Record record;
    // Pushes exactly one value per field in spec order, which is what lets a field index be used
    // directly on the values.
    for (const auto& field : spec.fields) record.values.push_back(DefaultValue(spec, field));
    return record;
}

// Brings a JSON scalar to the text form records store: 25 becomes "25" and true becomes "1".
// Fractions, arrays and objects set the error; on success the error is left as it was, so the
// caller must pass it in empty.
std::string ValueText(const json& value, std::string& error) {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_number_integer()) return std::to_string(value.get<long long>());
    if (value.is_boolean()) return value.get<bool>() ? "1" : "0";
    error = "expected a text or an integer";
    return {};
}

// Integer fields go out as JSON numbers, but only when the whole text parses: "25" gives 25, while
// "25x" stays a string. A text field such as "maxheight" stays "1080" in quotes even though it
// looks like a number.
json FieldJson(const FieldSpec& field, const std::string& value) {
    if (field.type == FieldType::kInt) {
        long long number = 0;
        const auto [ptr, ec] = std::from_chars(value.data(), value.data() + value.size(), number);
        if (ec == std::errc() && ptr == value.data() + value.size()) return number;
    }
    return value;
}

json RecordJson(const GroupSpec& spec, const Record& record) {
    json out = json::object();
    for (size_t i = 0; i < spec.fields.size() && i < record.values.size(); ++i) {
        // A missing field is written as null, the same form ApplyRecord reads back as missing, so
        // the mark survives a dump and reload.
        out[std::string(spec.fields[i].key)] =
            record.Missing(i) ? json(nullptr) : FieldJson(spec.fields[i], record.values[i]);
    }
    return out;
}

std::string ApplyRecord(const GroupSpec& spec, Record& record, const json& patch,
                        const std::string& where) {
    // Covers null as well, so a null in place of a whole record is an error here unless the caller
    // has already skipped it.
    if (!patch.is_object()) return where + ": expected an object";
    for (const auto& [key, value] : patch.items()) {
        const int index = spec.FieldIndex(key);
        if (index < 0) return where + ": unknown setting '" + key + "'";
        // Null marks the field as missing and leaves its stored value alone. It has to be handled
        // before ValueText, which would refuse it.
        if (value.is_null()) {
            record.SetMissing(static_cast<size_t>(index), true);
            continue;
        }
        std::string error;
        std::string text = ValueText(value, error);
        // The range or address check runs only if the conversion worked, so the first error is the
        // one reported, for example "settings.vicfg.lampfrequency: 2 is outside 0..1".
        if (error.empty()) error = CheckValue(spec.fields[static_cast<size_t>(index)], text);
        if (!error.empty()) return where + "." + key + ": " + error;
        record.Set(static_cast<size_t>(index), std::move(text));
    }
    return {};
}

std::string ApplyGroup(const GroupSpec& spec, Group& group, const json& patch,
                       const std::string& where) {
    switch (spec.shape) {
        case GroupShape::kSingle:
            // Single groups are specified with a count of 1, so MakeDefaultGroup has already made
            // record 0.
            return ApplyRecord(spec, group.records.at(0), patch, where);
        case GroupShape::kIndexed: {
            // Shared by the array and object forms. Indexed groups never grow from a patch:
            // "devvecfg" has two records, so index 2 is refused.
            auto apply_index = [&](size_t index, const json& item) -> std::string {
                if (index >= group.records.size()) {
                    return where + ": no record " + std::to_string(index) + " (there are " +
                           std::to_string(group.records.size()) + ")";
                }
                // A null record means "leave this one as it is", so [null, {"fps": 30}] changes
                // only the second record. This differs from a null field, which marks the field
                // missing.
                if (item.is_null()) return {};
                return ApplyRecord(spec, group.records[index], item,
                                   where + "[" + std::to_string(index) + "]");
            };
            // Array items match records by position, and an array shorter than the group leaves
            // the remaining records unchanged.
            if (patch.is_array()) {
                for (size_t i = 0; i < patch.size(); ++i) {
                    if (auto error = apply_index(i, patch[i]); !error.empty()) return error;
                }
                return {};
            }
            if (patch.is_object()) {
                // The object form picks records by number, as in {"1": {"fps": 30}}. The key must
                // be digits throughout; "-1" and "1a" are refused, since the target is unsigned
                // and the whole key has to be used up.
                for (const auto& [key, item] : patch.items()) {
                    size_t index = 0;
                    const auto [ptr, ec] =
                        std::from_chars(key.data(), key.data() + key.size(), index);
                    if (ec != std::errc() || ptr != key.data() + key.size()) {
                        return where + ": record key '" + key + "' is not a number";
                    }
                    if (auto error = apply_index(index, item); !error.empty()) return error;
                }
                return {};
            }
            return where + ": expected an array or an object of records";
        }
        case GroupShape::kKeyed: {
            if (!patch.is_object())
                return where + ": expected an object of records by " + std::string(spec.selector);
            for (const auto& [key, item] : patch.items()) {
                // Looks the record up or creates it before the patch is checked, so a new key
                // stays in the group with default values even if its patch then fails.
                Record& record = KeyedRecord(group, spec, key);
                if (auto error = ApplyRecord(spec, record, item, where + "." + key); !error.empty())
                    return error;
            }
            return {};
        }
    }
    return {};
}

}  // namespace

void Record::SetMissing(size_t index, bool value) {
    // The flags grow on demand, and an index past their end counts as not missing. Clearing such a
    // flag needs no storage.
    if (!value && index >= missing.size()) return;
    if (index >= missing.size()) missing.resize(index + 1, false);
    missing[index] = value;
}

const FieldSpec* GroupSpec::Field(std::string_view key) const {
    const int index = FieldIndex(key);
    // The pointer leads into this spec's own field list and is valid as long as that list is.
    return index < 0 ? nullptr : &fields[static_cast<size_t>(index)];
}

int GroupSpec::FieldIndex(std::string_view key) const {
    for (size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].key == key) return static_cast<int>(i);
    }
    return -1;
}

const std::vector<GroupSpec>& GroupSpecs() {
    // Built on the first call and never changed afterwards, so the pointers FindGroupSpec returns
    // stay good while the program runs.
    static const std::vector<GroupSpec> specs = MakeSpecs();
    return specs;
}

const GroupSpec* FindGroupSpec(std::string_view command) {
    for (const auto& spec : GroupSpecs()) {
        if (spec.command == command) return &spec;
    }
    return nullptr;
}

// An empty result means the value is accepted. Nothing is stored here; callers check first and
// then set.
std::string CheckValue(const FieldSpec& field, std::string_view value) {
    switch (field.type) {
        case FieldType::kText:
            return {};
        case FieldType::kAddress:
            return platform::ParseIpv4(value)
                       ? std::string()
                       : "'" + std::string(value) + "' is not an IPv4 address";
        case FieldType::kInt: {
            long long number = 0;
            const auto [ptr, ec] =
                std::from_chars(value.data(), value.data() + value.size(), number);
            // Requires the entire text to be a number: "25fps" stops early and fails, and
            // from_chars also refuses leading spaces, a plus sign and values too large for long
            // long.
            if (value.empty() || ec != std::errc() || ptr != value.data() + value.size()) {
                return "'" + std::string(value) + "' is not a number";
            }
            // Both bounds are allowed values: with 1..120, "120" passes and "121" gives "121 is
            // outside 1..120".
            if (number < field.min || number > field.max) {
                return std::to_string(number) + " is outside " + std::to_string(field.min) + ".." +
                       std::to_string(field.max);
            }
            return {};
        }
    }
    return {};
}

Group MakeDefaultGroup(const GroupSpec& spec) {
    Group group;
    // Keyed groups get no records whatever their count says; the others get their full number at
    // once, such as six for "veprofile".
    const int count = spec.shape == GroupShape::kKeyed ? 0 : spec.record_count;
    for (int i = 0; i < count; ++i) group.records.push_back(DefaultRecord(spec));
    return group;
}

Record& KeyedRecord(Group& group, const GroupSpec& spec, std::string_view key) {
    for (auto& record : group.records) {
        if (record.key == key) return record;
    }
    // A new record starts from the defaults, so a patch may name just some fields. For "enccfg",
    // {"0": {"fps": 30}} gives fps 30 with bps 2048 and gop 50.
    Record record = DefaultRecord(spec);
    record.key = std::string(key);
    group.records.push_back(std::move(record));
    return group.records.back();
}

Group* DeviceState::Settings(std::string_view command) {
    const auto it = settings.find(command);
    // Null means that this device does not have the group, even if the spec table knows the
    // command.
    return it == settings.end() ? nullptr : &it->second;
}

const Group* DeviceState::Settings(std::string_view command) const {
    const auto it = settings.find(command);
    return it == settings.end() ? nullptr : &it->second;
}

std::string DeviceState::Value(std::string_view command, std::string_view key) const {
    const GroupSpec* spec = FindGroupSpec(command);
    const Group* group = Settings(command);
    // Reads the first record only, whatever the shape. An unknown command or key, an absent group
    // and a group without records all give an empty text, which looks the same as a text setting
    // that is empty. The missing flag is not consulted.
    if (spec == nullptr || group == nullptr || group->records.empty()) return {};
    const int index = spec->FieldIndex(key);
    return index < 0 ? std::string() : group->records[0].values[static_cast<size_t>(index)];
}

bool DeviceState::SetValue(std::string_view command, std::string_view key, std::string value) {
    const GroupSpec* spec = FindGroupSpec(command);
    Group* group = Settings(command);
    // Checks only that there is a place for the value, not the value itself: CheckValue is not
    // called, so range and address checks are up to the caller. False means nothing was changed.
    if (spec == nullptr || group == nullptr || group->records.empty()) return false;
    const int index = spec->FieldIndex(key);
    if (index < 0) return false;
    group->records[0].Set(static_cast<size_t>(index), std::move(value));
    return true;
}

json ToJson(const DeviceState& state) {
    json out = {
        {"id", state.id},
        {"name", state.name},
        {"channels", state.channels},
        {"mode", state.mode},
        {"rtsp_port", state.rtsp_port},
        {"web_port", state.web_port},
        {"ver_kernel", state.ver_kernel},
        {"ver_server", state.ver_server},
        {"ver_web", state.ver_web},
        {"net_type", state.net_type},
        {"ip", state.ip},
        {"mask", state.mask},
        {"gateway", state.gateway},
        {"wifi_ip", state.wifi_ip},
        {"wifi_mask", state.wifi_mask},
        {"wifi_gateway", state.wifi_gateway},
        {"config", state.config},
        {"update", state.update},
        {"solution", state.solution},
        {"mac", state.mac},
        {"clock_offset_s", state.clock_offset_s},
    };
    json settings = json::object();
    // Goes by the spec table rather than the device's map, because the spec supplies the shape and
    // the field names. Groups the device lacks are left out instead of being written with
    // defaults.
    for (const auto& spec : GroupSpecs()) {
        const Group* group = state.Settings(spec.command);
        if (group == nullptr) continue;
        const std::string command(spec.command);
        // Each shape has its own JSON form, and ApplyGroup expects the same ones: a plain object,
        // an array by position, or an object by record key.
        switch (spec.shape) {
            case GroupShape::kSingle:
                settings[command] = RecordJson(spec, group->records.at(0));
                break;
            case GroupShape::kIndexed: {
                json records = json::array();
                for (const auto& record : group->records)
                    records.push_back(RecordJson(spec, record));
                settings[command] = std::move(records);
                break;
            }
            case GroupShape::kKeyed: {
                json records = json::object();
                for (const auto& record : group->records)
                    records[record.key] = RecordJson(spec, record);
                settings[command] = std::move(records);
                break;
            }
        }
    }
    out["settings"] = std::move(settings);
    out["rtsp"] = ToJson(state.rtsp);
    // Without a recorder the key is left out, not written as null, so applying this output to a
    // state that has a recorder keeps that recorder.
    if (state.recorder) out["recorder"] = ToJson(*state.recorder);
    return out;
}

std::string ApplyJson(DeviceState& state, const json& patch) {
    if (!patch.is_object()) return "expected an object";
    struct TextField {
        std::string_view key;
        std::string DeviceState::*member;
        bool address;
    };
    // Each text member that a patch may set needs a row here, and one in ToJson to be dumped. The
    // last column asks for an IPv4 check.
    static const TextField kTextFields[] = {
        {"id", &DeviceState::id, false},
        {"name", &DeviceState::name, false},
        {"channels", &DeviceState::channels, false},
        {"mode", &DeviceState::mode, false},
        {"ver_kernel", &DeviceState::ver_kernel, false},
        {"ver_server", &DeviceState::ver_server, false},
        {"ver_web", &DeviceState::ver_web, false},
        {"net_type", &DeviceState::net_type, false},
        {"ip", &DeviceState::ip, true},
        {"mask", &DeviceState::mask, true},
        {"gateway", &DeviceState::gateway, true},
        {"wifi_ip", &DeviceState::wifi_ip, true},
        {"wifi_mask", &DeviceState::wifi_mask, true},
        {"wifi_gateway", &DeviceState::wifi_gateway, true},
        {"config", &DeviceState::config, false},
        {"update", &DeviceState::update, false},
        {"solution", &DeviceState::solution, false},
        {"mac", &DeviceState::mac, false},
    };
    for (const auto& [key, value] : patch.items()) {
        if (key == "settings") {
            if (!value.is_object()) return "settings: expected an object";
            for (const auto& [command, group_patch] : value.items()) {
                const GroupSpec* spec = FindGroupSpec(command);
                if (spec == nullptr) return "settings: unknown command group '" + command + "'";
                auto it = state.settings.find(command);
                // Naming a known group the device lacks adds it with default records first, so the
                // patch always has something to apply to. The group remains even if its patch is
                // then refused.
                if (it == state.settings.end())
                    it = state.settings.emplace(command, MakeDefaultGroup(*spec)).first;
                if (auto error = ApplyGroup(*spec, it->second, group_patch, "settings." + command);
                    !error.empty()) {
                    return error;
                }
            }
            continue;
        }
        if (key == "rtsp") {
            // The nested error starts with its own text, and the prefix turns it into a path from
            // the top of the patch.
            if (auto error = ApplyJson(state.rtsp, value); !error.empty()) return "rtsp." + error;
            continue;
        }
        if (key == "recorder") {
            // Null removes the recorder, whereas leaving the key out of the patch keeps it as it
            // is.
            if (value.is_null()) {
                state.recorder.reset();
                continue;
            }
            // Works on a copy, or on a fresh RecorderState if there was none, and stores it only
            // after success. A refused patch therefore neither creates a recorder nor leaves one
            // half changed.
            RecorderState recorder = state.recorder.value_or(RecorderState{});
            if (auto error = ApplyJson(recorder, value); !error.empty()) return "recorder." + error;
            state.recorder = std::move(recorder);
            continue;
        }
        // These members are integers, so they cannot be in the text table and are handled before
        // the lookup there.
        if (key == "rtsp_port" || key == "web_port" || key == "clock_offset_s") {
            if (!value.is_number_integer()) return key + ": expected an integer";
            const long long number = value.get<long long>();
            // The offset takes negative values too and has no range check, so it leaves before the
            // port check below.
            if (key == "clock_offset_s") {
                state.clock_offset_s = number;
                continue;
            }
            // Compared as long long, before the cast to int, so a huge number is refused rather
            // than narrowed into a valid port. Port 0 is refused as well.
            if (number < 1 || number > 65535)
                return key + ": " + std::to_string(number) + " is outside 1..65535";
            (key == "rtsp_port" ? state.rtsp_port : state.web_port) = static_cast<int>(number);
            continue;
        }
        const TextField* field = nullptr;
        for (const auto& candidate : kTextFields) {
            if (candidate.key == key) field = &candidate;
        }
        // Unknown keys are errors rather than ignored, so a misspelled name in a scenario shows up
        // at once.
        if (field == nullptr) return "unknown key '" + key + "'";
        if (!value.is_string()) return key + ": expected a text";
        std::string text = value.get<std::string>();
        // An empty text is accepted for an address and clears it; anything else must parse as
        // IPv4.
        if (field->address && !text.empty() && !platform::ParseIpv4(text)) {
            return key + ": '" + text + "' is not an IPv4 address";
        }
        // Stored only after the type and address checks, so a refused value leaves this member as
        // it was.
        state.*(field->member) = std::move(text);
    }
    return {};
}

}  // namespace camsim
