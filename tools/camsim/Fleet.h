#pragma once
// The simulated fleet: devices built from a JSON description (or the command line, which
// makes one entry of the same description), and the links (host interfaces) they sit on.

#include <cstdint>
#include <deque>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/platform/Ipv4.h"
#include "tools/camsim/DeviceState.h"
#include "tools/camsim/Faults.h"
#include "tools/camsim/UpgradeDevice.h"

namespace camsim {

// An interface of the camsim host: a network segment devices can sit on.
struct Link {
    int ifindex = 0;
    std::string name;
    uint32_t address = 0;
    uint32_t mask = 0;
    bool Contains(uint32_t other) const { return mask != 0 && (other & mask) == (address & mask); }
};

// One command or IP setting addressed to a device (its ID, on its link), as it heard it.
struct HeardDatagram {
    uint32_t tick_ms = 0;
    bool ipset = false;   // else a command
    std::string command;  // the sentence
    std::string ip, mask, gateway;
    platform::Ipv4Endpoint from;
    int ifindex = 0;
    bool taken = false;  // it ran the command or took the address
    bool ok = false;     // the command's answer was "[Success]"
    std::string why;     // not taken: "down", "silenced", "dropped" or why the address was refused
};

constexpr size_t kHeardLimit = 256;  // per device; older entries go first

struct Device {
    DeviceState state;
    DeviceState factory;  // what a restore of the defaults brings back
    Faults faults;
    std::string link;        // as described: "" by address, "*" every link, a name or an address
    std::vector<int> links;  // interface indexes the device hears on; empty: every one
    // A device stays on its links when its address changes, as a camera stays on its cable.

    bool down = false;  // rebooting
    uint32_t up_at_tick = 0;
    std::string version_after_reboot;

    // The firmware upload service: how it behaves, and what reached it.
    UpgradeSettings upgrade;
    UploadRecord upload;

    // Local addresses that may be the source of replies (0: the host's own address).
    uint32_t wired_source = 0;
    uint32_t wifi_source = 0;

    // The search reply of `state`, built when first needed after a change (Simulator).
    std::string search_reply;

    // What reached it (control command "received"): searches answered, and the newest
    // commands and IP settings addressed to it with what became of them.
    uint64_t searches_heard = 0;
    std::deque<HeardDatagram> heard;
    uint64_t heard_forgotten = 0;
};

struct FleetOptions {
    Faults faults;
    std::optional<uint32_t> reply_spread_ms;
    std::optional<uint32_t> reboot_ms;
    std::optional<uint32_t> restore_reboot_ms;
    std::optional<uint64_t> seed;
};

struct Fleet {
    std::vector<Device> devices;
    FleetOptions options;
};

class FleetError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// {"devices": [entry, ...], "faults": {...}, "reply_spread_ms": n, "reboot_ms": n,
//  "restore_reboot_ms": n, "seed": n}. Throws FleetError naming the offending key.
Fleet BuildFleet(const nlohmann::json& description);

// The devices of one entry. `next_number` numbers generated IDs, names and MACs across
// entries; `where` prefixes error messages ("devices[2]").
std::vector<Device> BuildEntry(const nlohmann::json& entry, uint64_t& next_number,
                               const std::string& where);

// Fills `device.links` from its "link" and addresses; the error when a named link is none
// of `links`.
std::string ResolveLinks(Device& device, const std::vector<Link>& links);

// "a.b.c.d/p": the first address and the prefix length.
struct SubnetSpec {
    uint32_t first = 0;
    int prefix = 0;
    uint32_t Mask() const { return prefix == 0 ? 0 : ~0u << (32 - prefix); }
};
std::optional<SubnetSpec> ParseSubnet(std::string_view text);

// "a:3,b,c:2" → a, a, a, b, c, c (weights default to 1).
std::vector<std::string> ParseMix(std::string_view text, std::string& error);

}  // namespace camsim
