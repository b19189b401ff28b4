#pragma once
// The main window's logic, toolkit-free: the state the main window holds (device table,
// settings, timers, busy flag, command queue, background threads) and a handler for every
// command, timer and message the window dispatches. The wx window CLorvexDlg forwards its
// events here and implements IMainWindowView; tests drive it on a virtual clock.

#include <array>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/platform/Clock.h"
#include "common/platform/UiLoop.h"
#include "lorvex/command/Broadcaster.h"
#include "lorvex/command/Catalogue.h"
#include "lorvex/command/DeviceChannel.h"
#include "lorvex/discovery/DeviceSearch.h"
#include "lorvex/discovery/DeviceTable.h"
#include "lorvex/discovery/Liveness.h"
#include "lorvex/discovery/LocalInterfaces.h"
#include "lorvex/i18n/LangMan.h"
#include "lorvex/operations/CommandQueue.h"
#include "lorvex/operations/DeviceOperation.h"
#include "lorvex/operations/JobRunner.h"
#include "lorvex/operations/ParameterOperations.h"
#include "lorvex/settings/SettingsStore.h"
#include "lorvex/ui/DeviceColumns.h"
#include "lorvex/ui/MainWindowView.h"
#include "lorvex/ui/Prompter.h"
#include "lorvex/ui/UpgradeRowView.h"
#include "lorvex/upgrade/UpgradeOrchestrator.h"

namespace ui {

using operations::QueuedCommand;

// Timers of the main window.
constexpr int kTimerAutoRefresh = 100;
constexpr int kTimerDeviceTimeout = 101;
constexpr int kTimerFollowUpSearch = 102;
constexpr int kTimerRefreshTimeout = 103;
// The configuration poller: every second the devices not read yet go to a read-out job.
constexpr int kTimerConfigPoll = 104;
constexpr uint32_t kConfigPollPeriodMs = 1000;
constexpr uint32_t kDeviceTimeoutPeriodMs = 10'000;
constexpr uint32_t kFollowUpSearchMs = 1'000;
constexpr uint32_t kRefreshTimeoutMs = 10'000;
// After an upgrade's transfer: a search every step until each device is back with its new
// firmware version; silent this long it counts as down, and it is given up after the limit
// (the table keeps an upgrading device that long).
constexpr int kTimerVersionWatch = 105;
constexpr uint32_t kVersionWatchStepMs = 2'000;
constexpr uint32_t kVersionWatchDownMs = 5'000;
constexpr uint32_t kVersionWatchLimitMs = 240'000;

// Window messages of the design, kept for recognition; here they are posted closures.
constexpr unsigned WM_SEARCH_REPLY = 0x401;
constexpr unsigned WM_ROW_BUTTON_CLICK = 0x467;
constexpr unsigned WM_UPGRADE_STATUS = 0x778;
constexpr unsigned WM_DEVICE_UPDATED = 0x7E8;
constexpr unsigned WM_UPGRADE_PROGRESS = 0x7E9;

// Controls of dialog 102 the controller reads or writes.
namespace ctrl {
constexpr int kUser = 1003;
constexpr int kPassword = 1004;
constexpr int kDeviceCount = 1086;
constexpr int kSelectAll = 1082;
constexpr int kSelectInvert = 1087;
constexpr int kAutoRefresh = 1090;
constexpr int kRefreshInterval = 1083;
constexpr int kRtspPort = 1132;
constexpr int kWebPort = 1133;
constexpr int kOsdName = 1138;
constexpr int kOsdBps = 1139;
constexpr int kOsdTime = 1140;
constexpr int kOsdText = 1149;
constexpr int kAboutBuild = 1089;
// The panel.
constexpr int kPanelIp = 1128;
constexpr int kPanelMask = 1129;
constexpr int kPanelGateway = 1130;
constexpr int kApplyAddress = 1131;
constexpr int kApplyPorts = 1134;
constexpr int kDeviceType = 1142;
constexpr int kDeviceName = 1144;
constexpr int kOsdTopLeft = 1145;
constexpr int kOsdTopRight = 1146;
constexpr int kOsdBottomLeft = 1147;
constexpr int kOsdBottomRight = 1148;
constexpr int kApplyDeviceName = 1150;
constexpr int kApplyOsdName = 1151;
}  // namespace ctrl

inline constexpr const char* kWindowTitle = "Quennix(Easy Version)";

// What the controller uses from outside; everything has a working default but the view,
// the prompter, the loop and the settings store.
struct ControllerServices {
    ControllerServices(IMainWindowView& view_, Prompter& prompter_, platform::UiLoop& ui_,
                       settings::CSettingsStore& store_)
        : view(view_), prompter(prompter_), ui(ui_), store(store_) {}

