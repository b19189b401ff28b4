#pragma once
// Collects the debug log lines written while it lives (every thread).

#include <mutex>
#include <string>
#include <vector>

#include "common/debuglog/DebugLog.h"

namespace testsupport {

class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> Lines() const;
    // The message parts (after the third "$$@@") of the lines.
    std::vector<std::string> Messages() const;
    // How many messages contain `text`.
    int Count(const std::string& text) const;
    void Clear();

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_lines;
    debuglog::LineSink m_previous;
};

}  // namespace testsupport
