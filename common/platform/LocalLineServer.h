#pragma once
// A line server on a local stream socket, run by a Reactor: every line a client writes
// (a trailing '\r' dropped, blank lines skipped) goes to the line handler, whose answer
// is written back as one line. Slow readers and partial writes are the server's concern.

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "common/platform/Reactor.h"

namespace platform {

class LocalLineServer {
public:
    using LineHandler = std::function<std::string(std::string_view line)>;

    explicit LocalLineServer(Reactor& reactor) : m_reactor(reactor) {}
    ~LocalLineServer();
    LocalLineServer(const LocalLineServer&) = delete;
    LocalLineServer& operator=(const LocalLineServer&) = delete;

    // A line longer than this ends its client, after an error answer.
    static constexpr size_t kMaxLineBytes = 16 << 20;

    // Listens on `path`, replacing a stale socket there (but no other kind of file). A
    // handler that ends the service should stop the reactor, then Close() still delivers
    // its answer.
    std::string Open(const std::string& path, LineHandler handler);
    void SetTooLongAnswer(std::string answer) { m_tooLongAnswer = std::move(answer); }
    size_t Clients() const { return m_clients.size(); }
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
    std::string m_tooLongAnswer = "line too long";
    int m_listenFd = -1;
    std::map<int, Client> m_clients;
};

}  // namespace platform
