/*
 * Lets the network tests steer camsim and see what it received. Commands go as one line of JSON
 * over a new connection to the socket named in CAMSIM_CONTROL, and the log named in CAMSIM_LOG is
 * read from its start on each call. A failed connection or missing answer comes back as an object
 * with ok set to false.
 */
#include "tests/net/support/Camsim.h"

#include <cstdlib>
#include <fstream>

#include "common/platform/LocalSocket.h"

namespace testsupport {

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : value;
}

nlohmann::json CamsimControl(const nlohmann::json& command) {
    const std::string path = Env("CAMSIM_CONTROL");
    auto control = platform::LocalStreamSocket::Connect(path);
    if (!control.Valid()) return {{"ok", false}, {"error", "cannot connect to " + path}};
    const std::string answer =
        control.SendAll(command.dump() + "\n", 10'000) ? control.ReadLine(10'000).value_or("") : "";
    auto parsed = nlohmann::json::parse(answer, nullptr, false);
    if (parsed.is_discarded()) return {{"ok", false}, {"error", "no answer"}};
    return parsed;
}

std::vector<nlohmann::json> CamsimLog() {
    std::vector<nlohmann::json> lines;
    std::ifstream in(Env("CAMSIM_LOG"));
    for (std::string line; std::getline(in, line);) {
        auto parsed = nlohmann::json::parse(line, nullptr, false);
        // A line that camsim has only half written does not parse and is left out; a later call
        // picks it up.
        if (!parsed.is_discarded()) lines.push_back(std::move(parsed));
    }
    return lines;
}

std::vector<nlohmann::json> CamsimReceived(const nlohmann::json& match) {
    std::vector<nlohmann::json> found;
    for (auto& line : CamsimLog()) {
        if (line.value("dir", "") != "in") continue;
        bool all = true;
        // An empty match keeps each incoming line.
        for (const auto& [key, value] : match.items())
            if (!line.contains(key) || line[key] != value) all = false;
        if (all) found.push_back(std::move(line));
    }
    return found;
}

}  // namespace testsupport