    IMainWindowView& view;
    Prompter& prompter;
    platform::UiLoop& ui;
    settings::CSettingsStore& store;
    platform::Clock* clock = &platform::SystemClock();
    i18n::CLangMan* lang = &i18n::LanguageManager();
    // The PC's interfaces; tests give a fixed list.
    discovery::InterfaceQuery interfaces = platform::ListIPv4Interfaces;
    // The system locale's language, used when no language is stored.
    uint32_t system_lcid = 1033;
    // Opens a page address in the system's browser.
    std::function<void(const std::string& url)> open_url;
    // Puts a text on the clipboard.
    std::function<void(const std::string& text)> copy_text;
    // Brings the vendor network library up and down.
    std::function<int()> sdk_init;
    std::function<int()> sdk_cleanup;
    // The network side, replaceable so that tests see every probe and command without one:
    // a search cycle, and the device channel (the real one over the PC's interfaces when
    // none is given).
    std::function<void()> search;
    std::shared_ptr<command::IDeviceChannel> channel;
    // A channel made of two functions, for fixtures that only watch commands and queries;
    // used when `channel` is not given. The IP-setting datagram is then never sent.
    std::function<bool(const std::string& id, const std::string& command,
                       const std::string& address)>
        send_command;
    std::function<bool(const std::string& id, const std::string& address,
                       const std::string& command, std::string& reply)>
        query_command;
    // The liveness poll runs on its thread and the command queue as a job of its own.
    bool background_threads = true;
    // The configuration poller runs with the background threads, or alone when this is set.
    bool config_poller = false;
    // Makes a device's upgrade worker; the real one over the network library when not given.
    upgrade::CUpgradeOrchestrator::WorkerFactory upgrade_worker;
};

struct SelectionReadout;

class CLorvexController {
public:
    explicit CLorvexController(ControllerServices services);
    ~CLorvexController();
    CLorvexController(const CLorvexController&) = delete;
    CLorvexController& operator=(const CLorvexController&) = delete;

    // Start-up and shutdown.
    void OnInitDialog();
    // The close box, the system menu's Close, Exit, Enter and Escape all come here.
    void OnClose();
    void OnDestroy();
    bool IsClosed() const { return m_bClosed; }

    // Dispatch.
    void OnTimer(int timer_id);
    void OnCommand(int command_id);
    // Enabled state of a menu item or toolbar button, when its popup opens.
    bool IsCommandEnabled(int command_id) const;
    bool IsCommandChecked(int command_id) const;
    void OnSelectAll();
    void OnSelectInvert();
    void OnAutoRefresh();
    void OnDeviceDblClk();
    // The device list's own menu (a right click on a row), in the order shown; a row
    // clicked that was not selected is selected alone first.
    struct ListMenuItem {
        int command = 0;
        std::string text;
        bool enabled = true;
        bool separator_before = false;
    };
    std::vector<ListMenuItem> ListMenu() const;
    void OnListRightClick(int row);
    // The list's keys: F5 refreshes, Ctrl+A ticks all, Space ticks or unticks the
    // selected rows, Enter opens the highlighted device's page. False: not a list key.
    enum class ListKey { kF5, kCtrlA, kSpace, kEnter, kEscape };
    bool OnListKey(ListKey key);
    // The list menu's commands; false for another command.
    bool OnListCommand(int command_id);
    void OnDeviceClick(int row);
    void OnRowButtonClick(int control_id);

