#pragma once
// The window's side of an upgrade, toolkit-free: the checks before it starts, one worker per
// ticked device, the workers' statuses and progress turned into Status texts, and the workers
// removed when they are done. Everything runs on the UI thread; the workers reach it only
// through posted closures, so a late one after the orchestrator is gone is dropped.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/platform/UiLoop.h"
#include "lorvex/upgrade/UpdateThread.h"

namespace upgrade {

constexpr size_t kMaxUpgradeDevices = 20;
constexpr uint32_t kMsgSelectFirst = 2061;      // "Please select some devices first"
constexpr uint32_t kMsgFailedToConnect = 2037;  // "Failed to connect"
constexpr uint32_t kMsgTooManyDevices = 10014;  // "Too many devices selected"
constexpr uint32_t kMsgProgress = 10034;        // "Progress %d%%"

// What the orchestrator writes: the Status cell of the row showing an address (dropped
// while the Status column is hidden), the record's upgrading mark and the busy state.
class IUpgradeView {
public:
    virtual ~IUpgradeView() = default;
    // False when no row shows the address.
    virtual bool SetStatusText(const std::string& address, const std::string& text) = 0;
    virtual void SetUpgrading(const std::string& address, bool upgrading) = 0;
    virtual void SetBusy(bool busy) = 0;
    // Every status a worker reports, also one of a worker already gone.
    virtual void StatusReported(const std::string& /*address*/, int /*status*/) {}
};

struct UpgradeTarget {
    std::string ip;
    std::string wifi_ip;
    std::string solution;
    bool rescue = false;
    uint16_t rtsp_port = 554;
};

// The message id a status shows (0: none).
uint32_t StatusMessage(int status);

class CUpgradeOrchestrator {
public:
    using WorkerFactory =
        std::function<std::unique_ptr<CWorkerThread>(UpgradeNotify notify, UpgradeTask task)>;
    using MessageText = std::function<std::string(uint32_t id)>;

    CUpgradeOrchestrator(IUpgradeView& view, platform::UiLoop& ui, WorkerFactory factory,
                         MessageText text);
    ~CUpgradeOrchestrator();

    // 0 when the workers started, else the message to show (2061, 10014) and nothing began.
    // A new upgrade ends the workers of the earlier one first.
    uint32_t OnUpdate(const std::vector<UpgradeTarget>& ticked, const std::string& package,
                      const LoginParams& login);
    void OnUpdateMsg(const std::string& address, int status);
    void OnUpdateProgress(const std::string& address, int percent);
    bool RemoveUpgradeWorker(const std::string& address);
    // Clears the Status of the workers' own rows and ends them without waiting on a transfer.
    void StopAllUpgrades();
    size_t Workers() const { return m_workers.size(); }

private:
    struct Worker {
        std::string address;
        uint64_t serial = 0;
        std::unique_ptr<CWorkerThread> thread;
    };
    // A worker's own messages: those of one already gone write their text, remove nothing.
    void OnWorkerEvent(uint64_t serial, const UpgradeEvent& event, bool marks);
    bool Holds(uint64_t serial) const;

    IUpgradeView& m_view;
    platform::UiLoop& m_ui;
    WorkerFactory m_factory;
    MessageText m_text;
    std::vector<Worker> m_workers;
    uint64_t m_nextSerial = 1;
    std::shared_ptr<CUpgradeOrchestrator*> m_alive;
};

}  // namespace upgrade
