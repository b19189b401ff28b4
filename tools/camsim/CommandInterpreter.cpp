/*
 * Executes a simulated camera's text commands against its DeviceState. ExecuteCommand parses the
 * sentence, requires -act list or set, and passes it to a handler for commands with state of their
 * own or to ListGroup and SetGroup, which work from a GroupSpec table. Set commands check their
 * options first and store the result at the end, so a refused one leaves the old values in place.
 * Rebooting, restoring defaults and address changes are only flagged in the outcome for the caller
 * to act on.
 */
#include "tools/camsim/CommandInterpreter.h"

#include <charconv>
#include <optional>
#include <vector>

#include "common/platform/Ipv4.h"
#include "tools/camsim/Sentence.h"

namespace camsim {

namespace {

// The whole text has to be a decimal number: "", "12a", "+5" and values beyond long long give
// nothing. Negative numbers pass, so callers check the range themselves.
std::optional<long long> ToNumber(std::string_view text) {
    long long value = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
    return value;
}

CommandOutcome Fail(std::string reason) {
    CommandOutcome outcome;
    // The reply has to be built before the next line moves the reason away.
    outcome.reply = "[Failed]result=-1;reason=" + reason + ";";
    outcome.error = std::move(reason);
    return outcome;
}

// Unlike a successful set, a listing carries no result field; the fields follow the tag directly.
CommandOutcome Listed(std::string fields) {
    CommandOutcome outcome;
    outcome.ok = true;
    outcome.reply = "[Success]" + fields;
    return outcome;
}

// changed tells the caller whether settings were altered. Sysctrl passes false, since it only asks
// for an action.
CommandOutcome Done(bool changed) {
    CommandOutcome outcome;
    outcome.ok = true;
    outcome.changed = changed;
    outcome.reply = "[Success]result=0;";
    return outcome;
}

void AppendField(std::string& out, std::string_view key, std::string_view value) {
    out.append(key).append("=").append(value).append(";");
}

// Fields and values run in parallel by index. A field missing from the record is left out
// altogether instead of being listed as empty.
void AppendRecord(std::string& out, const GroupSpec& spec, const Record& record) {
    for (size_t i = 0; i < spec.fields.size(); ++i) {
        if (!record.Missing(i)) AppendField(out, spec.fields[i].key, record.values[i]);
    }
}

// Options other than "-act", in order.
std::vector<const SentenceOption*> SetOptions(const Sentence& sentence) {
    // The pointers refer to the sentence's own options, so the result is usable only as long as
    // that sentence lives and stays unchanged.
    std::vector<const SentenceOption*> options;
    for (const auto& option : sentence.options) {
        if (option.key != "act") options.push_back(&option);
    }
    return options;
}

// An empty text means the option is fine, and only then may index be used. Unknown and read-only
// fields get the same message. The negative check comes first because the index is cast to an
// unsigned type right after it.
std::string CheckField(const GroupSpec& spec, const SentenceOption& option, int* index) {
    *index = spec.FieldIndex(option.key);
    if (*index < 0 || !spec.fields[static_cast<size_t>(*index)].settable) {
        return "unknown option -" + option.key + " for " + std::string(spec.command);
    }
    if (auto error = CheckValue(spec.fields[static_cast<size_t>(*index)], option.value);
        !error.empty()) {
        return "-" + option.key + ": " + error;
    }
    return {};
}

// Creates the group with its defaults on first use, which a mere listing can trigger too. The
// reference points into state.settings.
Group& EnsureGroup(DeviceState& state, const GroupSpec& spec) {
    auto it = state.settings.find(spec.command);
    if (it == state.settings.end())
        it = state.settings.emplace(std::string(spec.command), MakeDefaultGroup(spec)).first;
    return it->second;
}

// The prefix goes ahead of the group's fields, which lets Ethcfg and Version put values from
// outside the group first. A single record is listed bare. Several records are each introduced by
// the selector and closed with "#", like "sel=0;key=value;#sel=1;key=value;#".
CommandOutcome ListGroup(DeviceState& state, const GroupSpec& spec, const Sentence& sentence,
                         std::string prefix = {}) {
    Group& group = EnsureGroup(state, spec);
    std::string out = std::move(prefix);
    const std::string selector(spec.selector);
    switch (spec.shape) {
        case GroupShape::kSingle:
            AppendRecord(out, spec, group.records.at(0));
            break;
        case GroupShape::kIndexed: {
            // With a selector just one record is listed, and without the closing "#". The selector
            // is echoed as it was typed, so "01" finds record 1 and comes back as "01".
            if (const std::string* wanted = sentence.Find(selector)) {
                const auto index = ToNumber(*wanted);
                if (!index || *index < 0 ||
                    *index >= static_cast<long long>(group.records.size())) {
                    return Fail("-" + selector + " " + *wanted + " does not exist");
                }
                AppendField(out, selector, *wanted);
                AppendRecord(out, spec, group.records[static_cast<size_t>(*index)]);
                break;
            }
            for (size_t i = 0; i < group.records.size(); ++i) {
                AppendField(out, selector, std::to_string(i));
                AppendRecord(out, spec, group.records[i]);
                out.append("#");
            }
            break;
        }
        // Here the "#" follows even when one key was asked for.
        case GroupShape::kKeyed: {
            const std::string* wanted = sentence.Find(selector);
            bool found = false;
            for (const auto& record : group.records) {
                if (wanted != nullptr && record.key != *wanted) continue;
                found = true;
                AppendField(out, selector, record.key);
                AppendRecord(out, spec, record);
                out.append("#");
            }
            // Only a key that was asked for and not found is an error; a group without records
            // lists as an empty success.
            if (wanted != nullptr && !found)
                return Fail("-" + selector + " " + *wanted + " does not exist");
            break;
        }
    }
    return Listed(std::move(out));
}

// "-chns codec,vencsize,x,y,;codec,vencsize,x,y,;": one entry per stream, in id order.
std::string ApplyChannels(const GroupSpec& spec, Group& group, std::string_view text) {
    // Both indices are used unchecked below, so the spec must contain codec and vencsize. SetGroup
    // calls this for devvecfg only.
    const int codec = spec.FieldIndex("codec");
    const int vencsize = spec.FieldIndex("vencsize");
    size_t stream = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find(';', pos);
        // The last entry needs no closing semicolon.
        if (end == std::string_view::npos) end = text.size();
        const std::string_view entry = text.substr(pos, end - pos);
        pos = end + 1;
        // Empty entries use up no stream number, so "a,b;;c,d" sets streams 0 and 1.
        if (entry.empty()) continue;
        if (stream >= group.records.size()) return "-chns: more streams than the device has";
        std::vector<std::string_view> parts;
        size_t start = 0;
        // With <= a trailing comma yields one more, empty part: "a,b," has size 4, the starts are
        // 0, 2 and 4, and 5 ends the loop. The parts are "a", "b" and "".
        while (start <= entry.size()) {
            size_t comma = entry.find(',', start);
            if (comma == std::string_view::npos) comma = entry.size();
            parts.push_back(entry.substr(start, comma - start));
            start = comma + 1;
        }
        // Codec and resolution are required. Anything after them, the x and y of the format, is
        // ignored.
        if (parts.size() < 2) return "-chns: '" + std::string(entry) + "' has no resolution";
        const std::string values[] = {std::string(parts[0]), std::string(parts[1])};
        const int indices[] = {codec, vencsize};
        for (size_t i = 0; i < 2; ++i) {
            const FieldSpec& field = spec.fields[static_cast<size_t>(indices[i])];
            if (auto error = CheckValue(field, values[i]); !error.empty())
                return "-chns " + std::string(field.key) + ": " + error;
            // Streams before a faulty entry are already changed when the error returns. That has
            // no effect because SetGroup passes its copy and drops it on failure.
            group.records[stream].Set(static_cast<size_t>(indices[i]), values[i]);
        }
        ++stream;
    }
    // Catches an empty value and one made of semicolons only.
    if (stream == 0) return "-chns: no stream given";
    return {};
}

// Options are applied in order, so a repeated one ends with its last value.
CommandOutcome SetGroup(DeviceState& state, const GroupSpec& spec, const Sentence& sentence) {
    const auto options = SetOptions(sentence);
    if (options.empty()) return Fail("nothing to set");
    Group group = EnsureGroup(state, spec);  // changed as a copy, stored only when all is well
    const std::string selector(spec.selector);

    if (spec.shape == GroupShape::kKeyed) {
        const std::string* key = sentence.Find(selector);
        if (key == nullptr || key->empty()) return Fail("-" + selector + " missing");
        // The key was looked up beforehand, so unlike an index it may stand anywhere among the
        // options. A sentence with the key alone still stores the group and reports a change.
        Record& record = KeyedRecord(group, spec, *key);
        for (const auto* option : options) {
            if (option->key == selector) continue;
            int index = -1;
            if (auto error = CheckField(spec, *option, &index); !error.empty()) return Fail(error);
            record.Set(static_cast<size_t>(index), option->value);
        }
    } else {
        // For indexed groups the selector works like a cursor: each one picks the record for the
        // options behind it, so "-sel 0 -k a -sel 1 -k b" changes two records in one command. A
        // single record needs no selector and is chosen from the start.
        Record* current = spec.shape == GroupShape::kSingle ? &group.records.at(0) : nullptr;
        for (const auto* option : options) {
            if (spec.shape == GroupShape::kIndexed && option->key == selector) {
                const auto index = ToNumber(option->value);
                if (!index || *index < 0 ||
                    *index >= static_cast<long long>(group.records.size())) {
                    return Fail("-" + selector + " " + option->value + " does not exist");
                }
                current = &group.records[static_cast<size_t>(*index)];
                continue;
            }
            // Sets several streams by their position in the list, so it needs no selector before
            // it and does not move the current record.
            if (spec.command == "devvecfg" && option->key == "chns") {
                if (auto error = ApplyChannels(spec, group, option->value); !error.empty())
                    return Fail(error);
                continue;
            }
            int index = -1;
            if (auto error = CheckField(spec, *option, &index); !error.empty()) return Fail(error);
            // Reached only for indexed groups, when a field comes before the first selector.
            if (current == nullptr) return Fail("-" + option->key + " before -" + selector);
            current->Set(static_cast<size_t>(index), option->value);
        }
    }
    state.settings[std::string(spec.command)] = std::move(group);
    return Done(true);
}

// Address, mask and gateway live in DeviceState itself, and all other options go to the generic
// group. A set splits the sentence accordingly and works on a copy of the whole state, so a fault
// in either half undoes both.
CommandOutcome Ethcfg(DeviceState& state, const GroupSpec& spec, const Sentence& sentence,
                      bool list) {
    if (list) {
        std::string out;
        AppendField(out, "ethip", state.ip);
        AppendField(out, "ethmask", state.mask);
        AppendField(out, "ethgw", state.gateway);
        return ListGroup(state, spec, sentence, std::move(out));
    }
    DeviceState changed = state;
    Sentence rest;
    rest.word = sentence.word;
    for (const auto& option : sentence.options) {
        if (option.key == "ethip") {
            if (!IsHostAddress(option.value))
                return Fail("-ethip: '" + option.value + "' is not a host address");
            changed.ip = option.value;
        } else if (option.key == "ethmask") {
            if (!IsNetMask(option.value))
                return Fail("-ethmask: '" + option.value + "' is not a net mask");
            changed.mask = option.value;
        } else if (option.key == "ethgw") {
            if (!platform::ParseIpv4(option.value))
                return Fail("-ethgw: '" + option.value + "' is not an IPv4 address");
            changed.gateway = option.value;
        } else {
            rest.options.push_back(option);
        }
    }
    // A new gateway alone does not count as an address change.
    const bool address_changed = changed.ip != state.ip || changed.mask != state.mask;
    // Address and mask are checked as a pair after all options are read, so their order in the
    // sentence does not matter. A device with an empty address skips this check.
    if (address_changed && !changed.ip.empty()) {
        if (auto error = CheckInterfaceAddress(changed.ip, changed.mask); !error.empty())
            return Fail(error);
    }
    // SetGroup would refuse a sentence without group options, so it is called only if some are
    // left. Address options alone are enough; neither kind means there was nothing to set.
    if (!SetOptions(rest).empty()) {
        CommandOutcome outcome = SetGroup(changed, spec, rest);
        if (!outcome.ok) return outcome;
    } else if (SetOptions(sentence).empty()) {
        return Fail("nothing to set");
    }
    state = std::move(changed);
    CommandOutcome outcome = Done(true);
    outcome.address_changed = address_changed;
    return outcome;
}

// New ports are held in local variables until all options have passed, so a bad second option
// leaves both ports as they were.
CommandOutcome Portcfg(DeviceState& state, const Sentence& sentence, bool list) {
    if (list) {
        std::string out;
        AppendField(out, "rtsp", std::to_string(state.rtsp_port));
        AppendField(out, "web", std::to_string(state.web_port));
        return Listed(std::move(out));
    }
    int rtsp = state.rtsp_port;
    int web = state.web_port;
    const auto options = SetOptions(sentence);
    if (options.empty()) return Fail("nothing to set");
    for (const auto* option : options) {
        if (option->key != "rtsp" && option->key != "web")
            return Fail("unknown option -" + option->key + " for portcfg");
        const auto port = ToNumber(option->value);
        if (!port || *port < 1 || *port > 65535)
            return Fail("-" + option->key + ": '" + option->value + "' is not a port");
        (option->key == "rtsp" ? rtsp : web) = static_cast<int>(*port);
    }
    state.rtsp_port = rtsp;
    state.web_port = web;
    return Done(true);
}

// Splits its sentence as Ethcfg does, with the device name as the one option kept outside the
// group.
CommandOutcome Version(DeviceState& state, const GroupSpec& spec, const Sentence& sentence,
                       bool list) {
    if (list) {
        std::string out;
        AppendField(out, "devname", state.name);
        // The listing runs name, group fields, versions. The versions are appended to the finished
        // reply, behind the success tag and the group.
        CommandOutcome outcome = ListGroup(state, spec, sentence, std::move(out));
        AppendField(outcome.reply, "softver", state.ver_server);
        AppendField(outcome.reply, "kernelver", state.ver_kernel);
        AppendField(outcome.reply, "webver", state.ver_web);
        return outcome;
    }
    DeviceState changed = state;
    Sentence rest;
    rest.word = sentence.word;
    for (const auto& option : sentence.options) {
        if (option.key == "devname") {
            changed.name = option.value;
        } else {
            rest.options.push_back(option);
        }
    }
    if (!SetOptions(rest).empty()) {
        CommandOutcome outcome = SetGroup(changed, spec, rest);
        if (!outcome.ok) return outcome;
    } else if (SetOptions(sentence).empty()) {
        return Fail("nothing to set");
    }
    state = std::move(changed);
    return Done(true);
}

// The listing mixes "#"-separated clock figures with one ordinary time field. A set takes exactly
// one -cmd and touches no state: it raises a flag in the outcome.
CommandOutcome Sysctrl(DeviceState& state, const Sentence& sentence, bool list,
                       int64_t wall_seconds) {
    if (list) {
        std::string out = "Clock_Info#CPU-" + state.Value("sysctrl", "cpu_mhz") + "#DDR-" +
                          state.Value("sysctrl", "ddr_mhz") + "#";
        AppendField(out, "time", std::to_string(wall_seconds + state.clock_offset_s));
        return Listed(std::move(out));
    }
    const auto options = SetOptions(sentence);
    if (options.size() != 1 || options[0]->key != "cmd") return Fail("sysctrl takes -cmd only");
    const auto cmd = ToNumber(options[0]->value);
    CommandOutcome outcome = Done(false);
    // cmd is an optional, and an empty one equals no number, so text that is not numeric falls
    // through to the error below.
    if (cmd == kSysctrlReboot) {
        outcome.reboot = true;
    } else if (cmd == kSysctrlRestoreDefaults) {
        outcome.restore = true;
    } else {
        return Fail("-cmd " + options[0]->value + " is not a system command");
    }
    return outcome;
}

// The device's clock is stored as an offset from the wall time passed in, so it keeps running.
// Setting 5000 at wall time 1000 stores 4000, and a listing at 1010 then shows 5010.
CommandOutcome Timecfg(DeviceState& state, const Sentence& sentence, bool list,
                       int64_t wall_seconds) {
    if (list) {
        std::string out;
        AppendField(out, "time", std::to_string(wall_seconds + state.clock_offset_s));
        return Listed(std::move(out));
    }
    const auto options = SetOptions(sentence);
    if (options.size() != 1 || options[0]->key != "time") return Fail("timecfg takes -time only");
    const auto time = ToNumber(options[0]->value);
    if (!time || *time < 0) return Fail("-time: '" + options[0]->value + "' is not a time");
    state.clock_offset_s = *time - wall_seconds;
    return Done(true);
}

}  // namespace