    // Commands of the window itself.
    void OnRefresh();
    void SetLanguage(int index);
    void OnListStyle();
    void OnClearLog();
    // The log as UTF-8 text, a line per entry, to a file the user picks.
    void OnSaveLog();

    // The batch runner.
    void SetBusy(bool on);
    bool IsBusy() const { return m_nBusy.load() != 0; }
    bool HasTickedDevice();
    bool FirstTickedDevice(std::string& address, std::string& id);
    void EnqueueCommand(const std::string& device_id, const std::string& command, uint32_t delay_ms,
                        const std::string& address = {});
    void PostDeviceUpdated(const std::string& device_id);
    // WM_DEVICE_UPDATED: a device's configuration copy changed.
    void OnDeviceUpdated(const std::string& device_id);
    // The same for a copy the poller has read: it becomes the device's configuration copy
    // (what searches reported meanwhile stays) and is shown.
    void OnDeviceUpdated(const discovery::DeviceInfo& read);
    // Timer 104: the devices whose copies are not read go to a read-out job.
    void PollConfigurations();
    // After the rows were cleared for a new read (language, columns): the running read-out
    // is cancelled, its results are dropped and a new one starts at once, rather than
    // after the old one has waited out its silent devices.
    void RestartReadout();
    // WM_ROW_BUTTON_CLICK of a P2P cell: the device's P2P page.
    void OnShowP2pPage(int control_id);
    // Command 32778: reads the first ticked device again (off the UI thread), opens dialog
    // 131 with it and applies the result to every ticked device; the outcome is shown once
    // the apply is done.
    void OnSetAdditionalFunction();
    // Option menu "Export list…": the shown columns of the shown rows, as the list shows
    // them, to a CSV file the user names (written atomically).
    void OnExportList();
    // Command 32776: the package and the confirmation, then a worker per ticked device; the
    // Status column follows them.
    void OnUpdate();
    size_t UpgradeWorkers() const;

    // Operations over the ticked devices.
    void OnSetDhcp();
    void OnSetIpAdaptive();
    void OnSetPtz();
    void OnSetHk32Nvr();
    void OnSetNightFace();
    void OnSyncTime();
    void OnSetAudio();
    void OnSetLowLight();
    void OnSetVideoStandard();
    void OnSetIp();
    void OnApplyAddress();
    void OnApplyPorts();
    void OnRestoreDefault();
    void OnDeviceSetting();
    void OnNvrSetting();
    void OnOsdName();
    void OnOsdBps();
    void OnOsdTime();
    void OnOsdPosition(int radio_id);
    void OnOsdNameApply();
    void OnDeviceNameApply();

    // Sort hook of the device list: the table lock is held while the list reorders, and the
    // table takes the new order.
    void BeginSort();
    void EndSort(const std::vector<int>& new_order);

