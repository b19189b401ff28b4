#pragma once
// The datagram log: one JSON object per line for every datagram camsim receives (and, on
// request, sends), with the payload exactly: as text when it is valid UTF-8, else base64.

#include <cstdint>
#include <cstdio>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

namespace camsim {

bool IsValidUtf8(std::string_view bytes);

// "payload" (text) or "payload_base64", and "len".
void PutPayload(nlohmann::json& line, std::string_view payload);

// "2024-05-01T12:00:00.123Z"
std::string FormatUtcMillis(int64_t unix_ms);

class DatagramLog {
public:
    DatagramLog() = default;
    ~DatagramLog();
    DatagramLog(const DatagramLog&) = delete;
    DatagramLog& operator=(const DatagramLog&) = delete;

    // Truncates or creates the file; the error text on failure.
    std::string Open(const std::string& path);
    bool IsOpen() const { return m_file != nullptr; }
    // Adds "time" and "mono_ms" and writes the line (buffered until Flush).
    void Write(nlohmann::json& line);
    void Flush();

private:
    std::FILE* m_file = nullptr;
};

}  // namespace camsim
