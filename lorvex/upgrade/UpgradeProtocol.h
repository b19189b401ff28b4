#pragma once
// The firmware transfer's wire format and codes: the resume query and answer (big-endian),
// the status codes the workers report and the fixed values of the transfer.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace upgrade {

constexpr uint32_t WM_UPGRADE_STATUS = 0x778;
constexpr uint32_t WM_UPGRADE_PROGRESS = 0x7E9;

enum UpgradeStatus : int {
    UPDATE_FILE_INVALID = 15000,
    UPDATE_CONNECTING = 15001,
    // Our own: the worker's login (or channel query) was refused; shown as "Failed to connect".
    UPDATE_NOT_CONNECTED = 15002,
    UPDATE_CONNECTED = 15003,
    UPDATE_UPDATING = 15004,
    UPDATE_FAILED = 15005,
    UPDATE_TRANSFERRED = 15010,
    UPDATE_SUCCEEDED = 15011,
};

constexpr int kRescueUpgradePort = 8006;
constexpr size_t kChunkBytes = 2048;
constexpr int kSendRetryLimit = 100;
constexpr int kRecvPassLimit = 5;
constexpr int kCutRetries = 3;
constexpr uint16_t kQueryCommand = 16;
constexpr uint16_t kAnswerCommand = 17;
constexpr size_t kQueryBytes = 12;
constexpr size_t kAnswerBytes = 8;
// While the device is down the waiting progress stays below this; 100 comes with 15011.
constexpr int kWaitingProgressCap = 99;

std::array<uint8_t, kQueryBytes> BuildResumeQuery(uint32_t file_length, uint32_t file_time);

struct ResumeAnswer {
    uint16_t command = 0;
    uint16_t length = 0;
    uint32_t offset = 0;
    // Resume mode: command 17, length 4, and an offset inside the package (an offset past
    // its end would skip the whole transfer and report success).
    bool Resumes(uint64_t file_length) const {
        return command == kAnswerCommand && length == 4 && offset <= file_length;
    }
};

// Reads the first 8 bytes (fewer: the missing ones count as zero).
ResumeAnswer ParseResumeAnswer(std::span<const uint8_t> bytes);

}  // namespace upgrade
