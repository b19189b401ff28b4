#pragma once
// A device's firmware upload service, without sockets: what it answers to the resume query,
// what it holds of a package (with its SHA-256), where it drops a connection, and when a
// package is complete. UpgradeServer moves the bytes.

#include <cstdint>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <span>
#include <string>
#include <vector>

namespace camsim {

constexpr int kRescueUpgradePort = 8006;

// How the device answers the resume query.
enum class ResumeAnswer {
    kHeld,    // the bytes it holds of this package (0 for another package)
    kNone,    // offset 0, dropping what it holds
    kOffset,  // the fixed `offset`, whatever it holds
    kWrong,   // command 17 with length 8: the client must start over without resume
    kSilent,  // no answer at all
};

struct UpgradeSettings {
    ResumeAnswer answer = ResumeAnswer::kHeld;
    uint32_t offset = 0;
    // Package offsets at which the device drops the connection, each once.
    std::vector<uint64_t> cut_at;
    uint32_t reboot_ms = 3000;  // down after a complete package
    std::string version_after;  // "Device-VerServer" afterwards; "" derives one
};

class Sha256;

// What reached the device.
struct UploadRecord {
    bool announced = false;  // a query gave length and time
    uint32_t length = 0;
    uint32_t time = 0;
    uint64_t held = 0;         // bytes of the package in order
    bool gap = false;          // it was told to continue where it held other bytes
    bool raw_pending = false;  // its answer sent the client to a plain transfer
    bool complete = false;
    std::string sha256;  // of the complete package
    uint64_t connections = 0, queries = 0, resumed = 0, plain = 0, cuts = 0, completed = 0;
    std::vector<uint32_t> answers;  // offsets it answered, oldest first (at most 64)
    std::shared_ptr<Sha256> hash;
};

// Parses the fleet file's / control command's "upgrade" object into `settings`.
std::string ApplyUpgradeJson(UpgradeSettings& settings, const nlohmann::json& patch);
nlohmann::json ToJson(const UpgradeSettings& settings);
nlohmann::json ToJson(const UploadRecord& record);
// The new version after an upgrade of a device that ran `before`.
std::string VersionAfter(const UpgradeSettings& settings, const std::string& before);

// One connection to the upload service.
class UploadSession {
public:
    struct Result {
        std::string answer;      // bytes to send back
        bool close = false;      // drop the connection now
        bool reset = false;      // as a broken link: what it read past the cut is lost
        bool completed = false;  // the package is complete: reboot
    };

    // The device's settings and record are passed on every call: devices may move in
    // memory between two reads of one connection.
    Result Feed(UpgradeSettings& settings, UploadRecord& record, std::span<const uint8_t> data);
    // The client closed its side.
    Result End(UpgradeSettings& settings, UploadRecord& record);

private:
    enum class Phase { kStart, kData, kIgnore, kDone };
    void Take(UpgradeSettings& settings, UploadRecord& record, std::span<const uint8_t> data,
              Result& result);

    Phase m_phase = Phase::kStart;
    std::vector<uint8_t> m_head;
    bool m_plain = false;
};

}  // namespace camsim
