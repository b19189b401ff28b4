#pragma once
// A private X server for one test process, so GUI tests run headless and never touch the
// user's display. Started with -displayfd, which hands back a free display number.

#include <sys/types.h>

#include <string>

namespace guitest {

class XvfbServer {
public:
    XvfbServer() = default;
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    // Starts Xvfb with one 1280 x 1024 x 24 screen; false (with `error`) when it cannot.
    bool Start(std::string& error);
    void Stop();
    // ":<n>"
    const std::string& Display() const { return m_display; }

private:
    pid_t m_pid = -1;
    std::string m_display;
};

}  // namespace guitest