bool IsHostAddress(std::string_view text) {
    const auto address = platform::ParseIpv4(text);
    if (!address) return false;
    const uint32_t first = *address >> 24;
    return *address != 0 && *address != platform::kIpv4Broadcast && first != 0 && first != 127 &&
           first < 224;
}

bool IsNetMask(std::string_view text) {
    const auto mask = platform::ParseIpv4(text);
    // A zero mask needs its own check: its inverse is all ones, adding 1 wraps to 0, and the test
    // below would accept it.
    if (!mask || *mask == 0) return false;
    const uint32_t inverted = ~*mask;
    return (inverted & (inverted + 1)) == 0;  // ones, then zeros
}

std::string CheckInterfaceAddress(std::string_view ip, std::string_view mask) {
    // Built by appending: GCC 12 misreads "'" + std::string(...) here (-Wrestrict).
    if (!IsHostAddress(ip)) return std::string("'").append(ip).append("' is not a host address");
    if (!IsNetMask(mask)) return std::string("'").append(mask).append("' is not a net mask");
    // Both texts passed the checks above, so parsing them again yields a value.
    const uint32_t address = *platform::ParseIpv4(ip);
    const uint32_t bits = *platform::ParseIpv4(mask);
    if (bits < 0xFFFFFFFEu && ((address & ~bits) == 0 || (address & ~bits) == ~bits)) {
        return std::string(ip) + " is the network or broadcast address of its subnet";
    }
    return {};
}

