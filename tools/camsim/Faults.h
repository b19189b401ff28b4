#pragma once
// Misbehaviour on demand: a device (or the whole fleet) that is silent, slow, loses
// datagrams or answers with garbage. Unset fields of a device fall back to the fleet's.

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace camsim {

enum class Silence { kNone, kSearch, kCommand, kAll };

enum class Garbage {
    kNone,
    kRandom,     // random bytes, as long as the real reply
    kTruncated,  // the first half of the real reply
    kOversized,  // the real reply padded to `garbage_size` bytes
    kEmpty,      // a datagram of no bytes
    kNoCr,       // the real reply without its carriage returns
};

struct Faults {
    std::optional<Silence> silent;
    std::optional<uint32_t> delay_ms;
    std::optional<double> drop;  // share of received datagrams ignored, 0 .. 1
    std::optional<Garbage> garbage;
    std::optional<uint32_t> garbage_size;
};

// The faults in effect: the device's where set, else the fleet's.
struct EffectiveFaults {
    Silence silent = Silence::kNone;
    uint32_t delay_ms = 0;
    double drop = 0;
    Garbage garbage = Garbage::kNone;
    uint32_t garbage_size = 20000;

    bool SilentToSearch() const { return silent == Silence::kSearch || silent == Silence::kAll; }
    bool SilentToCommands() const { return silent == Silence::kCommand || silent == Silence::kAll; }
};

EffectiveFaults Resolve(const Faults& device, const Faults& fleet);

std::optional<Silence> ParseSilence(std::string_view text);
std::optional<Garbage> ParseGarbage(std::string_view text);
std::string_view SilenceName(Silence silence);
std::string_view GarbageName(Garbage garbage);

// {"silent": true|false|"none"|"search"|"command"|"all", "delay_ms": n, "drop": share,
//  "garbage": "random"|"truncated"|"oversized"|"empty"|"nocr"|"none", "garbage_size": n};
// null unsets a field. Returns the error, empty on success (then `faults` is changed).
std::string ApplyFaultsJson(Faults& faults, const nlohmann::json& patch);
nlohmann::json ToJson(const Faults& faults);

// Makes the datagram a device sends instead of `reply` under `garbage`.
std::string Garble(Garbage garbage, std::string_view reply, uint32_t garbage_size,
                   uint64_t& random_state);

}  // namespace camsim
