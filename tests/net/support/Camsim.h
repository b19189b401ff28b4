#pragma once
// What a network test needs of the camsim that tests/net/testlan started: its control
// channel and the log of every datagram it received.

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace testsupport {

std::string Env(const char* name);

// Sends one control command and returns camsim's answer ({"ok": false, ...} on failure).
nlohmann::json CamsimControl(const nlohmann::json& command);

// Every line of camsim's datagram log so far, parsed.
std::vector<nlohmann::json> CamsimLog();
// The received datagrams ("dir": "in") whose fields match all of `match`.
std::vector<nlohmann::json> CamsimReceived(const nlohmann::json& match);

}  // namespace testsupport
