#include "lorvex/ui/LorvexController.h"

#include <charconv>
#include <exception>

#include "common/debuglog/DebugLog.h"
#include "common/platform/FileIo.h"
#include "common/platform/Ipv4.h"
#include "common/platform/Process.h"
#include "common/platform/UserNotice.h"
#include "lorvex/command/Catalogue.h"
#include "lorvex/command/QueryMultiplexer.h"
#include "lorvex/command/ReplyParsing.h"
#include "lorvex/i18n/MessageTable.h"
#include "lorvex/settings/LanguageChoice.h"
#include "lorvex/ui/CommandIds.h"
#include "lorvex/ui/DialogCheck.h"

namespace ui {

namespace {

// Messages of the batch runner and the operations here.
constexpr uint32_t kMsgSelectDevicesFirst = 2061;
constexpr uint32_t kMsgTimeWarning = 2070;
constexpr uint32_t kMsgTime = 2033;
constexpr uint32_t kMsgLog = 2034;

// The text is looked up at each call, so captions fetched after a language switch come out in the
// new language.
std::string Msg(uint32_t id) {
    return i18n::GetMessage(id);
}

// Reads a whole decimal number; nullopt for anything else.
std::optional<long long> ReadInteger(const std::string& text) {
    size_t begin = text.find_first_not_of(" \t");
    size_t end = text.find_last_not_of(" \t");
    // Empty or all-blank text has no first character to read, and the pointer arithmetic below
    // needs both positions to be real.
    if (begin == std::string::npos) return std::nullopt;
    long long value = 0;
    const auto [ptr, ec] = std::from_chars(text.data() + begin, text.data() + end + 1, value);
    // The whole trimmed text must be used up: " 80 " gives 80, while "80a" stops early and is
    // refused. A number too large for long long sets ec, so it is refused too instead of wrapping.
    if (ec != std::errc() || ptr != text.data() + end + 1) return std::nullopt;
    return value;
}

void DefaultOpenUrl(const std::string& url) {
    platform::StartProcess({"xdg-open", url}, {});
}

// The channel a fixture makes of two functions; it never sends an IP-setting datagram.
class FunctionChannel final : public command::IDeviceChannel {
public:
    // Either function may be empty; the matching call then reports a failure instead of calling
    // it.
    FunctionChannel(decltype(ControllerServices::send_command) send,
                    decltype(ControllerServices::query_command) query)
        : m_send(std::move(send)), m_query(std::move(query)) {}
    command::ChannelStatus SendCommand(const std::string& id, const std::string& address,
                                       const std::string& command) override {
        // The send function takes the command before the address, while the query function below
        // takes the address first. All of them are strings, so the compiler would not notice a
        // swap.
        if (!m_send || !m_send(id, command, address)) return command::ChannelStatus::kSendFailed;
        return command::ChannelStatus::kOk;
    }
    command::ChannelStatus QueryCommand(const std::string& id, const std::string& address,
                                        const std::string& command, std::string& reply) override {
        if (!m_query || !m_query(id, address, command, reply))
            return command::ChannelStatus::kNoReply;
        return command::ChannelStatus::kOk;
    }
    command::ChannelStatus SendIpSet(const std::string&, const std::string&, const std::string&,
                                     const std::array<uint8_t, 4>&,
                                     const std::array<uint8_t, 4>&) override {
        return command::ChannelStatus::kSendFailed;
    }
    void FlushNeighbourCache() override {}

private:
    decltype(ControllerServices::send_command) m_send;
    decltype(ControllerServices::query_command) m_query;
};

// Picks the channel in a fixed order: a ready-made one, then one built from the supplied
// functions, then the real device channel. Only the last case sets the real pointer, which is how
// OnInitDialog knows whether there is a channel to give the local addresses to.
std::shared_ptr<command::IDeviceChannel> MakeChannel(const ControllerServices& services,
                                                     command::CDeviceChannel*& real) {
    if (services.channel) return services.channel;
    if (services.send_command || services.query_command)
        return std::make_shared<FunctionChannel>(services.send_command, services.query_command);
    // It starts with no local addresses, because they are not read until OnInitDialog, which hands
    // them over through SetInterfaces.
    auto channel = std::make_shared<command::CDeviceChannel>(discovery::LocalIpList{});
    real = channel.get();
    return channel;
}

}  // namespace

CLorvexController::CLorvexController(ControllerServices services)
    : m_services(std::move(services)),
      m_view(m_services.view),
      m_prompter(m_services.prompter),
      m_ui(m_services.ui),
      m_clock(*m_services.clock),
      m_table(m_view, m_clock, [](uint32_t id) { return i18n::GetMessage(id); }),
      m_search(
          m_arrLocalIP, m_ui, m_clock,
          discovery::CDeviceSearch::ReplyBatchHandler([this](std::span<const std::string> texts) {
              discovery::OnSearchReplies(m_table, texts, m_clock.TickMs());
          })),
      m_liveness(
          m_table, m_ui, m_clock,
          [this](const std::string& id, const std::string& address, const std::string& command,
                 std::string& reply) {
              // m_channel is read when the query runs, not when this callback is built, so it only
              // has to be set before the first query.
              return m_channel->QueryCommand(id, address, command, reply) ==
                     command::ChannelStatus::kOk;
          },
          [this] { return m_bVisible.load(); }),
      m_channel(MakeChannel(m_services, m_realChannel)),
      m_jobs(&m_ui),
      m_queue(
          m_clock,
          [channel = m_channel](const QueuedCommand& c) {
              // The queue's sender holds its own share of the channel, so the channel lives as
              // long as the sender does and does not depend on the controller's member.
              return channel->SendCommand(c.device_id, c.address, c.command) ==
                     command::ChannelStatus::kOk;
          },
          // On the UI thread, after each queued command's delay.
          [this] {
              // Killing the timer first restarts the wait. A run of commands sent in quick
              // succession therefore leads to one search, kFollowUpSearchMs after the last of
              // them, and not to one search per command.
              m_ui.KillTimer(kTimerFollowUpSearch);
              m_ui.SetTimer(kTimerFollowUpSearch, kFollowUpSearchMs);
          }) {
    // Placeholder flags only: LoadListSettings replaces them with the stored or first-start
    // columns.
    m_bColVisible.fill(true);
    m_nColPos.fill(0);
    // Filled in once here, so a double click can call open_url without testing it.
    if (!m_services.open_url) m_services.open_url = DefaultOpenUrl;
    m_ui.SetTimerHandler([this](int id) { OnTimer(id); });
    m_queue.SetSentHandler(
        [this](const QueuedCommand& command, bool sent) { OnQueuedCommandSent(command, sent); });
}

CLorvexController::~CLorvexController() {
    // A destructor that throws while an exception unwinds ends the program: whatever the
    // closing steps meet is logged instead.
    try {
        // OnClose marks the controller closed before its first step, so a close that already ran,
        // or broke off halfway, is not started again from here.
        if (!m_bClosed) OnClose();
    } catch (const std::exception& e) {
        LORVEX_LOG(kLogTrace, "Closing the main window failed: %s", e.what());
    } catch (...) {
        LORVEX_LOG(kLogTrace, "Closing the main window failed");
    }
}

command::IDeviceChannel& CLorvexController::Channel() {
    return *m_channel;
}

// The date and time are those at which this source file was compiled; building other files does
// not change them.
std::string CLorvexController::BuildVersionText() {
    return std::string("Build Version: ") + __DATE__ + " " + __TIME__;
}

void CLorvexController::OnInitDialog() {
    m_bVisible = true;
    if (m_services.sdk_init) m_services.sdk_init();

    if (!discovery::InitLocalIP(m_arrLocalIP, m_services.interfaces))
        m_prompter.ShowMessage("InitLocalIP failed!");
    if (m_realChannel != nullptr) m_realChannel->SetInterfaces(m_arrLocalIP);

    SetLanguage(
        settings::ReadLanguageIndexAtWindowStart(m_services.store.Keys(), m_services.system_lcid));
    m_view.CreateToolbar();

    m_settings = m_services.store.Load();
    m_view.SetControlText(ctrl::kUser, m_settings.m_strUser);
    m_view.SetControlText(ctrl::kPassword, m_settings.m_strPassword);
    // The fields show the construction values; later settings do not reach them.
    m_view.SetControlText(ctrl::kRefreshInterval, std::to_string(m_nRefreshInterval));
    m_view.SetControlText(ctrl::kWebPort, std::to_string(m_nWebPort));
    m_view.SetControlText(ctrl::kRtspPort, std::to_string(m_nRtspPort));
    m_view.SetLogTitles(Msg(kMsgTime), Msg(kMsgLog));
    if (m_settings.m_placement) m_view.ApplyPlacement(*m_settings.m_placement);

    if (!m_services.search) m_search.StartSearchReceiver();
    m_ui.SetTimer(kTimerDeviceTimeout, kDeviceTimeoutPeriodMs);

    LoadListSettings();
    BuildDeviceColumns();
    RelabelWindow();
    m_view.LayoutControls();

    if (m_services.background_threads || m_services.config_poller) {
        m_bConfigPoller = true;
        m_ui.SetTimer(kTimerConfigPoll, kConfigPollPeriodMs);
    }
    if (m_services.background_threads) {
        m_queue.Start(m_jobs);
        // Over the real sockets the poll waits for all its queries on its own thread.
        if (m_realChannel != nullptr)
            m_liveness.SetQueries(std::make_unique<command::CQueryMultiplexer>(m_arrLocalIP));
        m_liveness.Start();
    }
}

void CLorvexController::OnClose() {
    if (m_bClosed) return;
    m_bClosed = true;
    // Hidden first: every window-bound thread ends when it finds the window invisible.
    m_view.Hide();
    m_bVisible = false;
    m_search.StopSearchReceiver();
    StopUpgrades();
    // Replies and results posted until now are still handled.
    m_ui.RunPending();
    if (m_services.sdk_cleanup) m_services.sdk_cleanup();
    CopyColumnFlagsToSettings();
    m_settings.m_nRefreshInterval = m_nRefreshInterval;
    m_settings.m_bAutoRefresh = m_bAutoRefresh;
    m_services.store.SaveListSettings(m_settings);
    // From here no worker may wait for a message box: the UI thread is about to wait for
    // the workers.
    platform::SetMessageBoxHandler(nullptr);
    m_jobs.CancelAll();
    m_liveness.Stop();
    m_queue.Stop();
    // A job that does not end in time finishes on its own; its results are dropped.
    m_jobs.Shutdown(operations::kCloseWaitMs);
    for (int id : {kTimerAutoRefresh, kTimerDeviceTimeout, kTimerFollowUpSearch,
                   kTimerRefreshTimeout, kTimerConfigPoll, kTimerVersionWatch})
        m_ui.KillTimer(id);
    m_ui.RunPending();
}

// Saves login and placement from the view, so the controls must still exist when it runs. The row
// buttons go before the table is cleared, while the rows they belong to are still there.
void CLorvexController::OnDestroy() {
    m_services.store.SaveLogin(m_view.ControlText(ctrl::kUser),
                               m_view.ControlText(ctrl::kPassword));
    // Without a placement from the view nothing is written, and the stored one stays as it was.
    if (auto placement = m_view.GetPlacement()) m_services.store.SaveWindowPlacement(*placement);
    m_view.RemoveAllRowButtons();
    m_table.Clear();
    m_services.store.SaveIpCounter(m_settings.m_nIpCounter);
}

void CLorvexController::SearchDevices() {
    if (m_services.search) {
        // The supplied search knows nothing of the timers. Without this the follow-up timer would
        // fire again after every period, since its branch in OnTimer does not kill it.
        m_ui.KillTimer(kTimerFollowUpSearch);
        m_services.search();
    } else {
        m_search.SearchDevices();
    }
}

void CLorvexController::OnTimer(int timer_id) {
    switch (timer_id) {
        case kTimerAutoRefresh:
            if (m_bAutoRefresh == 0) m_ui.KillTimer(kTimerAutoRefresh);
            SearchDevices();
            break;
        case kTimerFollowUpSearch:
            SearchDevices();
            break;
        case kTimerDeviceTimeout:
            m_table.OnDeviceTimeoutTimer(m_bAutoRefresh != 0, m_nRefreshInterval);
            break;
        case kTimerRefreshTimeout:
            m_ui.KillTimer(kTimerRefreshTimeout);
            m_table.OnRefreshTimeout();
            break;
        case kTimerConfigPoll:
            PollConfigurations();
            break;
        case kTimerVersionWatch:
            WatchVersions();
            break;
        default:
            break;
    }
}

void CLorvexController::OnRefresh() {
    SearchDevices();
    // Forgetting which configurations were read makes the refresh read them again instead of
    // keeping the old values.
    m_table.ClearConfigDone();
    m_table.BeginRefresh();
    m_ui.SetTimer(kTimerRefreshTimeout, kRefreshTimeoutMs);
}

void CLorvexController::LoadListSettings() {
    for (int k = 0; k < kDeviceColumnCount; ++k)
        m_bColVisible[static_cast<size_t>(k)] =
            m_settings.m_bColVisible[static_cast<size_t>(k)] != 0;
    m_nRefreshInterval = m_settings.m_nRefreshInterval;  // the store applies the 5 … 10 rule
    // Any stored value other than 0 counts as on, so the member is always 0 or 1 here.
    m_bAutoRefresh = m_settings.m_bAutoRefresh != 0 ? 1 : 0;
    m_view.SetChecked(ctrl::kAutoRefresh, m_bAutoRefresh != 0);
    // A first start shows the columns the style dialog never lets go of.
    if (!m_settings.m_bColumnsStored) {
        // Stored flags are dropped on a first start: all columns go off, and only those that
        // ForceStyleDialogVisibility turns on remain.
        m_bColVisible.fill(false);
        ForceStyleDialogVisibility(m_bColVisible);
    }
    // Runs for stored and first-start flags alike, and last, so neither source can undo it.
    ForceStartupVisibility(m_bColVisible);
    // The interval is in seconds and the timer in milliseconds: 5 becomes 5000.
    if (m_bAutoRefresh != 0)
        m_ui.SetTimer(kTimerAutoRefresh, static_cast<uint32_t>(m_nRefreshInterval) * 1000u);
}

void CLorvexController::CopyColumnFlagsToSettings() {
    for (int k = 0; k < kDeviceColumnCount; ++k)
        m_settings.m_bColVisible[static_cast<size_t>(k)] =
            m_bColVisible[static_cast<size_t>(k)] ? 1 : 0;
}

void CLorvexController::SaveColumnVisibility() {
    CopyColumnFlagsToSettings();
    m_services.store.SaveColumnVisibility(m_settings.m_bColVisible);
}

void CLorvexController::BuildDeviceColumns() {
    const KeptList kept = KeepList();
    m_view.RemoveAllRowButtons();
    m_bColVisible[kColumnWifiIp] = true;
    m_nColPos = ComputeColumnPositions(m_bColVisible);
    m_view.RebuildColumns(m_bColVisible, m_nColPos);
    // The devices stay listed: no search has to find them again.
    m_table.ShowRowsAgain();
    RestoreList(kept);
    // The read-out fills the new columns and puts the row buttons back.
    m_table.ClearConfigDone();
    RestartReadout();
    OnDeviceClick(-1);
}

void CLorvexController::RelabelWindow() {
    // The rows stay with their ticks and Status; the buttons come back with new captions.
    m_view.RemoveAllRowButtons();
    m_table.ClearConfigDone();
    for (const int logical : kRelabelledColumns)
        if (m_bColVisible[static_cast<size_t>(logical)])
            m_view.SetColumnTitle(logical, DeviceColumnTitle(logical));
    m_view.SetLogTitles(Msg(kMsgTime), Msg(kMsgLog));
    m_view.TranslateWindow();
    m_view.SetTitle(kWindowTitle);
    OnRefresh();
    RestartReadout();
}

// The language is switched before any caption is fetched, otherwise the window would be relabelled
// in the old one. RelabelWindow ends in a refresh, so a change of language also starts a new
// search.
void CLorvexController::SetLanguage(int index) {
    settings::SwitchLanguage(*m_services.lang, m_services.store.Keys(), index);
    m_view.TranslateWindow();
    RelabelWindow();
}

bool CLorvexController::IsCommandChecked(int command_id) const {
    const int index = m_services.lang->GetLanguageIndex();
    switch (command_id) {
        case cmd::kLanguageEnglish:
            return index == i18n::kLangEnglish;
        case cmd::kLanguageChinese:
            return index == i18n::kLangChinese;
        case cmd::kLanguageTurkish:
            return index == i18n::kLangTurkish;
        default:
            return false;
    }
}

bool CLorvexController::IsCommandEnabled(int command_id) const {
    // A change of style rebuilds the list, while a running operation writes its results by row
    // number.
    if (command_id == cmd::kDeviceListStyle) return !IsBusy();
    return true;
}

// Cancelling the dialog leaves the columns alone but still starts a search. On acceptance the
// forced columns are added before the flags are saved and the list is rebuilt, so a choice that
// hides one of them has no effect.
void CLorvexController::OnListStyle() {
    if (auto visible = m_prompter.AskListStyle(m_bColVisible)) {
        m_bColVisible = *visible;
        ForceStyleDialogVisibility(m_bColVisible);
        // One search follows after the interval even with automatic refresh off.
        m_ui.SetTimer(kTimerAutoRefresh, static_cast<uint32_t>(m_nRefreshInterval) * 1000u);
        SaveColumnVisibility();
        BuildDeviceColumns();
    }
    SearchDevices();
}

// Looks at the first ticked device only. If its configuration has not been read out the result is
// null, even when another ticked device has one, and the caller must fall back to its defaults.
const discovery::DeviceInfo* CLorvexController::FirstTickedConfig() const {
    const TickedRows ticked = Ticked();
    if (ticked.targets.empty()) return nullptr;
    const discovery::DeviceInfo* copy = m_table.FindDevConfig(ticked.targets.front().id);
    return copy != nullptr && copy->ConfigDone != 0 ? copy : nullptr;
}

void CLorvexController::OnSaveLog() {
    const auto path = m_prompter.AskSavePath("lorvex-log.txt");
    if (!path) return;
    std::string text;
    for (const auto& line : m_view.LogLines()) text += line + "\n";
    const platform::FileResult written = platform::AtomicWriteFile(*path, text);
    if (!written) m_prompter.ShowMessage(*path + ": " + written.Message());
}

void CLorvexController::OnClearLog() {
    m_view.ClearLog();
}

void CLorvexController::OnSelectAll() {
    // The box has already changed when this runs, so its new state is copied to the rows.
    const bool ticked = m_view.IsChecked(ctrl::kSelectAll);
    for (int row = 0; row < m_table.RowCount(); ++row) m_view.SetRowTicked(row, ticked);
}

void CLorvexController::OnSelectInvert() {
    for (int row = 0; row < m_table.RowCount(); ++row)
        m_view.SetRowTicked(row, !m_view.IsRowTicked(row));
}

// Checks the fields in the order listed and stores each one before looking at the next. With
// interval 10 and web port 70, the interval is taken over, the port gives a range message and the
// focus, and the result is false with the RTSP port unread.
bool CLorvexController::TakeOverWindowValues() {
    struct Field {
        int control;
        int* member;
        long long min;
        long long max;
    };
    const std::array<Field, 3> fields = {{
        {ctrl::kRefreshInterval, &m_nRefreshInterval, 1, 60},
        {ctrl::kWebPort, &m_nWebPort, 80, 65535},
        {ctrl::kRtspPort, &m_nRtspPort, 554, 65535},
    }};
    for (const auto& f : fields) {
        const auto value = ReadInteger(m_view.ControlText(f.control));
        // The comparison is made in long long, before the cast, so 4294967376 is refused instead
        // of shrinking to 80 as an int.
        if (!value || *value < f.min || *value > f.max) {
            m_prompter.ShowMessage(IntegerRangeMessage(f.min, f.max));
            m_view.FocusControl(f.control);
            return false;
        }
        *f.member = static_cast<int>(*value);
    }
    return true;
}

void CLorvexController::OnAutoRefresh() {
    m_view.SetControlText(ctrl::kOsdText, "");
    // A refused field ends the step here: the timer, the automatic refresh flag and the stored
    // settings stay as they are.
    if (!TakeOverWindowValues()) return;
    m_bAutoRefresh = m_view.IsChecked(ctrl::kAutoRefresh) ? 1 : 0;
    if (m_bAutoRefresh != 0) {
        m_ui.SetTimer(kTimerAutoRefresh, static_cast<uint32_t>(m_nRefreshInterval) * 1000u);
        m_table.ClearConfigDone();
    } else {
        m_ui.KillTimer(kTimerAutoRefresh);
    }
    m_services.store.SaveAutoRefresh(m_bAutoRefresh, m_nRefreshInterval);
}

void CLorvexController::OnDeviceDblClk() {
    // Only a checked address and port make up the page address: nothing from the device
    // can reach the browser as anything else.
    if (const auto url = WebPageOf(m_view.HighlightedRow())) m_services.open_url(*url);
}

void CLorvexController::OnRowButtonClick(int control_id) {
    OnShowP2pPage(control_id);
}

// Takes the table's lock and keeps it after returning, so the rows hold still while the view
// sorts. Each call needs an EndSort; until then other users of the lock wait.
void CLorvexController::BeginSort() {
    m_table.Mutex().lock();
    m_bSortLocked = true;
}

void CLorvexController::EndSort(const std::vector<int>& new_order) {
    // An EndSort without a BeginSort is ignored, as it would release a lock that is not held.
    if (!m_bSortLocked) return;
    m_bSortLocked = false;
    // The lock is released before ReorderRows is called, so the table does its reordering without
    // the sort's lock around it.
    m_table.Mutex().unlock();
    m_table.ReorderRows(new_order);
}

// The state is a flag, not a count: after two calls with true, a single false ends it and enables
// the commands again. Operations must therefore not be nested.
void CLorvexController::SetBusy(bool on) {
    m_nBusy = on ? 1 : 0;
    for (const int id : {cmd::kSetIp, cmd::kAdditionalFunction, cmd::kDeviceSetting, cmd::kUpdate,
                         cmd::kRestoreDefault})
        m_view.EnableCommand(id, !on);
    m_view.SetBusyCursor(on);
}

bool CLorvexController::HasTickedDevice() {
    for (int row = 0; row < m_table.RowCount(); ++row)
        if (m_view.IsRowTicked(row)) return true;
    m_prompter.ShowMessage(Msg(kMsgSelectDevicesFirst));
    return false;
}

// Fills both outputs from the first ticked row that has a record. When there is none it shows a
// message, returns false and leaves the outputs untouched.
bool CLorvexController::FirstTickedDevice(std::string& address, std::string& id) {
    for (int row = 0; row < m_table.RowCount(); ++row) {
        if (!m_view.IsRowTicked(row)) continue;
        // From the record: the cells are empty while their columns are hidden.
        const discovery::DeviceInfo* record = m_table.Row(row);
        if (record == nullptr) continue;
        address = record->IP;
        id = record->ID;
        return true;
    }
    m_prompter.ShowMessage(Msg(kMsgSelectDevicesFirst));
    return false;
}

// Only queues the command and returns; the outcome arrives later in OnQueuedCommandSent.
void CLorvexController::EnqueueCommand(const std::string& device_id, const std::string& command,
                                       uint32_t delay_ms, const std::string& address) {
    m_queue.EnqueueCommands({QueuedCommand{device_id, command, delay_ms, address}});
}

void CLorvexController::PostDeviceUpdated(const std::string& device_id) {
    // The id is copied into the posted call, which may run after the caller's string is gone. If
    // posting fails, the update is dropped and not tried again; the short sleep merely slows down
    // a caller that keeps posting.
    if (!m_ui.Post([this, id = device_id] { OnDeviceUpdated(id); })) m_clock.SleepMs(5);
}

void CLorvexController::WriteStatus(int row, const std::string& text) {
    m_view.SetCellText(row, kColumnStatus, text);
}

// Builds two lists in step: rows[i] and targets[i] are the same device. A ticked row without a
// record goes into neither, so the indexes still match and WriteResults can pair results with rows
// by position.
CLorvexController::TickedRows CLorvexController::Ticked() const {
    TickedRows ticked;
    for (int row = 0; row < m_table.RowCount(); ++row) {
        if (!m_view.IsRowTicked(row)) continue;
        if (const discovery::DeviceInfo* record = m_table.Row(row)) {
            ticked.rows.push_back(row);
            ticked.targets.push_back(operations::TargetOf(*record));
        }
    }
    return ticked;
}

// Looks the device up by ID, since its row may have changed after the work began. A device that is
// no longer listed is passed over silently.
void CLorvexController::WriteStatusOf(const std::string& device_id, const std::string& text) {
    for (int row = 0; row < m_table.RowCount(); ++row)
        if (const auto* record = m_table.Row(row); record != nullptr && record->ID == device_id)
            WriteStatus(row, text);
}

// Results must come in the order of the targets, since they are matched by index. The loop ends
// with the shorter list, and a device that was not reached keeps the Status it had.
void CLorvexController::WriteResults(const std::vector<int>& rows,
                                     const std::vector<operations::DeviceResult>& results) {
    for (size_t i = 0; i < rows.size() && i < results.size(); ++i)
        if (results[i].status != operations::Status::kNotReached)
            WriteStatus(rows[i], Msg(results[i].message_id));
}

// Shows one message for the first send failure and then stops, so ten unreachable devices do not
// bring up ten boxes.
void CLorvexController::ShowSendFailure(const std::vector<operations::DeviceResult>& results) {
    for (const auto& r : results) {
        if (r.status == operations::Status::kSendFailed) {
            m_prompter.ShowMessage(Msg(operations::kMsgSendFailed));
            return;
        }
    }
}

void CLorvexController::ShowRefusal(const std::vector<operations::DeviceResult>& results) {
    for (const auto& r : results) {
        if (r.status == operations::Status::kRefused) {
            // A refusal carries either a message id or, with id 0, its own text in detail.
            m_prompter.ShowMessage(r.message_id != 0 ? Msg(r.message_id) : r.detail);
            return;
        }
    }
}

void CLorvexController::LogResult(const std::string& operation,
                                  const operations::DeviceResult& result, const std::string& note) {
    uint32_t outcome = 13322;
    switch (result.status) {
        case operations::Status::kSucceeded:
            outcome = 13321;
            break;
        case operations::Status::kFailed:
            outcome = 13322;
            break;
        case operations::Status::kNoReply:
            outcome = 13323;
            break;
        case operations::Status::kSendFailed:
            outcome = 13324;
            break;
        case operations::Status::kRefused:
            outcome = 13325;
            break;
        case operations::Status::kNotReached:
            outcome = 13326;
            break;
    }
    std::string line = Msg(13320);
    for (const std::string& arg : {operation, result.address, result.id, Msg(outcome)}) {
        const size_t at = line.find("%s");
        if (at == std::string::npos) break;
        line.replace(at, 2, arg);
    }
    if (!note.empty()) line += " \u2014 " + note;
    m_view.AddLog(line);
}

void CLorvexController::LogSummary(const std::string& operation, int succeeded, int failed,
                                   int not_reached) {
    std::string line = Msg(13327);
    for (const std::string& arg : {operation, std::to_string(succeeded), std::to_string(failed)}) {
        const size_t at = line.find("%s");
        if (at == std::string::npos) break;
        line.replace(at, 2, arg);
    }
    // The part about devices not reached is added only when there are some, so a complete run
    // keeps the short line.
    if (not_reached > 0) line += discovery::FormatMessage(Msg(13328), std::to_string(not_reached));
    m_view.AddLog(line);
}

// Logs a line for each device, then the totals. What neither succeeded nor was left unreached
// counts as failed, including refusals and missing replies: two successes, one refusal, one
// missing reply and one device not reached give 2, 2 and 1.
void CLorvexController::LogResults(const std::string& operation,
                                   const std::vector<operations::DeviceResult>& results) {
    if (results.empty()) return;
    int succeeded = 0;
    int failed = 0;
    int not_reached = 0;
    for (const auto& r : results) {
        LogResult(operation, r);
        if (r.Succeeded())
            ++succeeded;
        else if (r.status == operations::Status::kNotReached)
            ++not_reached;
        else
            ++failed;
    }
    LogSummary(operation, succeeded, failed, not_reached);
}

// Shared frame for the operations on ticked devices. The ticks are read once at the start, so the
// rows cleared, the targets worked on and the rows written afterwards are the same set. The
// operation runs inside this call, which is why callers may hand in lambdas that refer to their
// local variables.
void CLorvexController::RunOnTicked(const std::string& name,
                                    const std::function<std::vector<operations::DeviceResult>(
                                        const std::vector<operations::Target>&)>& operation) {
    const TickedRows ticked = Ticked();
    SetBusy(true);
    // Old texts are cleared first; a device that is not reached then shows an empty Status, not
    // the result of an earlier run.
    for (const int row : ticked.rows) WriteStatus(row, "");
    const auto results = operation(ticked.targets);
    WriteResults(ticked.rows, results);
    LogResults(name, results);
    // The message comes while the window is still busy, so the disabled commands cannot start
    // another run behind it.
    ShowSendFailure(results);
    SetBusy(false);
}

// Common path of the on/off settings: the caption names both the dialog and the log lines. The
// tick check comes first, so nobody fills in a dialog that has no device to go to.
void CLorvexController::RunEnableOperation(operations::EnableSetting setting) {
    if (!HasTickedDevice()) return;
    const auto values = m_prompter.AskEnable(
        EnableDialog::Defaults(operations::EnableOperationOf(setting).caption));
    if (!values) return;
    RunOnTicked(operations::EnableOperationOf(setting).caption,
                [&](const std::vector<operations::Target>& targets) {
                    return operations::SetEnable(Channel(), targets, setting, values->enabled);
                });
}

void CLorvexController::OnSetDhcp() {
    RunEnableOperation(operations::EnableSetting::kDhcp);
}
void CLorvexController::OnSetIpAdaptive() {
    RunEnableOperation(operations::EnableSetting::kIpAdaptive);
}
void CLorvexController::OnSetPtz() {
    RunEnableOperation(operations::EnableSetting::kPtz);
}
void CLorvexController::OnSetHk32Nvr() {
    RunEnableOperation(operations::EnableSetting::kHk32Nvr);
}
void CLorvexController::OnSetNightFace() {
    RunEnableOperation(operations::EnableSetting::kNightFace);
}

// Works without a dialog or the busy state, and reports missing ticks in the log instead of a
// message box.
void CLorvexController::OnSyncTime() {
    const TickedRows ticked = Ticked();
    if (ticked.rows.empty()) {
        m_view.AddLog(Msg(kMsgTimeWarning));
        return;
    }
    // The clock is read once for the whole call, so every device is given the same starting time.
    const auto results = operations::SyncTime(Channel(), ticked.targets, m_clock.WallSeconds());
    WriteResults(ticked.rows, results);
    LogResults(Msg(13333), results);
}

void CLorvexController::OnSetAudio() {
    if (!HasTickedDevice()) return;
    AudioValues start;
    // The input type is not read out: it keeps its default.
    if (const auto* copy = FirstTickedConfig()) start.enabled = copy->AudioIn != 0;
    const auto values = m_prompter.AskAudio(start);
    if (!values) return;
    RunOnTicked(Msg(13330), [&](const std::vector<operations::Target>& targets) {
        return operations::SetAudio(Channel(), targets, values->enabled,
                                    AudioDialog::InputTypeCode(*values));
    });
}

void CLorvexController::OnSetLowLight() {
    if (!HasTickedDevice()) return;
    // Opens with default values; unlike the audio dialog, it takes nothing from a device's
    // configuration.
    const auto values = m_prompter.AskLowLight(LowLightValues{});
    if (!values) return;
    RunOnTicked(Msg(13331), [&](const std::vector<operations::Target>& targets) {
        return operations::SetLowLight(Channel(), targets, values->level);
    });
}

void CLorvexController::OnSetVideoStandard() {
    std::string address;
    std::string id;
    // Used for its check and its message; the two strings are not needed further. It succeeds only
    // if some ticked row has a record, which is the condition Ticked() uses as well, so front()
    // below has an element.
    if (!FirstTickedDevice(address, id)) return;
    const TickedRows ticked = Ticked();
    const auto lamp = operations::ReadVideoStandard(Channel(), ticked.targets.front());
    // Without the current standard there is nothing to preset, so the dialog is not opened and
    // only the first ticked row gets a Status text.
    if (!lamp) {
        WriteStatus(ticked.rows.front(), Msg(operations::kMsgVideoStandardFailed));
        return;
    }
    VideoStandardValues values;
    values.standard = *lamp;
    const auto chosen = m_prompter.AskVideoStandard(values);
    if (!chosen) return;
    // The standard was read from the first ticked device, but the choice goes to all ticked ones.
    RunOnTicked(Msg(13332), [&](const std::vector<operations::Target>& targets) {
        return operations::SetVideoStandard(Channel(), targets, chosen->standard,
                                            chosen->frame_rate);
    });
}

// Single entry for menu commands and control notifications, whose ids share one switch and so must
// not collide. An id without a case goes on to OnListCommand.
void CLorvexController::OnCommand(int command_id) {
    switch (command_id) {
        case cmd::kRefresh:
            OnRefresh();
            break;
        case cmd::kLanguageEnglish:
            SetLanguage(i18n::kLangEnglish);
            break;
        case cmd::kLanguageChinese:
            SetLanguage(i18n::kLangChinese);
            break;
        case cmd::kLanguageTurkish:
            SetLanguage(i18n::kLangTurkish);
            break;
        case cmd::kDeviceListStyle:
            OnListStyle();
            break;
        case cmd::kClearLog:
            OnClearLog();
            break;
        case cmd::kSaveLog:
            OnSaveLog();
            break;
        case cmd::kStopRun:
            OnStopRun();
            break;
        case cmd::kSetDhcp:
            OnSetDhcp();
            break;
        case cmd::kIpAdaptive:
            OnSetIpAdaptive();
            break;
        case cmd::kPtzSetting:
            OnSetPtz();
            break;
        case cmd::kHk32Nvr:
            OnSetHk32Nvr();
            break;
        case cmd::kNightFace:
            OnSetNightFace();
            break;
        case cmd::kSyncTime:
            OnSyncTime();
            break;
        case cmd::kSetAudio:
            OnSetAudio();
            break;
        case cmd::kLowLight:
            OnSetLowLight();
            break;
        case cmd::kVideoStandard:
            OnSetVideoStandard();
            break;
        case cmd::kExit:
            // Exit takes the same path as the destructor, so settings are saved and workers ended
            // either way.
            OnClose();
            break;
        case cmd::kSetIp:
            OnSetIp();
            break;
        case cmd::kRestoreDefault:
            OnRestoreDefault();
            break;
        case cmd::kNvrSetting:
            OnNvrSetting();
            break;
        case cmd::kDeviceSetting:
            OnDeviceSetting();
            break;
        case ctrl::kApplyAddress:
            OnApplyAddress();
            break;
        case ctrl::kApplyPorts:
            OnApplyPorts();
            break;
        case ctrl::kOsdName:
            OnOsdName();
            break;
        case ctrl::kOsdBps:
            OnOsdBps();
            break;
        case ctrl::kOsdTime:
            OnOsdTime();
            break;
        case ctrl::kOsdTopLeft:
        case ctrl::kOsdTopRight:
        case ctrl::kOsdBottomLeft:
        case ctrl::kOsdBottomRight:
            // The four corners share a handler, which learns from the id which one was chosen.
            OnOsdPosition(command_id);
            break;
        case ctrl::kApplyOsdName:
            OnOsdNameApply();
            break;
        case ctrl::kApplyDeviceName:
            OnDeviceNameApply();
            break;
        // Operations that come with their own parts of the program.
        case cmd::kAdditionalFunction:
            OnSetAdditionalFunction();
            break;
        case cmd::kExportList:
            OnExportList();
            break;
        case cmd::kUpdate:
            OnUpdate();
            break;
        default:
            OnListCommand(command_id);
            break;
    }
}

}  // namespace ui
