#include "tools/camsim/ControlCommands.h"

#include <algorithm>
#include <functional>
#include <map>
#include <stdexcept>

#include "common/platform/Base64.h"
#include "common/platform/FileIo.h"
#include "tools/camsim/DatagramLog.h"
#include "tools/camsim/UpgradeServer.h"

namespace camsim {

using json = nlohmann::json;

namespace {

// A JSON number that is a whole number of zero or more, however it was stored.
bool IsWholeNumber(const json& value) {
    // True for signed and unsigned storage alike, but not for 5.0, which is stored as a float. An
    // unsigned value above the int64_t maximum turns negative in the conversion and is refused
    // too.
    return value.is_number_integer() && value.get<int64_t>() >= 0;
}

// Thrown where a command is refused and caught at the end of Execute, where what() becomes the
// reply's "error". The text should therefore make sense to whoever sent the command.
class CommandError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Looks before it reads, because operator[] on a const json must not be given a missing key. The
// result refers into `command` and is valid only as long as that lives.
const json& Require(const json& command, const char* key) {
    if (!command.contains(key)) throw CommandError(std::string("\"") + key + "\" missing");
    return command[key];
}

// Reads a duration of at most one hour; `key` serves only for the error text. The whole-number
// test has to come first, since it keeps negatives and fractions away from the unsigned read.
uint32_t Millis(const json& value, const char* key) {
    if (!IsWholeNumber(value) || value.get<uint64_t>() > 3'600'000) {
        throw CommandError(std::string(key) + ": expected 0 .. 3600000 ms");
    }
    // The limit checked above fits easily in 32 bits, so nothing is cut off here.
    return value.get<uint32_t>();
}

// The devices a command names: "device": ID, "*" or a list of IDs; or "index": n or a list.
std::vector<size_t> Select(Simulator& simulator, const json& command) {
    // "index" wins when both keys are given. The result may be empty, for an empty list or for "*"
    // in an empty fleet, and the callers' loops then do nothing.
    std::vector<size_t> selected;
    const size_t count = simulator.Devices().size();
    if (command.contains("index")) {
        const json& value = command["index"];
        // A single value becomes a list of one, so both forms take the same path below.
        const json list = value.is_array() ? value : json::array({value});
        for (const auto& item : list) {
            if (!IsWholeNumber(item) || item.get<uint64_t>() >= count) {
                throw CommandError("index " + item.dump() + " is not a device (there are " +
                                   std::to_string(count) + ")");
            }
            selected.push_back(item.get<size_t>());
        }
    } else if (command.contains("device")) {
        const json& value = command["device"];
        // The wildcard counts only as the whole value; inside a list, "*" is looked up as an
        // ordinary ID.
        if (value == "*") {
            for (size_t i = 0; i < count; ++i) selected.push_back(i);
        } else {
            const json list = value.is_array() ? value : json::array({value});
            for (const auto& item : list) {
                if (!item.is_string())
                    throw CommandError("device: expected an ID, \"*\" or a list of IDs");
                const auto found = simulator.FindById(item.get<std::string>());
                if (found.empty())
                    throw CommandError("no device has the ID '" + item.get<std::string>() + "'");
                // One ID can belong to several devices, for instance after "duplicate", and all of
                // them are selected.
                selected.insert(selected.end(), found.begin(), found.end());
            }
        }
    } else {
        throw CommandError("which device? give \"device\" (an ID, \"*\" or a list) or \"index\"");
    }
    // Sorted and without repeats, so {"index": [2, 0, 2]} gives 0, 2. This keeps a device from
    // being handled twice, and "remove" depends on the ascending order.
    std::sort(selected.begin(), selected.end());
    selected.erase(std::unique(selected.begin(), selected.end()), selected.end());
    return selected;
}

// Faults of the named devices, or the fleet's when the command names none.
void ChangeFaults(Simulator& simulator, const json& command, const json& patch) {
    if (!command.contains("device") && !command.contains("index")) {
        if (auto error = ApplyFaultsJson(simulator.Options().faults, patch); !error.empty())
            throw CommandError(error);
        return;
    }
    const auto selected = Select(simulator, command);
    // The patch is tried on a throwaway Faults first, so a bad one is refused before any selected
    // device has been touched. That is why the loop below does not look at the result again.
    Faults probe;
    if (auto error = ApplyFaultsJson(probe, patch); !error.empty()) throw CommandError(error);
    for (const size_t index : selected) ApplyFaultsJson(simulator.Devices()[index].faults, patch);
}

platform::Ipv4Endpoint Endpoint(const json& value) {
    if (!value.is_string()) throw CommandError("to: expected \"ADDRESS:PORT\"");
    const std::string text = value.get<std::string>();
    const size_t colon = text.rfind(':');
    const auto address =
        platform::ParseIpv4(text.substr(0, colon == std::string::npos ? text.size() : colon));
    long port = -1;
    if (colon != std::string::npos) port = std::strtol(text.c_str() + colon + 1, nullptr, 10);
    if (!address || port < 1 || port > 65535)
        throw CommandError("to: '" + text + "' is not ADDRESS:PORT");
    return {*address, static_cast<uint16_t>(port)};
}

}  // namespace

// Numbering for "add" goes on after the initial fleet: with 10 devices at the start, the next
// number is 11.
ControlCommands::ControlCommands(Simulator& simulator, std::string state_path)
    : m_simulator(simulator),
      m_statePath(std::move(state_path)),
      m_nextNumber(simulator.Devices().size() + 1) {}

// Returns an empty string on success, else the reason, which "dump" passes on as its error.
std::string ControlCommands::WriteState() {
    if (m_statePath.empty()) return "no state file (start camsim with --state)";
    if (!platform::AtomicWriteFile(m_statePath, m_simulator.Dump().dump(1) + "\n")) {
        return "cannot write the state file " + m_statePath;
    }
    return {};
}

// A line that is not JSON gets a reply without "cmd", as there is no name to repeat. Valid JSON of
// the wrong shape is left for Execute to refuse.
json ControlCommands::ExecuteLine(std::string_view line, ControlEffects& effects) {
    json command;
    try {
        command = json::parse(line);
    } catch (const json::parse_error& error) {
        return {{"ok", false}, {"error", std::string("not JSON: ") + error.what()}};
    }
    return Execute(command, effects);
}

json ControlCommands::Execute(const json& command, ControlEffects& effects) {
    if (!command.is_object() || !command.contains("cmd") || !command["cmd"].is_string()) {
        return {{"ok", false}, {"error", "expected {\"cmd\": NAME, ...}"}};
    }
    const std::string name = command["cmd"].get<std::string>();
    json reply = {{"ok", true}, {"cmd", name}};
    Simulator& sim = m_simulator;
    try {
        if (name == "ping") {
            reply["devices"] = sim.Devices().size();
        } else if (name == "silence") {
            const std::string what = command.value("what", "all");
            if (!ParseSilence(what) || what == "none")
                throw CommandError("what: expected search, command or all");
            ChangeFaults(sim, command, {{"silent", what}});
        } else if (name == "answer") {
            ChangeFaults(sim, command, {{"silent", "none"}});
        } else if (name == "slow") {
            ChangeFaults(sim, command, {{"delay_ms", Require(command, "delay_ms")}});
        } else if (name == "drop") {
            ChangeFaults(sim, command, {{"drop", Require(command, "share")}});
        } else if (name == "garbage") {
            json patch = {{"garbage", Require(command, "mode")}};
            if (command.contains("size")) patch["garbage_size"] = command["size"];
            ChangeFaults(sim, command, patch);
        } else if (name == "faults") {
            if (command.value("clear", false)) {
                if (!command.contains("device") && !command.contains("index")) {
                    sim.Options().faults = Faults{};
                } else {
                    for (const size_t index : Select(sim, command))
                        sim.Devices()[index].faults = Faults{};
                }
            }
            if (command.contains("set")) ChangeFaults(sim, command, command["set"]);
        } else if (name == "set") {
            const auto selected = Select(sim, command);
            const json& patch = Require(command, "state");
            const bool factory = command.value("factory", false);
            // All or nothing: every device takes the patch or none does.
            std::vector<DeviceState> changed;
            for (const size_t index : selected) {
                DeviceState state =
                    factory ? sim.Devices()[index].factory : sim.Devices()[index].state;
                if (auto error = ApplyJson(state, patch); !error.empty()) throw CommandError(error);
                changed.push_back(std::move(state));
            }
            for (size_t i = 0; i < selected.size(); ++i) {
                Device& device = sim.Devices()[selected[i]];
                (factory ? device.factory : device.state) = std::move(changed[i]);
                sim.Refresh(selected[i]);
            }
            reply["changed"] = selected.size();
        } else if (name == "duplicate") {
            const auto selected = Select(sim, command);
            const json& as = Require(command, "as");
            if (!as.is_string() || sim.FindById(as.get<std::string>()).empty()) {
                throw CommandError("as: expected the ID of a device");
            }
            for (const size_t index : selected) {
                sim.Devices()[index].state.id = as.get<std::string>();
                sim.Refresh(index);
            }
        } else if (name == "link") {
            const auto selected = Select(sim, command);
            const json& link = Require(command, "link");
            if (!link.is_string())
                throw CommandError("link: expected an interface name, an address or \"*\"");
            for (const size_t index : selected) {
                Device& device = sim.Devices()[index];
                const std::string previous = device.link;
                device.link = link.get<std::string>();
                if (auto error = sim.Refresh(index); !error.empty()) {
                    device.link = previous;
                    sim.Refresh(index);
                    throw CommandError(error);
                }
            }
        } else if (name == "reboot") {
            const auto selected = Select(sim, command);
            const uint32_t down_ms = command.contains("down_ms")
                                         ? Millis(command["down_ms"], "down_ms")
                                         : sim.Options().reboot_ms;
            std::string version;
            if (command.contains("version")) {
                if (!command["version"].is_string()) throw CommandError("version: expected a text");
                version = command["version"].get<std::string>();
            }
            for (const size_t index : selected) sim.Reboot(index, down_ms, version);
        } else if (name == "restore") {
            for (const size_t index : Select(sim, command)) sim.RestoreDefaults(index);
        } else if (name == "add") {
            const json& entries = Require(command, "devices");
            const json list = entries.is_array() ? entries : json::array({entries});
            std::vector<Device> devices;
            uint64_t number = m_nextNumber;
            for (size_t i = 0; i < list.size(); ++i) {
                try {
                    for (auto& device :
                         BuildEntry(list[i], number, "devices[" + std::to_string(i) + "]")) {
                        devices.push_back(std::move(device));
                    }
                } catch (const FleetError& error) {
                    throw CommandError(error.what());
                }
            }
            json ids = json::array();
            for (const auto& device : devices) ids.push_back(device.state.id);
            const size_t first = sim.Devices().size();
            if (auto error = sim.Add(std::move(devices)); !error.empty()) throw CommandError(error);
            m_nextNumber = number;
            reply["ids"] = std::move(ids);
            reply["first_index"] = first;
        } else if (name == "remove") {
            const auto selected = Select(sim, command);
            for (auto it = selected.rbegin(); it != selected.rend(); ++it) sim.Remove(*it);
            reply["removed"] = selected.size();
        } else if (name == "inject") {
            const auto to = Endpoint(Require(command, "to"));
            const std::string kind = command.value("kind", "random");
            const uint64_t count = command.value("count", uint64_t{1});
            if (count < 1 || count > 100'000) throw CommandError("count: expected 1 .. 100000");
            std::string payload;
            if (kind == "empty") {
            } else if (kind == "oversized" || kind == "random") {
                const uint64_t size =
                    command.value("size", uint64_t{kind == "oversized" ? 20000u : 512u});
                if (size > 65507)
                    throw CommandError("size: a UDP datagram holds at most 65507 bytes");
                payload.assign(size, 'X');
                if (kind == "random") {
                    uint64_t state = sim.Options().seed ^ 0x9E3779B97F4A7C15ULL;
                    payload = Garble(Garbage::kRandom, payload, 0, state);
                }
            } else if (kind == "text") {
                if (command.contains("base64")) {
                    const auto bytes =
                        command["base64"].is_string()
                            ? platform::Base64Decode(command["base64"].get<std::string>())
                            : std::nullopt;
                    if (!bytes) throw CommandError("base64: not base64");
                    payload = *bytes;
                } else {
                    const json& text = Require(command, "text");
                    if (!text.is_string()) throw CommandError("text: expected a text");
                    payload = text.get<std::string>();
                }
                if (payload.size() > 65507)
                    throw CommandError("a UDP datagram holds at most 65507 bytes");
            } else {
                throw CommandError("kind: expected empty, oversized, random or text");
            }
            for (uint64_t i = 0; i < count; ++i) {
                Outgoing out;
                out.to = to;
                out.payload = payload;
                effects.send.push_back(std::move(out));
            }
            reply["bytes"] = payload.size();
        } else if (name == "options") {
            SimulatorOptions& options = sim.Options();
            for (const auto& [key, value] : command.items()) {
                if (key == "cmd") continue;
                if (key == "reply_spread_ms") {
                    options.reply_spread_ms = Millis(value, "reply_spread_ms");
                } else if (key == "reboot_ms") {
                    options.reboot_ms = Millis(value, "reboot_ms");
                } else if (key == "restore_reboot_ms") {
                    options.restore_reboot_ms = Millis(value, "restore_reboot_ms");
                } else {
                    throw CommandError("unknown option '" + key + "'");
                }
            }
        } else if (name == "get") {
            json devices = json::array();
            for (const size_t index : Select(sim, command))
                devices.push_back(sim.DeviceJson(index));
            reply["devices"] = std::move(devices);
        } else if (name == "upgrade") {
            // The upload service of each device: its behaviour ("set") and what reached it.
            const bool all = !command.contains("device") && !command.contains("index");
            std::vector<size_t> selected;
            if (all) {
                for (size_t i = 0; i < sim.Devices().size(); ++i) selected.push_back(i);
            } else {
                selected = Select(sim, command);
            }
            if (command.contains("set")) {
                std::vector<UpgradeSettings> changed;
                for (const size_t index : selected) {
                    UpgradeSettings settings = sim.Devices()[index].upgrade;
                    if (auto error = ApplyUpgradeJson(settings, command["set"]); !error.empty())
                        throw CommandError(error);
                    changed.push_back(std::move(settings));
                }
                for (size_t i = 0; i < selected.size(); ++i)
                    sim.Devices()[selected[i]].upgrade = std::move(changed[i]);
            }
            if (command.value("forget", false)) {
                for (const size_t index : selected) sim.Devices()[index].upload = UploadRecord{};
            }
            json devices = json::array();
            for (const size_t index : selected) {
                const Device& device = sim.Devices()[index];
                devices.push_back({{"index", index},
                                   {"id", device.state.id},
                                   {"port", UpgradePort(device)},
                                   {"version", device.state.ver_server},
                                   {"down", sim.IsDown(index)},
                                   {"settings", ToJson(device.upgrade)},
                                   {"upload", ToJson(device.upload)}});
            }
            reply["devices"] = std::move(devices);
        } else if (name == "received") {
            // All devices when none is named; "clear" starts their records afresh.
            const bool all = !command.contains("device") && !command.contains("index");
            std::vector<size_t> selected;
            if (all) {
                for (size_t i = 0; i < sim.Devices().size(); ++i) selected.push_back(i);
            } else {
                selected = Select(sim, command);
            }
            const json& clear = command.contains("clear") ? command["clear"] : json(false);
            if (!clear.is_boolean()) throw CommandError("clear: expected true or false");
            json devices = json::array();
            for (const size_t index : selected) {
                devices.push_back(sim.HeardJson(index));
                if (clear.get<bool>()) sim.ForgetHeard(index);
            }
            reply["devices"] = std::move(devices);
        } else if (name == "dump") {
            if (command.contains("path")) {
                if (!command["path"].is_string()) throw CommandError("path: expected a text");
                m_statePath = command["path"].get<std::string>();
            }
            if (!m_statePath.empty()) {
                if (auto error = WriteState(); !error.empty()) throw CommandError(error);
                reply["path"] = m_statePath;
            }
            if (command.value("inline", true)) reply["state"] = sim.Dump();
        } else if (name == "stats") {
            reply["stats"] = sim.StatsJson();
        } else if (name == "mark") {
            const json& text = Require(command, "text");
            effects.log_lines.push_back({{"dir", "mark"}, {"text", text}});
        } else if (name == "quit") {
            effects.quit = true;
        } else if (name == "cut") {
            effects.cut_streams = Select(sim, command);
        } else if (name == "recorder") {
            // A recorder's users, blocks and faults ("set", as the "recorder" state key plus
            // "rights": {"USER": N}), and what reached it: the last PTZ block, the playbacks.
            const auto selected = Select(sim, command);
            std::vector<RecorderState> changed;
            for (const size_t index : selected) {
                const auto& recorder = sim.Devices()[index].state.recorder;
                if (!recorder)
                    throw CommandError("device " + sim.Devices()[index].state.id +
                                       " is no recorder");
                RecorderState state = *recorder;
                if (command.contains("set")) {
                    if (auto error = ApplyJson(state, command["set"]); !error.empty())
                        throw CommandError("set." + error);
                }
                changed.push_back(std::move(state));
            }
            json devices = json::array();
            for (size_t i = 0; i < selected.size(); ++i) {
                Device& device = sim.Devices()[selected[i]];
                device.state.recorder = std::move(changed[i]);
                json entry = sim.DeviceJson(selected[i])["recorder"];
                entry["index"] = selected[i];
                entry["id"] = device.state.id;
                devices.push_back(std::move(entry));
            }
            reply["devices"] = std::move(devices);
        } else if (name == "stall") {
            const json& on = command.contains("on") ? command["on"] : json(true);
            if (!on.is_boolean()) throw CommandError("on: expected true or false");
            for (const size_t index : Select(sim, command))
                effects.stall_streams.emplace_back(index, on.get<bool>());
        } else if (name == "alarm") {
            const json& type = command.contains("type") ? command["type"] : json(4);
            if (!IsWholeNumber(type) || type.get<uint64_t>() < 4 || type.get<uint64_t>() > 4096 ||
                (type.get<uint64_t>() & (type.get<uint64_t>() - 1)) != 0)
                throw CommandError("type: expected a single bit from 4 to 4096");
            const json& text = Require(command, "text");
            if (!text.is_string()) throw CommandError("text: expected a text");
            const std::string value = text.get<std::string>();
            if (value.size() > kMaxAlarmText ||
                value.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
                throw CommandError("text: at most " + std::to_string(kMaxAlarmText) +
                                   " bytes on one line");
            for (const size_t index : Select(sim, command))
                effects.alarms.push_back({index, type.get<int>(), value});
        } else {
            throw CommandError(
                "unknown command '" + name +
                "' (ping, silence, answer, slow, drop, garbage, faults, set, duplicate, link, "
                "reboot, restore, add, remove, inject, options, get, received, upgrade, dump, "
                "stats, mark, cut, recorder, stall, alarm, quit)");
        }
    } catch (const CommandError& error) {
        return {{"ok", false}, {"cmd", name}, {"error", error.what()}};
    } catch (const json::exception& error) {
        return {{"ok", false}, {"cmd", name}, {"error", std::string("bad value: ") + error.what()}};
    }
    return reply;
}

}  // namespace camsim