// wall_seconds comes from the caller, so this code reads no clock itself and only the time
// listings and Timecfg depend on it.
CommandOutcome ExecuteCommand(DeviceState& state, std::string_view text, int64_t wall_seconds) {
    const Sentence sentence = ParseSentence(text);
    if (!sentence.Ok()) return Fail(sentence.error);
    const std::string* act = sentence.Find("act");
    if (act == nullptr) return Fail("-act missing");
    if (*act != "list" && *act != "set") return Fail("-act " + *act + " is neither list nor set");
    const bool list = *act == "list";

    // These three keep their values in DeviceState and go ahead of the group lookup. ethcfg and
    // version come after it, because they combine such values with a group and need its spec.
    if (sentence.word == "portcfg") return Portcfg(state, sentence, list);
    if (sentence.word == "sysctrl") return Sysctrl(state, sentence, list, wall_seconds);
    if (sentence.word == "timecfg") return Timecfg(state, sentence, list, wall_seconds);
    const GroupSpec* spec = FindGroupSpec(sentence.word);
    if (spec == nullptr) return Fail("unknown command '" + sentence.word + "'");
    if (sentence.word == "ethcfg") return Ethcfg(state, *spec, sentence, list);
    if (sentence.word == "version") return Version(state, *spec, sentence, list);
    return list ? ListGroup(state, *spec, sentence) : SetGroup(state, *spec, sentence);
}

}  // namespace camsim
