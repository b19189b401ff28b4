#pragma once
// The control channel's language: one JSON object per line, {"cmd": "...", ...}, answered
// by one JSON object, {"ok": true, ...} or {"ok": false, "error": "..."}. Network tests use
// it to script a scenario while camsim runs.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tools/camsim/Simulator.h"

namespace camsim {

// The longest alarm text a device raises.
constexpr size_t kMaxAlarmText = 1000;

// What a command asks of the server besides its reply.
struct ControlEffects {
    std::vector<Outgoing> send;
    std::vector<nlohmann::json> log_lines;
    bool quit = false;
    std::vector<size_t> cut_streams;  // devices whose live streams are dropped
    struct Alarm {
        size_t device;
        int type;  // a single bit from 4 to 4096
        std::string text;
    };
    std::vector<Alarm> alarms;  // raised on the devices' RTSP alarm channel
    // Devices whose live streams stop sending (true) or go on (false), connections kept.
    std::vector<std::pair<size_t, bool>> stall_streams;
};

class ControlCommands {
public:
    // `state_path`: where "dump" writes the state (may be empty).
    ControlCommands(Simulator& simulator, std::string state_path);

    nlohmann::json ExecuteLine(std::string_view line, ControlEffects& effects);
    nlohmann::json Execute(const nlohmann::json& command, ControlEffects& effects);

    // Writes the state file; the error text on failure.
    std::string WriteState();
    const std::string& StatePath() const { return m_statePath; }

private:
    Simulator& m_simulator;
    std::string m_statePath;
    uint64_t m_nextNumber;
};

}  // namespace camsim
