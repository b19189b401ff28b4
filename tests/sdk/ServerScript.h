#pragma once
// A test server script run as a child process on loopback: it prints "ready PORT" once it
// serves and ends when its standard input closes.

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace sdktest {

class ServerScript {
public:
    // `args` is the whole command line; `needs` names what the script needs, for the error.
    ServerScript(std::vector<std::string> args, const std::string& needs);
    ~ServerScript();  // closes its input, waits up to a second, then kills it
    ServerScript(const ServerScript&) = delete;
    ServerScript& operator=(const ServerScript&) = delete;

    uint16_t Port() const { return m_port; }
    const std::string& Error() const { return m_error; }
    // Ends the server at once, as a crash or a pulled cable would.
    void Kill();

private:
    pid_t m_pid = -1;
    int m_stdin = -1;
    uint16_t m_port = 0;
    std::string m_error;
};

}  // namespace sdktest