    // State, for the window and for tests.
    discovery::CDeviceTable& Table() { return m_table; }
    operations::CJobRunner& Jobs() { return m_jobs; }
    const discovery::LocalIpList& LocalIps() const { return m_arrLocalIP; }
    command::IDeviceChannel& Channel();
    const ColumnFlags& ColumnVisible() const { return m_bColVisible; }
    const ColumnPositions& ColumnPos() const { return m_nColPos; }
    bool AutoRefresh() const { return m_bAutoRefresh != 0; }
    int RefreshInterval() const { return m_nRefreshInterval; }
    const settings::LorvexSettings& Settings() const { return m_settings; }
    std::vector<QueuedCommand> QueuedCommands() const { return m_queue.Snapshot(); }
    // Without background threads (tests) the queue sends only once started here.
    void StartCommandQueue() { m_queue.Start(m_jobs); }
    // The build stamp the About box shows.
    static std::string BuildVersionText();
    // "0.1.0 (v0.1.0-12-gabcdef0)": the project version and the checkout's description.
    static std::string ProgramVersion();
    // "Version …" in the current language, for the About box beside the build stamp.
    static std::string ProgramVersionText();

private:
    void SearchDevices();
    void LoadListSettings();
    void SaveColumnVisibility();
    void CopyColumnFlagsToSettings();
    void BuildDeviceColumns();
    void RelabelWindow();
    // What the user made of the list (ticks, highlight, Status texts, column widths), kept
    // across a rebuild of its columns; rows by position, as the table keeps its order.
    struct KeptList {
        struct Row {
            bool ticked = false;
            bool selected = false;
            std::string status;
        };
        std::vector<Row> rows;
        std::array<int, kDeviceColumnCount> widths{};
    };
    KeptList KeepList() const;
    // The page address of a row's device: only a parsed IPv4 address and a port number.
    std::optional<std::string> WebPageOf(int row) const;
    // The selected rows' texts of a record field, one per line, blanks left out.
    std::string SelectedTexts(int command_id) const;
    void ForgetReadout(const std::vector<int>& rows);
    void RestoreList(const KeptList& kept);
    // Reads the window's fields into the members, with their ranges; false (and the range
    // message shown) at the first field out of range.
    bool TakeOverWindowValues();
    // The ticked rows and their records' targets, in list order.
    struct TickedRows {
        std::vector<int> rows;
        std::vector<operations::Target> targets;
    };
    TickedRows Ticked() const;
    // An operation over the ticked rows on the UI thread, as the design runs it: busy state
    // and cleared Status cells around it, then every device's result in its Status cell.
    void RunOnTicked(const std::string& name,
                     const std::function<std::vector<operations::DeviceResult>(
                         const std::vector<operations::Target>&)>& operation);
    // The log's account of a run: a line per device reached or not, then the counts.
    void LogResult(const std::string& operation, const operations::DeviceResult& result,
                   const std::string& note = {});
    void LogSummary(const std::string& operation, int succeeded, int failed, int not_reached);
    void LogResults(const std::string& operation,
                    const std::vector<operations::DeviceResult>& results);
    void RunEnableOperation(operations::EnableSetting setting);
    void WriteStatus(int row, const std::string& text);
    // Every row of that device (a result that comes back after the list changed).
    void WriteStatusOf(const std::string& device_id, const std::string& text);
    void WriteResults(const std::vector<int>& rows,
                      const std::vector<operations::DeviceResult>& results);
    // "Failed to send control command" once, when the PC could not send to some device.
    void ShowSendFailure(const std::vector<operations::DeviceResult>& results);
    // The panel's operations: a query per ticked device, replies not looked at; a text
    // that cannot travel is shown instead of being sent.
    void ShowRefusal(const std::vector<operations::DeviceResult>& results);
    // Typed input refused before anything is sent: the field's message, its edit focused.
    struct TypedAddress {
        int control;
        std::string text;
        uint32_t message;
    };
    bool RefuseUnlessAddresses(const std::array<TypedAddress, 3>& fields);
    bool RefuseOptionLikeOsdName(const std::string& name);
    // A queued command has left (or could not): the device's Status follows its commands.
    void OnQueuedCommandSent(const QueuedCommand& command, bool sent);
    void FinishDeviceSettingLog();
    // A run's count in the window and its title while it goes on ("12 of 30 done, 2
    // failed"); once it is over the title is the product's again and the window keeps the
    // last count.
    void ShowProgress(const std::string& run, int done, int total, int failed);
    void EndProgress(const std::string& run, int done, int total, int failed);
    void ShowSettingProgress();
    bool RunGoingOn() const;
    // Stops the runs going on; devices not reached yet are left as they are.
    void OnStopRun();
    // The first ticked device's configuration copy once the read-out has read it.
    const discovery::DeviceInfo* FirstTickedConfig() const;

