/*
 * Decides how a simulated device misbehaves and applies that misbehaviour to its replies. Fault
 * settings arrive as JSON patches through ApplyFaultsJson, which keeps unset fields distinct from
 * fields set to "none" or 0. Resolve then merges a device's settings with the fleet's into plain
 * values, and Garble turns a real reply into the datagram to send under the chosen garbage kind.
 * The code holds no state of its own: the random generator's state belongs to the caller and is
 * passed to Garble by reference.
 */
#include "tools/camsim/Faults.h"

#include <nlohmann/json.hpp>

namespace camsim {

using json = nlohmann::json;

// Works field by field, so a device may take its delay from the fleet and its garbage from itself.
// A value that is set wins even when it means no fault: a device delay_ms of 0 under a fleet delay
// of 500 gives 0. With neither set, garbage_size keeps the initializer of EffectiveFaults, 20000.
EffectiveFaults Resolve(const Faults& device, const Faults& fleet) {
    EffectiveFaults out;
    out.silent = device.silent.value_or(fleet.silent.value_or(Silence::kNone));
    out.delay_ms = device.delay_ms.value_or(fleet.delay_ms.value_or(0));
    out.drop = device.drop.value_or(fleet.drop.value_or(0.0));
    out.garbage = device.garbage.value_or(fleet.garbage.value_or(Garbage::kNone));
    out.garbage_size = device.garbage_size.value_or(fleet.garbage_size.value_or(out.garbage_size));
    return out;
}

// Matches are exact and case-sensitive. No value means an unknown word, which differs from the
// valid answer kNone.
std::optional<Silence> ParseSilence(std::string_view text) {
    if (text == "none") return Silence::kNone;
    if (text == "search") return Silence::kSearch;
    if (text == "command") return Silence::kCommand;
    if (text == "all") return Silence::kAll;
    return std::nullopt;
}

std::optional<Garbage> ParseGarbage(std::string_view text) {
    if (text == "none") return Garbage::kNone;
    if (text == "random") return Garbage::kRandom;
    if (text == "truncated") return Garbage::kTruncated;
    if (text == "oversized") return Garbage::kOversized;
    if (text == "empty") return Garbage::kEmpty;
    if (text == "nocr") return Garbage::kNoCr;
    return std::nullopt;
}

std::string_view SilenceName(Silence silence) {
    switch (silence) {
        case Silence::kNone:
            return "none";
        case Silence::kSearch:
            return "search";
        case Silence::kCommand:
            return "command";
        case Silence::kAll:
            return "all";
    }
    // Reached when the value is none of the enumerators, as after a cast; the switch returns for
    // the named ones.
    return "none";
}

std::string_view GarbageName(Garbage garbage) {
    switch (garbage) {
        case Garbage::kNone:
            return "none";
        case Garbage::kRandom:
            return "random";
        case Garbage::kTruncated:
            return "truncated";
        case Garbage::kOversized:
            return "oversized";
        case Garbage::kEmpty:
            return "empty";
        case Garbage::kNoCr:
            return "nocr";
    }
    return "none";
}

// Edits a copy and assigns it back after the last key, so an error in a later key also discards
// the earlier ones. Keys absent from the patch keep their present value; null clears a field, so
// that Resolve falls back to the fleet again.
std::string ApplyFaultsJson(Faults& faults, const json& patch) {
    if (!patch.is_object()) return "faults: expected an object";
    Faults changed = faults;
    for (const auto& [key, value] : patch.items()) {
        if (key == "silent") {
            if (value.is_null()) {
                changed.silent.reset();
            } else if (value.is_boolean()) {
                changed.silent = value.get<bool>() ? Silence::kAll : Silence::kNone;
            } else if (value.is_string() && ParseSilence(value.get<std::string>())) {
                changed.silent = ParseSilence(value.get<std::string>());
            } else {
                return "faults.silent: expected true, false, \"none\", \"search\", \"command\" or "
                       "\"all\"";
            }
        } else if (key == "delay_ms" || key == "garbage_size") {
            // The two numeric fields share one branch. The range is checked as long long before
            // the value is narrowed to uint32_t, so a negative or huge number is refused instead
            // of wrapping.
            auto& field = key == "delay_ms" ? changed.delay_ms : changed.garbage_size;
            if (value.is_null()) {
                field.reset();
            } else if (value.is_number_integer() && value.get<long long>() >= 0 &&
                       value.get<long long>() <= (key == "delay_ms" ? 3'600'000 : 65'507)) {
                field = value.get<uint32_t>();
            } else {
                return "faults." + key +
                       (key == "delay_ms" ? ": expected 0 .. 3600000 ms"
                                          : ": expected 0 .. 65507 bytes");
            }
        } else if (key == "drop") {
            if (value.is_null()) {
                changed.drop.reset();
            } else if (value.is_number() && value.get<double>() >= 0 && value.get<double>() <= 1) {
                changed.drop = value.get<double>();
            } else {
                return "faults.drop: expected a share from 0 to 1";
            }
        } else if (key == "garbage") {
            if (value.is_null()) {
                changed.garbage.reset();
            } else if (value.is_string() && ParseGarbage(value.get<std::string>())) {
                changed.garbage = ParseGarbage(value.get<std::string>());
            } else {
                return "faults.garbage: expected \"none\", \"random\", \"truncated\", "
                       "\"oversized\", \"empty\" or \"nocr\"";
            }
        } else {
            return "faults: unknown key '" + key + "'";
        }
    }
    faults = changed;
    return {};
}

// Unset fields are left out, and no faults at all gives {} instead of null. Patching this output
// onto other faults therefore leaves their extra fields in place.
json ToJson(const Faults& faults) {
    json out = json::object();
    if (faults.silent) out["silent"] = SilenceName(*faults.silent);
    if (faults.delay_ms) out["delay_ms"] = *faults.delay_ms;
    if (faults.drop) out["drop"] = *faults.drop;
    if (faults.garbage) out["garbage"] = GarbageName(*faults.garbage);
    if (faults.garbage_size) out["garbage_size"] = *faults.garbage_size;
    return out;
}

std::string Garble(Garbage garbage, std::string_view reply, uint32_t garbage_size,
                   uint64_t& random_state) {
    switch (garbage) {
        case Garbage::kNone:
            return std::string(reply);
        case Garbage::kRandom: {
            std::string out(reply.size(), '\0');
            for (auto& c : out) {
                // A linear congruential step; unsigned overflow supplies the modulus of 2^64. The
                // top byte is taken because the low bits of such a generator repeat after short
                // periods. The advanced state stays with the caller, so the next reply differs
                // while an equal starting state repeats the sequence.
                random_state = random_state * 6364136223846793005ULL + 1442695040888963407ULL;
                c = static_cast<char>(random_state >> 56);
            }
            return out;
        }
        case Garbage::kTruncated:
            // The half rounds down: 5 bytes become 2, and a single byte becomes an empty datagram.
            return std::string(reply.substr(0, reply.size() / 2));
        case Garbage::kOversized: {
            std::string out(reply);
            // The test keeps the unsigned subtraction from wrapping. A reply of 300 bytes with
            // size 20000 gains 19700; one already longer goes out whole.
            if (out.size() < garbage_size) out.append(garbage_size - out.size(), 'X');
            return out;
        }
        case Garbage::kEmpty:
            return {};
        case Garbage::kNoCr: {
            std::string out;
            for (const char c : reply) {
                if (c != '\r') out.push_back(c);
            }
            return out;
        }
    }
    return std::string(reply);
}

}  // namespace camsim
