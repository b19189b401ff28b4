#include "lorvex/upgrade/UpgradeOrchestrator.h"

namespace upgrade {

// The ids are not at a fixed offset from the statuses (15001 gives 10017, 15010 gives 10015), so
// each pair is listed.
uint32_t StatusMessage(int status) {
    switch (status) {
        case UPDATE_FILE_INVALID:
            return 10016;
        case UPDATE_CONNECTING:
            return 10017;
        case UPDATE_NOT_CONNECTED:
            return kMsgFailedToConnect;
        case UPDATE_CONNECTED:
            return 10019;
        case UPDATE_UPDATING:
            return 10020;
        case UPDATE_FAILED:
            return 10021;
        case UPDATE_TRANSFERRED:
            return 10015;
        case UPDATE_SUCCEEDED:
            return 10044;
        default:
            return 0;
    }
}

namespace {

// These solutions get the upgrading mark as soon as UPDATE_UPDATING arrives; the others get it at
// UPDATE_TRANSFERRED.
bool MarksUpgrading(const std::string& solution) {
    return solution == "grain" || solution == "ingenic" || solution == "anyka" ||
           solution == "mstar";
}

}  // namespace

CUpgradeOrchestrator::CUpgradeOrchestrator(IUpgradeView& view, platform::UiLoop& ui,
                                           WorkerFactory factory, MessageText text)
    : m_view(view),
      m_ui(ui),
      m_factory(std::move(factory)),
      m_text(std::move(text)),
      m_alive(std::make_shared<CUpgradeOrchestrator*>(this)) {}

// The shared pointer is nulled first, so a closure that runs from here on does nothing. Stopping
// still writes to the view, which must therefore outlive this object.
CUpgradeOrchestrator::~CUpgradeOrchestrator() {
    *m_alive = nullptr;
    StopAllUpgrades();
}

uint32_t CUpgradeOrchestrator::OnUpdate(const std::vector<UpgradeTarget>& ticked,
                                        const std::string& package, const LoginParams& login) {
    if (ticked.empty()) return kMsgSelectFirst;
    if (ticked.size() > kMaxUpgradeDevices) return kMsgTooManyDevices;
    // The checks come first so that a refused selection leaves a running batch alone.
    StopAllUpgrades();
    m_view.SetBusy(true);
    std::weak_ptr<CUpgradeOrchestrator*> alive = m_alive;
    for (auto it = ticked.rbegin(); it != ticked.rend(); ++it) {
        UpgradeTask task;
        task.package_path = package;
        // Without a wired address the wifi one becomes the main address, and wifi_ip stays empty
        // so that the task does not carry it twice.
        task.ip = it->ip.empty() ? it->wifi_ip : it->ip;
        task.wifi_ip = it->ip.empty() ? std::string() : it->wifi_ip;
        task.rescue = it->rescue;
        task.wait_reboot = it->solution == "grain";
        task.login = login;
        task.login.rtsp_port = it->rtsp_port;
        const bool marks = MarksUpgrading(it->solution);
        platform::UiLoop* ui = &m_ui;
        const uint64_t serial = m_nextSerial++;
        // The closure captures copies and the loop, not this: whether the orchestrator still
        // exists is decided on the UI thread, when the posted part runs.
        auto notify = [ui, alive, marks, serial](const UpgradeEvent& event) {
            ui->Post([alive, marks, serial, event] {
                const auto self = alive.lock();
                if (self && *self != nullptr) (*self)->OnWorkerEvent(serial, event, marks);
            });
        };
        auto worker = m_factory(notify, std::move(task));
        const std::string address = it->ip.empty() ? it->wifi_ip : it->ip;
        // The worker is listed before Resume lets it run, so its first event finds its serial.
        m_workers.push_back({address, serial, std::move(worker)});
        m_workers.back().thread->Resume();
    }
    return 0;
}

bool CUpgradeOrchestrator::Holds(uint64_t serial) const {
    for (const auto& worker : m_workers) {
        if (worker.serial == serial) return true;
    }
    return false;
}

void CUpgradeOrchestrator::OnWorkerEvent(uint64_t serial, const UpgradeEvent& event, bool marks) {
    if (event.kind == UpgradeEvent::Kind::kSent) return;
    if (event.kind == UpgradeEvent::Kind::kStatus)
        m_view.StatusReported(event.address, event.value);
    if (!Holds(serial)) {
        // Posted before a new upgrade deleted its worker: the text still goes to its row.
        if (event.kind == UpgradeEvent::Kind::kStatus && StatusMessage(event.value) != 0)
            m_view.SetStatusText(event.address, m_text(StatusMessage(event.value)));
        return;
    }
    if (event.kind == UpgradeEvent::Kind::kStatus) {
        if (event.value == UPDATE_UPDATING && marks) m_view.SetUpgrading(event.address, true);
        OnUpdateMsg(event.address, event.value);
    } else {
        OnUpdateProgress(event.address, event.value);
    }
}

// UPDATE_SUCCEEDED only changes the text; that worker is removed when its progress reaches 100.
void CUpgradeOrchestrator::OnUpdateMsg(const std::string& address, int status) {
    const uint32_t message = StatusMessage(status);
    if (message == 0) return;
    m_view.SetStatusText(address, m_text(message));
    switch (status) {
        case UPDATE_FILE_INVALID:
            m_view.SetUpgrading(address, false);
            RemoveUpgradeWorker(address);
            break;
        case UPDATE_NOT_CONNECTED:
        case UPDATE_FAILED:
            RemoveUpgradeWorker(address);
            break;
        case UPDATE_TRANSFERRED:
            m_view.SetUpgrading(address, true);
            RemoveUpgradeWorker(address);
            break;
        default:
            break;
    }
}

// With 42, "Progress %d%%" first becomes "Progress 42%%" and then "Progress 42%". A text without
// "%d" is shown as it is.
void CUpgradeOrchestrator::OnUpdateProgress(const std::string& address, int percent) {
    // The text's "%d" is filled by hand: a translated text never acts as a format.
    std::string text = m_text(kMsgProgress);
    if (const auto at = text.find("%d"); at != std::string::npos)
        text.replace(at, 2, std::to_string(percent));
    if (const auto at = text.find("%%"); at != std::string::npos) text.replace(at, 2, "%");
    m_view.SetStatusText(address, text);
    if (percent == 100) RemoveUpgradeWorker(address);
}

bool CUpgradeOrchestrator::RemoveUpgradeWorker(const std::string& address) {
    for (auto it = m_workers.begin(); it != m_workers.end(); ++it) {
        if (it->address != address) continue;
        it->thread.reset();  // a worker that posted its end is leaving; the join is short
        // The erase invalidates the iterator, so the loop must end here; one call removes one
        // worker at most.
        m_workers.erase(it);
        if (m_workers.empty()) m_view.SetBusy(false);
        return true;
    }
    return false;
}

void CUpgradeOrchestrator::StopAllUpgrades() {
    // Every worker is asked first, so their stops run side by side; each ends within a
    // short poll, not after its transfer.
    for (auto& worker : m_workers) worker.thread->RequestStop();
    for (auto& worker : m_workers) {
        m_view.SetStatusText(worker.address, "");
        worker.thread.reset();
    }
    // Busy is lowered only if something was running, so a call with no workers leaves the view
    // untouched.
    const bool had = !m_workers.empty();
    m_workers.clear();
    if (had) m_view.SetBusy(false);
}

}  // namespace upgrade