    ControllerServices m_services;
    IMainWindowView& m_view;
    Prompter& m_prompter;
    platform::UiLoop& m_ui;
    platform::Clock& m_clock;

    discovery::LocalIpList m_arrLocalIP;
    discovery::CDeviceTable m_table;
    discovery::CDeviceSearch m_search;
    discovery::CLivenessPoller m_liveness;
    // Set when m_channel is the real one. Declared first: m_channel's initialiser sets it, and
    // a later default initialiser would clear it again, leaving the real channel without the
    // PC's interfaces (every query then leaves by the default route only).
    command::CDeviceChannel* m_realChannel = nullptr;
    std::shared_ptr<command::IDeviceChannel> m_channel;
    operations::CJobRunner m_jobs;
    operations::CCommandQueue m_queue;
    // Per device of a device setting: its commands that have left and all it has queued.
    struct QueuedSetting {
        int sent = 0;
        int total = 0;
    };
    std::map<std::string, QueuedSetting> m_queuedSetting;
    int m_settingSucceeded = 0;  // devices of the queued settings done since the queue was empty
    int m_settingFailed = 0;
    int m_settingTotal = 0;
    int m_restoreDone = 0;
    int m_restoreFailed = 0;
    int m_setIpDone = 0;
    int m_setIpFailed = 0;

    settings::LorvexSettings m_settings;
    ColumnFlags m_bColVisible{};
    ColumnPositions m_nColPos{};
    int m_nRefreshInterval = 10;
    int m_bAutoRefresh = 0;
    int m_nWebPort = 80;
    int m_nRtspPort = 554;
    std::atomic<int> m_nBusy{0};
    std::atomic<bool> m_bVisible{false};
    bool m_bClosed = false;
    bool m_bSortLocked = false;
    // The IP-setting and restore runs, jobs of m_jobs.
    operations::CJobRunner::Job m_setIpJob;
    operations::CJobRunner::Job m_restoreJob;
    // The read-out job of the poller; one at a time. Results of an earlier run than
    // m_readoutRun are dropped.
    operations::CJobRunner::Job m_readoutJob;
    uint64_t m_readoutRun = 0;
    // The selection read-out of the last click; its result fills the panel only while that
    // device's row is still the highlighted one.
    operations::CJobRunner::Job m_selectionJob;
    void ApplySelection(const std::string& device_id, const SelectionReadout& readout);
    operations::CJobRunner::Job m_affiJob;
    void OpenAdditionalFunction(const discovery::DeviceInfo& read);
    void FinishAdditionalFunction(const std::vector<operations::DeviceResult>& results);
    bool m_bConfigPoller = false;
    // The display step of one row from the device's copy.
    void ShowDeviceConfig(int row, const discovery::DeviceInfo& copy);
    // The upgrade: last members, so its workers end before anything they write to goes.
    void StopUpgrades();
    // A worker's status: failures go to the log, a finished transfer starts the watch for
    // the device's firmware version after its reboot.
    void OnUpgradeStatus(const std::string& address, int status);
    void WatchVersions();
    struct UpgradedDevice {
        std::string id;
        std::string address;
        std::string version;  // before the upgrade
    };
    struct VersionWatch {
        UpgradedDevice device;
        uint32_t started_tick = 0;
        bool down = false;  // seen silent (or, for a watched reboot, seen back) since
        uint32_t down_tick = 0;
    };
    std::map<std::string, UpgradedDevice> m_upgradedByAddress;  // wired and Wi-Fi address
    std::map<std::string, VersionWatch> m_versionWatch;         // by device ID
    // The upgrade's count: a device is done once it failed or its version watch ended.
    void CountUpgradeOutcome(bool failed);
    int m_upgradeTotal = 0;
    int m_upgradeDone = 0;
    int m_upgradeFailed = 0;
    std::string m_packagePath;
    std::unique_ptr<CUpgradeRowView> m_upgradeView;
    std::unique_ptr<upgrade::CUpgradeOrchestrator> m_upgrade;
};

}  // namespace ui
