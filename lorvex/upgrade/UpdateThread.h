#pragma once
// One device's firmware upgrade on a thread of its own: the login that proves it may be
// upgraded, the communication port and the upgrade start (not for a device in rescue mode),
// the resume negotiation, the package over TCP, and the watch over its reboot. What it has to
// say leaves as UpgradeEvent values through the notify function (never a view); details go
// to the debug log. Deleting the worker stops it and joins its thread within a short time.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "common/platform/Clock.h"
#include "lorvex/upgrade/UpgradeProtocol.h"
#include "lorvex/upgrade/UpgradeSdk.h"
#include "lorvex/upgrade/WorkerThread.h"

namespace upgrade {

struct UpgradeEvent {
    enum class Kind {
        kStatus,    // WM_UPGRADE_STATUS: `value` is a status code, `address` the primary one
        kProgress,  // WM_UPGRADE_PROGRESS: `value` in percent, `address` the one in use
        kSent,      // bytes of the package the device holds so far (for progress bars)
    };
    Kind kind = Kind::kStatus;
    std::string address;
    int value = 0;
    uint64_t sent = 0;
    uint64_t total = 0;
    std::string detail;  // why a failure happened, for a log line or a table
};

using UpgradeNotify = std::function<void(const UpgradeEvent&)>;

struct UpgradeTimings {
    uint32_t connect_delay_ms = 5000;
    uint32_t connect_timeout_ms = 5000;
    uint32_t reconnect_pause_ms = 3000;
    uint32_t select_wait_ms = 3000;
    uint32_t would_block_ms = 50;
    uint32_t reboot_step_ms = 5000;
    uint32_t reboot_limit_ms = 180000;
    // Before a cut transfer is tried again.
    uint32_t retry_pause_ms = 1000;
};

struct UpgradeTask {
    std::string package_path;
    std::string ip;       // primary address; the key of every status
    std::string wifi_ip;  // may be empty
    bool rescue = false;  // no SDK call, port 8006
    bool wait_reboot = false;
    LoginParams login;
};

class CUpdateThread final : public CWorkerThread {
public:
    CUpdateThread(UpgradeNotify notify, std::shared_ptr<IUpgradeSdk> sdk, UpgradeTask task,
                  UpgradeTimings timings = {}, platform::Clock& clock = platform::SystemClock());
    ~CUpdateThread() override;

    const std::string& PrimaryAddress() const { return m_task.ip; }
    void SetWaitReboot(bool wait) { m_task.wait_reboot = wait; }

protected:
    void Run() override;
    void OnStopRequest() override;

private:
    enum class Transfer { kOk, kNoConnection, kCut, kFailed, kStopped };

    void PostStatus(int status, std::string detail = {});
    void PostProgress(const std::string& address, int percent);
    void PostSent(uint64_t sent, uint64_t total);
    bool PrepareDevice(int& port);
    bool LoginAny();
    void LogOut();
    Transfer TcpUpdateFile(const std::string& address, int port, const std::string& path);
    int ConnectUpgradePort(const std::string& address, int port);
    bool IsOpenDownloadResuming(int fd, uint32_t length, uint32_t time, uint32_t& offset);
    bool SendSocketData(int fd, const uint8_t* data, size_t length);
    bool RecvSocketData(int fd, uint8_t* buffer, size_t length);
    // After the last byte: the device took everything and closed, or it cut.
    Transfer AwaitDeviceClose(int fd);
    void RebootWatch(int port);
    bool Sleep(uint32_t ms);

    UpgradeNotify m_notify;
    std::shared_ptr<IUpgradeSdk> m_sdk;
    UpgradeTask m_task;
    UpgradeTimings m_timings;
    platform::Clock& m_clock;
    std::string m_addressInUse;
    uint32_t m_loginHandle = 0;  // written by the SDK's login; read atomically by a stop
    std::atomic<bool> m_stopFlag{false};
    std::mutex m_socketMutex;
    int m_socket = -1;
};

}  // namespace upgrade
