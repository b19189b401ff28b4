#include "tests/net/support/Camsim.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>

#include "common/platform/Socket.h"

namespace testsupport {

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : value;
}

nlohmann::json CamsimControl(const nlohmann::json& command) {
    const std::string path = Env("CAMSIM_CONTROL");
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un sa{};
    sa.sun_family = AF_UNIX;
    std::strncpy(sa.sun_path, path.c_str(), sizeof sa.sun_path - 1);
    if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) {
        if (fd >= 0) ::close(fd);
        return {{"ok", false}, {"error", "cannot connect to " + path}};
    }
    const std::string line = command.dump() + "\n";
    ::send(fd, line.data(), line.size(), MSG_NOSIGNAL);
    std::string answer;
    char c = 0;
    while (platform::WaitReadable(fd, 10'000) && ::recv(fd, &c, 1, 0) == 1 && c != '\n')
        answer += c;
    ::close(fd);
    auto parsed = nlohmann::json::parse(answer, nullptr, false);
    if (parsed.is_discarded()) return {{"ok", false}, {"error", "no answer"}};
    return parsed;
}

std::vector<nlohmann::json> CamsimLog() {
    std::vector<nlohmann::json> lines;
    std::ifstream in(Env("CAMSIM_LOG"));
    for (std::string line; std::getline(in, line);) {
        auto parsed = nlohmann::json::parse(line, nullptr, false);
        if (!parsed.is_discarded()) lines.push_back(std::move(parsed));
    }
    return lines;
}

std::vector<nlohmann::json> CamsimReceived(const nlohmann::json& match) {
    std::vector<nlohmann::json> found;
    for (auto& line : CamsimLog()) {
        if (line.value("dir", "") != "in") continue;
        bool all = true;
        for (const auto& [key, value] : match.items())
            if (!line.contains(key) || line[key] != value) all = false;
        if (all) found.push_back(std::move(line));
    }
    return found;
}

}  // namespace testsupport
