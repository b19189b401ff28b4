/*
 * Swaps in a log sink that appends each line to a vector under a mutex, and puts the previous sink
 * back on destruction. Messages are cut out of a copy of the lines, so the lock is not held while
 * they are parsed.
 */
#include "tests/support/LogCapture.h"

namespace testsupport {

LogCapture::LogCapture() {
    m_previous = debuglog::SetLineSink([this](std::string_view line) {
        std::lock_guard lock(m_mutex);
        m_lines.emplace_back(line);
    });
}

LogCapture::~LogCapture() {
    // Nested captures must end in reverse order, since each one restores the sink it replaced.
    debuglog::SetLineSink(std::move(m_previous));
}

std::vector<std::string> LogCapture::Lines() const {
    std::lock_guard lock(m_mutex);
    return m_lines;
}

std::vector<std::string> LogCapture::Messages() const {
    std::vector<std::string> result;
    for (const auto& line : Lines()) {
        size_t pos = 0;
        // Steps past three separators: "a$$@@b$$@@c$$@@text" gives "text". A line with fewer is
        // kept whole.
        for (int i = 0; i < 3 && pos != std::string::npos; ++i) {
            pos = line.find("$$@@", pos);
            if (pos != std::string::npos) pos += 4;
        }
        result.push_back(pos == std::string::npos ? line : line.substr(pos));
    }
    return result;
}

int LogCapture::Count(const std::string& text) const {
    int n = 0;
    // A message counts once however often the text occurs in it.
    for (const auto& m : Messages()) n += m.find(text) != std::string::npos ? 1 : 0;
    return n;
}

void LogCapture::Clear() {
    std::lock_guard lock(m_mutex);
    m_lines.clear();
}

}  // namespace testsupport
