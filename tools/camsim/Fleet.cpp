/*
 * Turns a JSON fleet description into ready-to-run devices. BuildFleet reads the fleet-wide
 * options and passes each device entry to BuildEntry together with a running device number.
 * BuildEntry parses what the entry's devices share, then builds them one by one: defaults first,
 * then generated addresses and names, then the entry's own overrides, and last the address checks.
 * Bad input throws FleetError with the path of the offending key. ResolveLinks works on a finished
 * device and matches it to the host's network interfaces, reporting failure as text.
 */
#include "tools/camsim/Fleet.h"

#include <charconv>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "common/platform/Ipv4.h"
#include "tools/camsim/CommandInterpreter.h"

namespace camsim {

namespace {

using json = nlohmann::json;

// A JSON number that is a whole number of zero or more, however it was stored.
bool IsWholeNumber(const json& value) {
    // A number with a fraction part, even 3.0, is refused because JSON stores it as floating
    // point. An unsigned value above the int64_t range turns negative in the conversion and is
    // refused too, which is why the seed has a test of its own.
    return value.is_number_integer() && value.get<int64_t>() >= 0;
}

using platform::FormatIpv4;
using platform::ParseIpv4;

// Limits the count and duplicate_ids of one entry as well as the total of the fleet.
constexpr uint64_t kMaxCount = 1'000'000;

// What a device of each solution leaves the factory with.
struct Profile {
    std::string_view solution;
    std::string_view cpu_mhz;  // "Clock_Info#CPU-" of sysctrl
    std::string_view sensor;   // SoC families report a name, the others a number
    std::string_view kernel;
};

constexpr Profile kProfiles[] = {
    {"nxp", "600", "IMX222", "Linux-2.6.35"},     {"grain", "756", "SC2235", "Linux-3.4.43"},
    {"ingenic", "800", "JXF23", "Linux-3.10.14"}, {"anyka", "500", "H62", "Linux-3.4.35"},
    {"mstar", "900", "IMX307", "Linux-4.9.84"},   {"vatics", "600", "8", "Linux-2.6.38"},
};
// Used for a solution name that the table lacks. BaseState still stores the name as it was given,
// so an unknown solution is accepted and gets these values.
constexpr Profile kOtherProfile = {"", "600", "2", "Linux-3.0.8"};

const Profile& ProfileOf(std::string_view solution) {
    for (const auto& profile : kProfiles) {
        if (profile.solution == solution) return profile;
    }
    return kOtherProfile;
}

enum class NetKind { kWired, kWifi, kDual };

// Pads with zeros up to the width but does not cut longer numbers: 42 at width 6 gives "000042",
// 1234567 stays as it is. The buffer has room for the 20 digits of the largest 64-bit number.
std::string Number(uint64_t number, int width) {
    char text[32];
    std::snprintf(text, sizeof text, "%0*llu", width, static_cast<unsigned long long>(number));
    return text;
}

// Creates the default settings groups before anything else, because the SetValue and Settings
// calls further down need them to exist. The result has no IP address yet; BuildEntry supplies
// that and replaces the id with one that has the entry's prefix.
DeviceState BaseState(std::string_view solution, uint64_t number) {
    const Profile& profile = ProfileOf(solution);
    DeviceState state;
    for (const auto& spec : GroupSpecs())
        state.settings.emplace(std::string(spec.command), MakeDefaultGroup(spec));
    state.id = "SIM" + Number(number, 6);
    state.name = "Camera " + std::to_string(number);
    state.channels = "1";
    state.mode = "stream1:2,stream2:1";
    state.ver_kernel = std::string(profile.kernel);
    state.ver_server = "V5.2.6.200101";
    state.ver_web = "V1.0.9";
    state.config = "ipc";
    state.solution = std::string(solution);
    char mac[32];
    // The last three bytes are the low 24 bits of the number, so 258 gives 02-4C-56-00-01-02. That
    // covers 16,777,215 numbers, well above the fleet's limit, so these defaults do not repeat
    // within a fleet.
    std::snprintf(
        mac, sizeof mac, "02-4C-56-%02X-%02X-%02X", static_cast<unsigned>((number >> 16) & 0xFF),
        static_cast<unsigned>((number >> 8) & 0xFF), static_cast<unsigned>(number & 0xFF));
    state.mac = mac;
    state.SetValue("sysctrl", "cpu_mhz", std::string(profile.cpu_mhz));
    state.SetValue("bootargs", "sensor", std::string(profile.sensor));
    const GroupSpec* video = FindGroupSpec("devvecfg");
    // The second record gets smaller values than the defaults of its group would give it by name,
    // so it is written directly. The group spec must define at least two records, or at() throws,
    // and must have both fields named here.
    Record& sub = state.Settings("devvecfg")->records.at(1);
    sub.values[static_cast<size_t>(video->FieldIndex("vencsize"))] = "7";
    sub.values[static_cast<size_t>(video->FieldIndex("bps"))] = "1024";
    return state;
}

// Consecutive host addresses of one subnet, leaving out its network, gateway and broadcast.
class AddressPool {
public:
    AddressPool(const SubnetSpec& spec, std::optional<uint32_t> gateway, std::string where)
        : m_mask(spec.Mask()), m_first(spec.first), m_next(spec.first), m_where(std::move(where)) {
        m_network = spec.first & m_mask;
        m_broadcast = m_network | ~m_mask;
        m_gateway = gateway.value_or(m_network + 1);
    }

