#pragma once
// The control channel's transport: a Unix stream socket; every line a client writes is
// handed to the line handler and its answer written back as one line.

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "tools/camsim/Reactor.h"

namespace camsim {

class ControlServer {
public:
    using LineHandler = std::function<std::string(std::string_view line)>;

    explicit ControlServer(Reactor& reactor) : m_reactor(reactor) {}
    ~ControlServer();
    ControlServer(const ControlServer&) = delete;
    ControlServer& operator=(const ControlServer&) = delete;

    // Listens on `path`, replacing a stale socket there (but no other kind of file).
    std::string Open(const std::string& path, LineHandler handler);
    // Delivers pending answers (briefly waiting for slow readers), closes every client and
    // removes the socket file.
    void Close();

private:
    struct Client {
        std::string input;
        std::string output;
    };

    void Accept();
    void OnClient(int fd, short revents);
    void Drop(int fd);
    void Flush(int fd, Client& client);

    Reactor& m_reactor;
    LineHandler m_handler;
    std::string m_path;
    int m_listenFd = -1;
    std::map<int, Client> m_clients;
};

}  // namespace camsim