    uint32_t Take() {
        while (m_next == m_network || m_next == m_gateway) ++m_next;
        if (m_next >= m_broadcast || m_next < m_network) {
            throw FleetError(m_where + ": the subnet " + FormatIpv4(m_network) + "/" +
                             std::to_string(Prefix()) + " has no room for more than " +
                             std::to_string(m_taken) + " devices from " + FormatIpv4(m_first));
        }
        ++m_taken;
        return m_next++;
    }
    uint32_t Mask() const { return m_mask; }
    uint32_t Gateway() const { return m_gateway; }

private:
    int Prefix() const {
        int bits = 0;
        for (uint32_t m = m_mask; m != 0; m <<= 1) ++bits;
        return bits;
    }

    uint32_t m_mask;
    uint32_t m_first;
    uint32_t m_next;
    uint64_t m_taken = 0;
    uint32_t m_network = 0;
    uint32_t m_broadcast = 0;
    uint32_t m_gateway = 0;
    std::string m_where;
};

// Lets a single text stand for a list of one. The result is never empty, so callers can pick from
// it with a modulo.
std::vector<std::string> Strings(const json& value, const std::string& where) {
    std::vector<std::string> out;
    if (value.is_string()) {
        out.push_back(value.get<std::string>());
    } else if (value.is_array()) {
        for (const auto& item : value) {
            if (!item.is_string()) throw FleetError(where + ": expected texts");
            out.push_back(item.get<std::string>());
        }
    } else {
        throw FleetError(where + ": expected a text or a list of texts");
    }
    if (out.empty()) throw FleetError(where + ": empty list");
    return out;
}

// One gateway applies to all subnets under the key. It is read only when the subnet key exists;
// otherwise BuildEntry treats it as a device setting. Pools belong to one entry, so a later entry
// that names the same subnet counts again from its own first address.
std::vector<AddressPool> Pools(const json& entry, const char* key, const char* gateway_key,
                               const std::string& where) {
    std::vector<AddressPool> pools;
    if (!entry.contains(key)) return pools;
    std::optional<uint32_t> gateway;
    if (entry.contains(gateway_key)) {
        const auto& value = entry[gateway_key];
        if (!value.is_string() || !ParseIpv4(value.get<std::string>())) {
            throw FleetError(where + "." + gateway_key + ": expected an IPv4 address");
        }
        gateway = ParseIpv4(value.get<std::string>());
    }
    for (const auto& text : Strings(entry[key], where + "." + key)) {
        const auto spec = ParseSubnet(text);
        if (!spec)
            throw FleetError(where + "." + key + ": '" + text +
                             "' is not FIRST-ADDRESS/PREFIX (e.g. 192.168.77.100/24)");
        pools.emplace_back(*spec, gateway, where + "." + key);
    }
    return pools;
}

std::vector<std::string> Mix(const json& entry, const char* key, const std::string& fallback,
                             const std::string& where) {
    if (!entry.contains(key)) return {fallback};
    std::vector<std::string> out;
    for (const auto& text : Strings(entry[key], where + "." + key)) {
        std::string error;
        // On an error ParseMix returns an empty list, so nothing is added before the check below
        // throws. Several texts are joined in order: ["nxp:2", "grain"] gives nxp, nxp, grain.
        for (auto& item : ParseMix(text, error)) out.push_back(std::move(item));
        if (!error.empty()) throw FleetError(where + "." + key + ": " + error);
    }
    return out;
}

// Zero passes the check, so an entry with count 0 is valid and yields no devices.
uint64_t Count(const json& entry, const char* key, uint64_t fallback, uint64_t max,
               const std::string& where) {
    if (!entry.contains(key)) return fallback;
    const auto& value = entry[key];
    if (!IsWholeNumber(value) || value.get<uint64_t>() > max) {
        throw FleetError(where + "." + key + ": expected a whole number from 0 to " +
                         std::to_string(max));
    }
    return value.get<uint64_t>();
}

void CheckAddress(const std::string& ip, const std::string& mask, const std::string& where) {
    if (auto error = CheckInterfaceAddress(ip, mask); !error.empty())
        throw FleetError(where + ": " + error);
}

// Mask and gateway for an address given without them.
void CompleteAddress(const std::string& ip, std::string& mask, std::string& gateway) {
    if (mask.empty()) mask = "255.255.255.0";
    const auto address = ParseIpv4(ip);
    const auto bits = ParseIpv4(mask);
    if (gateway.empty() && address && bits) gateway = FormatIpv4((*address & *bits) + 1);
}

}  // namespace

std::optional<SubnetSpec> ParseSubnet(std::string_view text) {
    const size_t slash = text.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    const auto first = ParseIpv4(text.substr(0, slash));
    const std::string_view bits = text.substr(slash + 1);
    int prefix = 0;
    const auto [ptr, ec] = std::from_chars(bits.data(), bits.data() + bits.size(), prefix);
    // The whole text after the slash must be consumed, so "24x" fails. The longest prefix, 30, has
    // four addresses: network, gateway and broadcast leave one for a device. The first address is
    // kept as written, not reduced to the network.
    if (!first || bits.empty() || ec != std::errc() || ptr != bits.data() + bits.size() ||
        prefix < 8 || prefix > 30) {
        return std::nullopt;
    }
    return SubnetSpec{*first, prefix};
}

std::vector<std::string> ParseMix(std::string_view text, std::string& error) {
    std::vector<std::string> out;
    size_t pos = 0;
    // The comparison includes the end of the text, so an empty text or a trailing comma yields an
    // empty item and the "empty name" error. After the last item pos is one past the end, which
    // stops the loop.
    while (pos <= text.size()) {
        size_t end = text.find(',', pos);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view item = text.substr(pos, end - pos);
        pos = end + 1;
        const size_t colon = item.find(':');
        const std::string_view name = item.substr(0, colon);
        unsigned weight = 1;
        if (colon != std::string_view::npos) {
            const std::string_view number = item.substr(colon + 1);
            const auto [ptr, ec] =
                std::from_chars(number.data(), number.data() + number.size(), weight);
            if (number.empty() || ec != std::errc() || ptr != number.data() + number.size() ||
                weight == 0 || weight > 1000) {
                error = "weight in '" + std::string(item) + "' is not a number from 1 to 1000";
                return {};
            }
        }
        if (name.empty()) {
            error = "empty name in '" + std::string(text) + "'";
            return {};
        }
        // A weight repeats the name in a block: "nxp:3,grain" becomes nxp, nxp, nxp, grain.
        // Callers step through the list by device index, so four devices get three of the first
        // and one of the second.
        for (unsigned i = 0; i < weight; ++i) out.emplace_back(name);
    }
    return out;
}

// Advances next_number once per device built, so numbers, and the ids made from them, run on
// across entries.
std::vector<Device> BuildEntry(const json& entry, uint64_t& next_number, const std::string& where) {
    if (!entry.is_object()) throw FleetError(where + ": expected an object");
    static const std::string_view kEntryKeys[] = {
        "count", "subnet", "wifi_subnet", "gateway",       "wifi_gateway", "solution", "solutions",
        "net",   "p2p",    "id_prefix",   "duplicate_ids", "link",         "faults",   "upgrade"};
    json overrides = json::object();
    for (const auto& [key, value] : entry.items()) {
        bool entry_key = false;
        for (const auto k : kEntryKeys) entry_key = entry_key || k == key;
        // An address with a subnet is the subnet's gateway override, not the device's.
        if (!entry_key || ((key == "gateway" || key == "wifi_gateway") &&
                           !entry.contains(key == "gateway" ? "subnet" : "wifi_subnet"))) {
            // What is not an entry key is kept for ApplyJson, which rejects keys it does not know;
            // a misspelled entry key is therefore reported there.
            overrides[key] = value;
        }
    }

    const uint64_t count = Count(entry, "count", 1, kMaxCount, where);
    const uint64_t duplicates = Count(entry, "duplicate_ids", 0, kMaxCount, where);
    // Each pair uses two different devices, one from the front and one from the back of the entry.
    // The limit keeps those ranges apart: 3 pairs need 6 devices.
    if (duplicates * 2 > count) {
        throw FleetError(where + ".duplicate_ids: " + std::to_string(duplicates) +
                         " pairs need at least " + std::to_string(duplicates * 2) + " devices");
    }
    auto wired_pools = Pools(entry, "subnet", "gateway", where);
    auto wifi_pools = Pools(entry, "wifi_subnet", "wifi_gateway", where);
    // When both spellings are present, "solution" wins and "solutions" is not read.
    const auto solutions = entry.contains("solution") ? Mix(entry, "solution", "nxp", where)
                                                      : Mix(entry, "solutions", "nxp", where);
    std::vector<NetKind> nets;
    for (const auto& name : Mix(entry, "net", "wired", where)) {
        if (name == "wired") {
            nets.push_back(NetKind::kWired);
        } else if (name == "wifi") {
            nets.push_back(NetKind::kWifi);
        } else if (name == "dual") {
            nets.push_back(NetKind::kDual);
        } else {
            throw FleetError(where + ".net: '" + name + "' is none of wired, wifi, dual");
        }
    }
    double p2p_share = 0;
    if (entry.contains("p2p")) {
        const auto& value = entry["p2p"];
        if (value.is_boolean()) {
            p2p_share = value.get<bool>() ? 1.0 : 0.0;
        } else if (value.is_number() && value.get<double>() >= 0 && value.get<double>() <= 1) {
            p2p_share = value.get<double>();
        } else {
            throw FleetError(where + ".p2p: expected true, false or a share from 0 to 1");
        }
    }
    std::string id_prefix = "SIM";
    if (entry.contains("id_prefix")) {
        if (!entry["id_prefix"].is_string())
            throw FleetError(where + ".id_prefix: expected a text");
        id_prefix = entry["id_prefix"].get<std::string>();
    }
    std::string link;
    if (entry.contains("link")) {
        if (!entry["link"].is_string()) throw FleetError(where + ".link: expected a text");
        link = entry["link"].get<std::string>();
    }
    Faults faults;
    if (entry.contains("faults")) {
        // Parsed once and copied to each device of the entry. The error text already starts with
        // "faults", so it reads like "devices[0].faults.drop: ...".
        if (auto error = ApplyFaultsJson(faults, entry["faults"]); !error.empty())
            throw FleetError(where + "." + error);
    }
    UpgradeSettings upgrade;
    if (entry.contains("upgrade")) {
        if (auto error = ApplyUpgradeJson(upgrade, entry["upgrade"]); !error.empty())
            throw FleetError(where + "." + error);
    }
    std::vector<std::string> name_patterns;
    if (overrides.contains("name")) {
        name_patterns = Strings(overrides["name"], where + ".name");
        // Removed so that ApplyJson does not overwrite the expanded name with the raw pattern.
        overrides.erase("name");
    }

    std::vector<Device> devices;
    devices.reserve(count);
    for (uint64_t k = 0; k < count; ++k) {
        const uint64_t number = next_number++;
        const std::string device_where =
            count > 1 ? where + " (device " + std::to_string(k + 1) + ")" : where;
        Device device;
        DeviceState& state = device.state;
        state = BaseState(solutions[k % solutions.size()], number);
        state.id = id_prefix + Number(number, 6);
        // Solutions, networks, names and list values all use the same index k, so lists of equal
        // length move in step: with solutions nxp, grain and net wired, wifi, the nxp devices are
        // the wired ones.
        const NetKind net = nets[k % nets.size()];
        state.net_type = net == NetKind::kWired ? "0" : net == NetKind::kWifi ? "1" : "2";

        // An address given in the entry leaves the pool untouched, so no pool address is used up
        // for that device.
        if (net != NetKind::kWifi && !overrides.contains("ip") && !wired_pools.empty()) {
            AddressPool& pool = wired_pools[k % wired_pools.size()];
            state.ip = FormatIpv4(pool.Take());
            state.mask = FormatIpv4(pool.Mask());
            state.gateway = FormatIpv4(pool.Gateway());
        }
        if (net != NetKind::kWired && !overrides.contains("wifi_ip")) {
            // Wi-Fi subnets come first. A device with Wi-Fi alone may fall back to the wired
            // subnets, sharing their counters so that no address is handed out twice. A dual
            // device gets no such fallback and is refused further down unless the entry gives
            // wifi_ip.
            AddressPool* pool = !wifi_pools.empty() ? &wifi_pools[k % wifi_pools.size()]
                                : net == NetKind::kWifi && !wired_pools.empty()
                                    ? &wired_pools[k % wired_pools.size()]
                                    : nullptr;
            if (pool != nullptr) {
                state.wifi_ip = FormatIpv4(pool->Take());
                state.wifi_mask = FormatIpv4(pool->Mask());
                state.wifi_gateway = FormatIpv4(pool->Gateway());
            }
        }
        if (!name_patterns.empty()) {
            state.name = name_patterns[k % name_patterns.size()];
            // Replaces each "{n}" with the fleet-wide number: "Gate {n}" for device 12 becomes
            // "Gate 12". Digits cannot form a new placeholder, so searching from the start again
            // still ends.
            for (size_t at = state.name.find("{n}"); at != std::string::npos;
                 at = state.name.find("{n}")) {
                state.name.replace(at, 3, std::to_string(number));
            }
        }
        // Spreads the share evenly by picking a device whenever the running total passes a whole
        // number. With 0.25 the total goes 0.25, 0.5, 0.75, 1.0, so the fourth device is picked,
        // then the eighth; with 1 every device is.
        if (p2p_share > 0 && static_cast<uint64_t>(static_cast<double>(k + 1) * p2p_share) >
                                 static_cast<uint64_t>(static_cast<double>(k) * p2p_share)) {
            state.SetValue("danalecfg", "danale_id", "P2P" + state.id);
            state.SetValue("danalecfg", "status", "1");
            state.SetValue("danalecfg", "enable", "1");
        }
        // A list for a device key gives the devices its values in turn ("mode": ["a", "b"]).
        json own = overrides;
        for (auto& [key, value] : own.items()) {
            if (key != "settings" && value.is_array()) {
                // Besides reporting the mistake, this prevents a modulo by zero on the next line.
                // Arrays under "settings" are passed on whole, since there they are part of the
                // value's own shape.
                if (value.empty()) throw FleetError(where + "." + key + ": empty list");
                value = json(value[k % value.size()]);
            }
        }
        // Applied after the generated values, so the entry's own keys win, and before the address
        // checks, so those see the final addresses.
        if (auto error = ApplyJson(state, own); !error.empty())
            throw FleetError(device_where + ": " + error);

        // The kind from "net" decides which addresses are required, whatever the overrides
        // contain.
        if (net != NetKind::kWifi) {
            if (state.ip.empty())
                throw FleetError(device_where +
                                 ": a wired device needs an address: give subnet or ip");
            CompleteAddress(state.ip, state.mask, state.gateway);
            CheckAddress(state.ip, state.mask, device_where + ".ip");
        }
        if (net != NetKind::kWired) {
            if (state.wifi_ip.empty()) {
                throw FleetError(
                    device_where +
                    ": a Wi-Fi device needs a Wi-Fi address: give wifi_subnet or wifi_ip");
            }
            CompleteAddress(state.wifi_ip, state.wifi_mask, state.wifi_gateway);
            CheckAddress(state.wifi_ip, state.wifi_mask, device_where + ".wifi_ip");
        }
        device.faults = faults;
        device.upgrade = upgrade;
        device.link = link;
        // Taken after overrides and completed addresses, so the factory state equals the state the
        // device starts with.
        device.factory = state;
        devices.push_back(std::move(device));
    }
    for (uint64_t i = 0; i < duplicates; ++i) {
        // The last devices take the ids of the first: with 10 devices and 2 pairs, indexes 8 and 9
        // get the ids of 0 and 1. The factory copy was made earlier and needs the same change to
        // stay in agreement.
        Device& copy = devices[count - duplicates + i];
        copy.state.id = devices[i].state.id;
        copy.factory.id = copy.state.id;
    }
    return devices;
}

Fleet BuildFleet(const json& description) {
    Fleet fleet;
    // A bare list is accepted as the device list itself. For an object the pointer moves to the
    // "devices" value; if it still points at the description after the loop, that key was absent.
    const json* entries = &description;
    if (description.is_object()) {
        for (const auto& [key, value] : description.items()) {
            if (key == "devices") {
                entries = &value;
            } else if (key == "faults") {
                if (auto error = ApplyFaultsJson(fleet.options.faults, value); !error.empty())
                    throw FleetError(error);
            } else if (key == "reply_spread_ms" || key == "reboot_ms" ||
                       key == "restore_reboot_ms") {
                if (!IsWholeNumber(value) || value.get<uint64_t>() > 3'600'000) {
                    throw FleetError(key + ": expected 0 .. 3600000 ms");
                }
                auto& field = key == "reply_spread_ms" ? fleet.options.reply_spread_ms
                              : key == "reboot_ms"     ? fleet.options.reboot_ms
                                                       : fleet.options.restore_reboot_ms;
                field = value.get<uint32_t>();
            } else if (key == "seed") {
                // The unsigned test comes first so that seeds in the upper half of the 64-bit
                // range, which IsWholeNumber refuses, are accepted.
                if (!value.is_number_unsigned() && !IsWholeNumber(value))
                    throw FleetError("seed: expected a whole number");
                fleet.options.seed = value.get<uint64_t>();
            } else {
                throw FleetError("unknown key '" + key +
                                 "' (expected devices, faults, reply_spread_ms, reboot_ms, "
                                 "restore_reboot_ms, seed)");
            }
        }
        if (entries == &description) throw FleetError("no \"devices\" list");
    }
    if (!entries->is_array()) throw FleetError("devices: expected a list of device entries");
    uint64_t next_number = 1;
    for (size_t i = 0; i < entries->size(); ++i) {
        auto devices = BuildEntry((*entries)[i], next_number, "devices[" + std::to_string(i) + "]");
        // Each entry is already limited by itself; this limits their sum, before the new devices
        // are moved into the fleet.
        if (fleet.devices.size() + devices.size() > kMaxCount) {
            throw FleetError("more than " + std::to_string(kMaxCount) + " devices");
        }
        for (auto& device : devices) fleet.devices.push_back(std::move(device));
    }
    return fleet;
}

std::string ResolveLinks(Device& device, const std::vector<Link>& links) {
    // Clearing first lets the function run again with a new list of links. "*" leaves the list
    // empty and is no error.
    device.links.clear();
    if (device.link == "*") return {};
    if (!device.link.empty()) {
        const auto address = ParseIpv4(device.link);
        for (const auto& link : links) {
            // The setting may be an interface name or an address inside the interface's subnet.
            // The first match wins, and no match is an error that lists the known names.
            if (link.name == device.link || (address && link.Contains(*address))) {
                device.links.push_back(link.ifindex);
                return {};
            }
        }
        std::string names;
        for (const auto& link : links) names += (names.empty() ? "" : ", ") + link.name;
        return "link '" + device.link + "' is no interface of this host (" +
               (names.empty() ? "none" : names) + ")";
    }
    for (const std::string* text : {&device.state.ip, &device.state.wifi_ip}) {
        const auto address = ParseIpv4(*text);
        // Skips an address the device lacks, such as the Wi-Fi one of a wired device.
        if (!address) continue;
        for (const auto& link : links) {
            if (!link.Contains(*address)) continue;
            bool known = false;
            // When both addresses lie on the same interface, its index is added once. An address
            // that no link contains adds nothing and is no error here, unlike an explicit link
            // setting.
            for (int index : device.links) known = known || index == link.ifindex;
            if (!known) device.links.push_back(link.ifindex);
            break;
        }
    }
    return {};
}

}  // namespace camsim
