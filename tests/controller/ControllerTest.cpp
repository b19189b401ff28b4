/*
 * Drives the device-list window's controller from start-up to close against a fake view, a
 * scripted prompter and a fake device channel. Most tests share one fixture: its search posts
 * replies to a virtual UI loop, a command run may use worker jobs, and results come back through
 * the loop to cells, log and message boxes. A test therefore queues the dialog answers first,
 * issues the command, waits for the jobs and then runs the loop; checking earlier would see
 * nothing. Two tests build their own controller to look at closing with threads or a stuck run.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <thread>

#include "common/platform/EventLoop.h"
#include "common/platform/VirtualUiLoop.h"
#include "lorvex/command/IpSetChannel.h"
#include "lorvex/command/NameTables.h"
#include "lorvex/i18n/MessageTable.h"
#include "lorvex/ui/CommandIds.h"
#include "lorvex/ui/LorvexController.h"
#include "lorvex/ui/SelectionReadout.h"
#include "lorvex/upgrade/UpdateThread.h"
#include "tests/controller/FakeMainWindow.h"
#include "tests/support/LogCapture.h"
#include "tests/support/Sandbox.h"
#include "tests/ui/ScriptedPrompter.h"

namespace ui {
namespace {

using testsupport::FakeMainWindow;

// One device of the simulated network. Setting answers_search to false makes it fall silent
// without removing it from the fleet, and its solution decides which commands the controller uses
// for it or whether it refuses an operation.
struct FakeDevice {
    std::string id;
    std::string ip;
    bool answers_search = true;
    std::string solution = "grain";
    std::string version{};  // "Device-VerServer", left out when empty
};

// Builds the reply a device sends to a search. The web port is left blank, so the pages opened in
// the tests below use port 80.
std::string ReplyText(const FakeDevice& d) {
    return "Device-ID:" + d.id + "\r\nDevice-IP:" + d.ip + "\r\nDevice-Solution:" + d.solution +
           "\r\nDevice-WebPort:\r\n" +
           (d.version.empty() ? std::string() : "Device-VerServer:" + d.version + "\r\n");
}

// Holds everything the controller refers to and replaces its surroundings with recorders: sent,
// ip_sets, opened and copied show what went out, while send_ok, send_fails, silent and held_once
// steer how the devices behave. Time comes from a virtual clock, and background threads are off,
// so the command queue moves only once a test starts it.
class ControllerTest : public ::testing::Test {
protected:
    // The device channel as this fixture's members see it.
    class RecordingChannel final : public command::IDeviceChannel {
    public:
        explicit RecordingChannel(ControllerTest& test) : m_test(test) {}
        command::ChannelStatus SendCommand(const std::string& id, const std::string&,
                                           const std::string& command) override {
            std::lock_guard lock(m_mutex);
            m_test.sent.emplace_back(id, command);
            // Can only fall from true to false: it stays true if the controller was busy at each
            // single send, not just at the last one.
            m_test.busy_while_sending = m_test.busy_while_sending && m_test.controller->IsBusy();
            // The counter is tested before it is lowered. With sends_left = 1 the first send finds
            // 1 and passes, the second finds 0 and fails; the default -1 does not meet 0 on its
            // way down. The counter moves only while send_ok is true.
            const bool ok =
                m_test.send_ok && m_test.sends_left-- != 0 && m_test.send_fails.count(id) == 0;
            return ok ? command::ChannelStatus::kOk : command::ChannelStatus::kSendFailed;
        }
        command::ChannelStatus QueryCommand(const std::string& id, const std::string&,
                                            const std::string& command,
                                            std::string& reply) override {
            {
                // Recorded before any waiting, so a query that is held or stays unanswered still
                // shows in sent.
                std::lock_guard lock(m_mutex);
                m_test.sent.emplace_back(id, command);
            }
            bool hold = false;
            {
                std::lock_guard lock(m_mutex);
                // erase returns 1 only the first time, so just the first query to such a device is
                // held and a later one to the same device goes through.
                hold = m_test.held_once.erase(id) != 0;
            }
            // The wait happens outside the lock. Holding the mutex here would stop the queries of
            // the other workers too, and the tests need those to go on.
            if (hold) {
                m_test.holding = true;
                m_test.released.wait();
            }
            // An empty query_reply silences the whole fleet, the silent set only the devices named
            // in it.
            if (m_test.query_reply.empty() || m_test.silent.count(id) != 0)
                return command::ChannelStatus::kNoReply;
            reply = m_test.query_reply;
            return command::ChannelStatus::kOk;
        }
        command::ChannelStatus SendIpSet(const std::string& id, const std::string&,
                                         const std::string& new_address,
                                         const std::array<uint8_t, 4>& mask,
                                         const std::array<uint8_t, 4>& gateway) override {
            std::lock_guard lock(m_mutex);
            m_test.ip_sets.push_back(id + " " + new_address + " " + command::DottedBytes(mask) +
                                     " " + command::DottedBytes(gateway));
            return command::ChannelStatus::kOk;
        }
        void FlushNeighbourCache() override { ++m_test.arp_flushes; }

    private:
        ControllerTest& m_test;
        std::mutex m_mutex;  // a run's queries go out from several workers at once
    };

    // The fleet is deliberately out of address order, so a sorted list proves the sorting. Keep
    // the two orders apart: fleet[1] is D9 and fleet[2] is D20, but the rows are D2, D9, D10, D20.
    ControllerTest()
        : store(Locations(), nullptr),
          loop(clock),
          fleet{{"D10", "192.168.77.10"},
                {"D9", "192.168.77.9"},
                {"D20", "192.168.77.20"},
                {"D2", "192.168.77.2"}} {
        // Every column shown, as after a confirmed style dialog.
        std::string ini = "[Varnisk]\n";
        for (int k = 0; k < kDeviceColumnCount; ++k)
            ini += "DEV_LIST_IDX_VISIBLE_" + std::to_string(k) + "=1\n";
        // Written before any Start, as the controller reads the columns at start-up. Tests that
        // want other columns overwrite or remove the file first.
        sandbox.Write("Varnisk.ini", ini);
    }
    // A worker may still sit in a held query, so it is released before the controller is closed.
    // The language is global to the process and is set back to English, or the texts expected by
    // the next test would not match.
    ~ControllerTest() override {
        Release();
        if (controller) controller->OnClose();
        i18n::LanguageManager().SetLanguageIndex(i18n::kLangEnglish);
    }

    settings::SettingsLocations Locations() const {
        return {sandbox / "Varnisk.ini", sandbox / "Lorvex.ini", sandbox / "registry.ini"};
    }

    // Builds the services from the fixture's current members. config_poller and upgrade_worker are
    // copied here, so they have to be set before this call, whereas searches, replies and failures
    // are read through this and can be changed at any time.
    ControllerServices Services() {
        ControllerServices s{view, prompter, loop, store};
        s.clock = &clock;
        s.interfaces = [this](int*) { return interfaces; };
        s.search = [this] {
            ++searches;
            for (const auto& d : fleet) {
                if (!d.answers_search) continue;
                // The reply is posted instead of being handed over at once, as a real one would
                // arrive after the search returns. The loop must run before the device is listed,
                // and the controller must still exist when it does.
                loop.Post([this, text = ReplyText(d)] {
                    discovery::OnSearchReply(controller->Table(), text, clock.TickMs());
                });
            }
        };
        s.channel = std::make_shared<RecordingChannel>(*this);
        s.open_url = [this](const std::string& url) { opened.push_back(url); };
        s.copy_text = [this](const std::string& text) { copied.push_back(text); };
        s.background_threads = false;
        s.config_poller = config_poller;
        s.upgrade_worker = upgrade_worker;
        return s;
    }

    // Creates the controller, opens the window and lets the first search's replies in. To start
    // again within one test, close and reset the old controller first, as the loops below do.
    void Start() {
        controller = std::make_unique<CLorvexController>(Services());
        controller->OnInitDialog();
        loop.RunUntilIdle();
    }
    // Lets the held queries answer.
    void Release() {
        // A promise can be fulfilled only once and a second set_value throws. The destructor calls
        // this again after a test has done so, hence the flag.
        if (!released_once) release.set_value();
        released_once = true;
    }
    // Reads the device table and not the view, so it also works when the ID column is hidden.
    std::vector<std::string> ListedIds() {
        std::vector<std::string> ids;
        for (int row = 0; row < controller->Table().RowCount(); ++row)
            ids.push_back(controller->Table().Row(row)->ID);
        return ids;
    }

    // Declared before store, whose constructor argument comes from Locations() and so needs the
    // sandbox to exist.
    testsupport::Sandbox sandbox;
    settings::CSettingsStore store;
    platform::VirtualClock clock;
    platform::VirtualUiLoop loop;
    FakeMainWindow view;
    ScriptedPrompter prompter;
    std::vector<platform::InterfaceAddress> interfaces{{"pc0", "192.168.77.5", "255.255.255.0"}};
    std::vector<FakeDevice> fleet;
    int searches = 0;
    std::vector<std::pair<std::string, std::string>> sent;
    bool send_ok = true;
    int sends_left = -1;  // sends that succeed before the rest fail; -1: all
    bool busy_while_sending = true;
    std::string query_reply;
    std::set<std::string> silent;
    // The first query to each of these devices waits for Release().
    std::set<std::string> held_once;
    // Set by a worker and polled by the test's thread, hence atomic.
    std::atomic<bool> holding{false};
    std::promise<void> release;
    // A shared future, because queries from several workers may wait for the one release.
    std::shared_future<void> released = release.get_future().share();
    bool released_once = false;
    std::set<std::string> send_fails;  // devices whose commands cannot be sent
    std::vector<std::string> ip_sets;
    std::atomic<int> arp_flushes{0};
    std::vector<std::string> opened;
    std::vector<std::string> copied;
    bool config_poller = false;
    upgrade::CUpgradeOrchestrator::WorkerFactory upgrade_worker;
    // Declared last so that it is destroyed first, while the view, loop, prompter and store it
    // refers to are still alive.
    std::unique_ptr<CLorvexController> controller;
};

TEST_F(ControllerTest, StartsUpInOrderAndListsTheFleetInAddressOrder) {
    Start();
    EXPECT_EQ(view.title, "Quennix(Easy Version)");
    EXPECT_EQ(view.toolbars, 1);
    EXPECT_EQ(view.ControlText(ctrl::kUser), "admin");
    EXPECT_EQ(view.ControlText(ctrl::kPassword), "vqmtk");
    EXPECT_EQ(view.ControlText(ctrl::kRefreshInterval), "10");
    EXPECT_EQ(view.log_titles, (std::vector<std::string>{"Time", "Log"}));
    EXPECT_TRUE(loop.TimerActive(kTimerDeviceTimeout));
    EXPECT_TRUE(loop.TimerActive(kTimerRefreshTimeout)) << "start-up ends with a refresh";
    EXPECT_EQ(ListedIds(), (std::vector<std::string>{"D2", "D9", "D10", "D20"}));
    EXPECT_EQ(view.Cell(1, kColumnIp), "192.168.77.9");
    EXPECT_EQ(view.device_count, 4);
    EXPECT_TRUE(prompter.Messages().empty());
    EXPECT_TRUE(prompter.AllAnswered());
}

TEST_F(ControllerTest, WithoutAnAddressTheWindowStillOpens) {
    // No interface at all: start-up reports it in one box, leaves the list of local addresses
    // empty and carries on to set the title.
    interfaces.clear();
    Start();
    EXPECT_EQ(prompter.Messages(), (std::vector<std::string>{"InitLocalIP failed!"}));
    EXPECT_TRUE(controller->LocalIps().empty());
    EXPECT_EQ(view.title, "Quennix(Easy Version)");
}

// The window's own channel learns every interface at start-up, so a query to a device on the
// second interface's subnet leaves from that interface, not by the default route.
TEST_F(ControllerTest, TheRealChannelSendsFromTheInterfaceOfEachDevicesSubnet) {
    // Two interfaces with separate /24 networks, so the right source address can be told from the
    // first one in the list.
    interfaces = {{"pc0", "192.168.77.5", "255.255.255.0"},
                  {"pc1", "10.77.0.250", "255.255.255.0"}};
    auto services = Services();
    services.channel = nullptr;  // the real channel; without background threads nothing is sent
    controller = std::make_unique<CLorvexController>(std::move(services));
    controller->OnInitDialog();
    loop.RunUntilIdle();
    // The cast succeeds only if the controller built its own channel after getting a null one.
    const auto* channel = dynamic_cast<command::CDeviceChannel*>(&controller->Channel());
    ASSERT_NE(channel, nullptr);
    EXPECT_EQ(command::Broadcaster::LocalAddressFor(channel->Interfaces(), "10.77.0.10"),
              "10.77.0.250");
    EXPECT_EQ(command::Broadcaster::LocalAddressFor(channel->Interfaces(), "192.168.77.130"),
              "192.168.77.5");
}

TEST_F(ControllerTest, ColumnsAtStartDefaultWithoutStoredKeysAndFollowThemOtherwise) {
    // The columns shown when the settings have no column key. 10 and 24 appear in every expected
    // set below because start-up shows them regardless.
    const std::set<int> basic = {0, 1, 4, 9, 10, 11, 24};
    struct Case {
        const char* name;
        std::optional<std::string> ini;  // nullopt: no settings file at all
        std::set<int> shown;
    };
    // A single column key is enough to make the file count, and columns without a key are then
    // hidden. That is why one stored "VISIBLE_1=0" leaves only the two forced columns and not the
    // default set.
    const std::vector<Case> cases = {
        {"first start, no file", std::nullopt, basic},
        {"a file without column keys", "[Varnisk]\nm_bAutoRefresh=0\n", basic},
        // P2P and Wi-Fi IP are shown at every start, whatever the file says.
        {"keys honoured",
         "[Varnisk]\nDEV_LIST_IDX_VISIBLE_2=1\nDEV_LIST_IDX_VISIBLE_0=0\n",
         {2, 10, 24}},
        {"all keys off", "[Varnisk]\nDEV_LIST_IDX_VISIBLE_1=0\n", {10, 24}},
    };
    for (const auto& c : cases) {
        // Closing writes the settings, so without this removal each case would start from what the
        // case before it saved.
        std::filesystem::remove(sandbox / "Varnisk.ini");
        if (c.ini) sandbox.Write("Varnisk.ini", *c.ini);
        Start();
        std::set<int> shown;
        for (int k = 0; k < kDeviceColumnCount; ++k)
            if (controller->ColumnVisible()[static_cast<size_t>(k)]) shown.insert(k);
        EXPECT_EQ(shown, c.shown) << c.name;
        controller->OnClose();
        controller.reset();
    }
    // The default set is saved at close, so the second start shows the same.
    std::filesystem::remove(sandbox / "Varnisk.ini");
    // Runs once more without a file to look at what the close writes: the seven default columns
    // must be stored as shown, or the next start would find keys and hide them.
    Start();
    controller->OnClose();
    const std::string ini = testsupport::ReadFile(sandbox / "Varnisk.ini");
    for (int k : basic)
        EXPECT_NE(ini.find("DEV_LIST_IDX_VISIBLE_" + std::to_string(k) + "=1"), std::string::npos)
            << k << "\n"
            << ini;
}

// A folder in place of the settings file: the window opens with the defaults, closes, and
// the folder is still there.
TEST_F(ControllerTest, AFolderForTheSettingsFileGivesDefaultsAndStaysAFolder) {
    // Replaces the fixture's settings file with a directory of the same name, which can be neither
    // read nor overwritten as a file.
    std::filesystem::remove(sandbox / "Varnisk.ini");
    std::filesystem::create_directory(sandbox / "Varnisk.ini");
    testsupport::LogCapture log;
    Start();
    std::set<int> shown;
    for (int k = 0; k < kDeviceColumnCount; ++k)
        if (controller->ColumnVisible()[static_cast<size_t>(k)]) shown.insert(k);
    EXPECT_EQ(shown, (std::set<int>{0, 1, 4, 9, 10, 11, 24})) << "the first-start columns";
    controller->OnClose();
    controller->OnDestroy();
    controller.reset();
    EXPECT_TRUE(std::filesystem::is_directory(sandbox / "Varnisk.ini"));
    // The unreadable file is logged once for the whole life of the window, not at each access.
    EXPECT_EQ(log.Count("cannot be read"), 1);
}

// Whatever a closing step throws, destroying the controller does not end the program.
TEST_F(ControllerTest, TheDestructorNeverThrows) {
    auto services = Services();
    // Stands for a failure in the middle of closing.
    services.sdk_cleanup = []() -> int { throw std::runtime_error("cleanup failed"); };
    services.search = [] {};  // nothing posted that would reach for the controller
    controller = std::make_unique<CLorvexController>(std::move(services));
    controller->OnInitDialog();
    testsupport::LogCapture log;
    // Destructors are noexcept by default, so an exception escaping this one would end the whole
    // test program. It has to be caught inside and logged, as the next check confirms.
    EXPECT_NO_THROW(controller.reset());
    EXPECT_EQ(log.Count("cleanup failed"), 1);
}

TEST_F(ControllerTest, AutomaticRefreshSearchesEveryIntervalUntilCleared) {
    Start();
    view.SetChecked(ctrl::kAutoRefresh, true);
    view.SetControlText(ctrl::kRefreshInterval, "7");
    controller->OnAutoRefresh();
    // Reset after the box was ticked, so that only searches made by the timer are counted.
    searches = 0;
    // 21 s at an interval of 7 s gives searches at 7, 14 and 21 s.
    loop.AdvanceBy(21'000);
    EXPECT_EQ(searches, 3);
    view.SetChecked(ctrl::kAutoRefresh, false);
    controller->OnAutoRefresh();
    loop.AdvanceBy(30'000);
    EXPECT_EQ(searches, 3);
    EXPECT_EQ(controller->RefreshInterval(), 7) << "clearing the box keeps the interval";
    const std::string ini = testsupport::ReadFile(sandbox / "Varnisk.ini");
    EXPECT_NE(ini.find("m_bAutoRefresh=0"), std::string::npos) << ini;
    EXPECT_NE(ini.find("m_nRefreshInterval=7"), std::string::npos) << ini;
}

TEST_F(ControllerTest, AutoRefreshBoxRefusesAnIntervalOutOfRange) {
    Start();
    view.SetChecked(ctrl::kAutoRefresh, true);
    view.SetControlText(ctrl::kOsdText, "name");
    // 61 is the first value above the allowed range of 1 to 60.
    view.SetControlText(ctrl::kRefreshInterval, "61");
    controller->OnAutoRefresh();
    EXPECT_EQ(prompter.Messages(),
              (std::vector<std::string>{"Please enter an integer between 1 and 60."}));
    EXPECT_EQ(view.focused, ctrl::kRefreshInterval);
    // The refused tick leaves automatic refresh off and starts no timer, although the box in the
    // view was set.
    EXPECT_FALSE(controller->AutoRefresh());
    EXPECT_FALSE(loop.TimerActive(kTimerAutoRefresh));
    EXPECT_EQ(view.ControlText(ctrl::kOsdText), "") << "the OSD text is emptied first";
    // The message follows the language at the time of the error, and letters are refused in the
    // same way as a number out of range.
    controller->OnCommand(cmd::kLanguageTurkish);
    view.SetControlText(ctrl::kRefreshInterval, "x");
    controller->OnAutoRefresh();
    EXPECT_EQ(prompter.Messages().back(), "Lütfen 1 ile 60 arasında bir tam sayı girin.");
}

TEST_F(ControllerTest, AutoRefreshTimesOutSilentDevices) {
    Start();
    view.SetChecked(ctrl::kAutoRefresh, true);
    view.SetControlText(ctrl::kRefreshInterval, "10");
    controller->OnAutoRefresh();
    // fleet[1] is D9, which is also row 1 of the sorted list.
    fleet[1].answers_search = false;  // D9 falls silent
    view.log.clear();
    // Four intervals of 10 s. The other three answer each search and stay, while D9 is removed and
    // gets exactly one log line, not one per missed search.
    loop.AdvanceBy(40'000);
    EXPECT_EQ(ListedIds(), (std::vector<std::string>{"D2", "D10", "D20"}));
    EXPECT_EQ(view.log, (std::vector<std::string>{"Device (192.168.77.9) time out"}));
}

TEST_F(ControllerTest, FollowUpSearchesCoalesce) {
    Start();
    searches = 0;
    loop.SetTimer(kTimerFollowUpSearch, kFollowUpSearchMs);
    loop.AdvanceBy(500);
    // Setting the same timer again replaces the pending one, so the two triggers end in one
    // search.
    loop.SetTimer(kTimerFollowUpSearch, kFollowUpSearchMs);  // a second trigger re-arms it
    loop.AdvanceBy(3'000);
    EXPECT_EQ(searches, 1);
    EXPECT_FALSE(loop.TimerActive(kTimerFollowUpSearch));

    // Any other search serves a pending follow-up.
    loop.SetTimer(kTimerFollowUpSearch, kFollowUpSearchMs);
    // The refresh itself is the second search. It also cancels the waiting follow-up, or the count
    // would reach 3 after the time below.
    controller->OnRefresh();
    loop.AdvanceBy(3'000);
    EXPECT_EQ(searches, 2);
}

TEST_F(ControllerTest, TenSecondsAfterRefreshSilentDevicesAreRemoved) {
    Start();
    fleet[2].answers_search = false;  // D20
    view.log.clear();
    controller->OnCommand(cmd::kRefresh);
    // Just short of the 10 s limit all four rows remain; 20 ms later the limit is passed and D20
    // goes. The timer stops itself after that one check.
    loop.AdvanceBy(9'990);
    EXPECT_EQ(controller->Table().RowCount(), 4);
    loop.AdvanceBy(20);
    EXPECT_EQ(ListedIds(), (std::vector<std::string>{"D2", "D9", "D10"}));
    EXPECT_EQ(view.log, (std::vector<std::string>{"Device (192.168.77.20) time out"}));
    EXPECT_FALSE(loop.TimerActive(kTimerRefreshTimeout));
}

TEST_F(ControllerTest, StyleDialogSearchesOnceAfterTheIntervalWithRefreshOff) {
    Start();
    searches = 0;
    // Answers are queued before the command that opens the dialog, and here the columns are
    // returned unchanged.
    prompter.AnswerOk(controller->ColumnVisible());
    controller->OnCommand(cmd::kDeviceListStyle);
    EXPECT_EQ(searches, 1) << "one search right after the dialog";
    loop.AdvanceBy(10'000);
    EXPECT_EQ(searches, 2) << "and one after the refresh interval";
    loop.AdvanceBy(60'000);
    EXPECT_EQ(searches, 2) << "timer 100 acted once";
    // Cancel still searches once.
    prompter.AnswerCancel<ColumnFlags>();
    controller->OnCommand(cmd::kDeviceListStyle);
    EXPECT_EQ(searches, 3);
}

// Rows 0, 2 and 3 are D2, D10 and D20. D9 in row 1 is not ticked, so it must get neither a command
// nor a status.
TEST_F(ControllerTest, DhcpReachesEveryTickedDeviceWithStatusAndBusyState) {
    Start();
    view.TickRows({0, 2, 3});
    prompter.AnswerOk(EnableValues{"DHCP", true});
    controller->OnCommand(cmd::kSetDhcp);
    ASSERT_TRUE(prompter.last_enable.has_value());
    EXPECT_EQ(*prompter.last_enable, (EnableValues{"DHCP", false})) << "the box starts cleared";
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"D2", "ethcfg -act set -ethdhcp 1"},
        {"D10", "ethcfg -act set -ethdhcp 1"},
        {"D20", "ethcfg -act set -ethdhcp 1"}};
    EXPECT_EQ(sent, expected);
    for (int row : {0, 2, 3})
        EXPECT_EQ(view.Cell(row, kColumnStatus), "Succeeded to set DHCP") << row;
    EXPECT_EQ(view.Cell(1, kColumnStatus), "");
    // Busy during each send and free again afterwards; the Set IP command being enabled shows that
    // the menus were unlocked too.
    EXPECT_TRUE(busy_while_sending);
    EXPECT_FALSE(controller->IsBusy());
    EXPECT_TRUE(view.enabled_commands.at(cmd::kSetIp));
}

TEST_F(ControllerTest, EnableOperationsTable) {
    struct Case {
        int command;
        const char* caption;
        bool enable;
        const char* sentence;
        const char* success;
        const char* failure;
    };
    // One row for each on/off operation: the dialog's caption, the exact sentence sent and the
    // status for either outcome. Only the last digit of the sentence depends on the box, as with
    // "-ptz 0" for a cleared one.
    const std::array cases = {
        Case{cmd::kSetDhcp, "DHCP", false, "ethcfg -act set -ethdhcp 0", "Succeeded to set DHCP",
             "Failed to set DHCP"},
        Case{cmd::kIpAdaptive, "IP ADAPTIVE", true, "ethcfg -act set -ipadaen 1",
             "Succeeded to set IP Adaptive", "Failed to set IP Adaptive"},
        Case{cmd::kPtzSetting, "PTZ", false, "capability -act set -ptz 0", "Succeeded to set PTZ",
             "Failed to set PTZ"},
        Case{cmd::kHk32Nvr, "HK32Nvr", true, "hk32chncfg -act set -enable 1",
             "Succeeded to set MK NVR 32 Channels", "Failed to set MK NVR 32 Channels"},
        Case{cmd::kNightFace, "NightFace", true, "aeawbblccfg -act set -nightfacemode 1",
             "Succeeded to set night face mode", "Failed to set night face mode"},
    };
    Start();
    view.TickRows({1});
    for (const auto& c : cases) {
        // Each operation runs twice, once with working sends and once with failing ones. The
        // sentence is the same in both, only the status text differs.
        for (const bool ok : {true, false}) {
            sent.clear();
            send_ok = ok;
            prompter.AnswerOk(EnableValues{c.caption, c.enable});
            controller->OnCommand(c.command);
            EXPECT_EQ(prompter.last_enable->caption, c.caption);
            ASSERT_EQ(sent.size(), 1u) << c.caption;
            EXPECT_EQ(sent[0], std::make_pair(std::string("D9"), std::string(c.sentence)));
            EXPECT_EQ(view.Cell(1, kColumnStatus), ok ? c.success : c.failure) << c.caption;
        }
    }
    // Cancel sends nothing; no ticked row asks nothing.
    sent.clear();
    prompter.AnswerCancel<EnableValues>();
    controller->OnCommand(cmd::kPtzSetting);
    EXPECT_TRUE(sent.empty());
    // With nothing ticked the controller answers with a message box and does not open the dialog,
    // so no answer is queued for it.
    view.SetRowTicked(1, false);
    controller->OnCommand(cmd::kPtzSetting);
    EXPECT_EQ(prompter.Messages().back(), "Please select some devices first");
    EXPECT_TRUE(sent.empty());
}

TEST_F(ControllerTest, TheLogHasALinePerDeviceAndASummaryPerRun) {
    Start();
    view.TickRows({0, 1, 2});  // D2, D9, D10
    // The failure sits in the middle on purpose: D10 after it must still be served, and the
    // summary counts 2 and 1.
    send_fails = {"D9"};
    prompter.AnswerOk(EnableValues{"DHCP", true});
    view.log.clear();
    controller->OnCommand(cmd::kSetDhcp);
    EXPECT_EQ(view.log, (std::vector<std::string>{
                            "DHCP on 192.168.77.2 (D2): succeeded",
                            "DHCP on 192.168.77.9 (D9): could not send",
                            "DHCP on 192.168.77.10 (D10): succeeded",
                            "DHCP: 2 succeeded, 1 failed",
                        }));
    // Changes only the language, without the menu command, so list and ticks stay and the same run
    // can be repeated for the Turkish lines.
    i18n::LanguageManager().SetLanguageIndex(i18n::kLangTurkish);
    prompter.AnswerOk(EnableValues{"DHCP", true});
    view.log.clear();
    controller->OnCommand(cmd::kSetDhcp);
    ASSERT_EQ(view.log.size(), 4u);
    EXPECT_EQ(view.log[1], "DHCP, 192.168.77.9 (D9): gönderilemedi");
    EXPECT_EQ(view.log[3], "DHCP: 2 başarılı, 1 başarısız");
}

TEST_F(ControllerTest, VideoStandardReadsTheFirstTickedDevice) {
    Start();
    // Rows 2 and 3 are D10 and D20. Only D10 is queried, to fill the dialog; the accepted values
    // then go to both, as two commands per device.
    view.TickRows({2, 3});
    query_reply = "[Success]lampfrequency=0;";
    // The standard 1 becomes "-lampfrequency 1", and the 25 is used for both the GOP and the frame
    // rate.
    prompter.AnswerOk(VideoStandardValues{1, 25});
    controller->OnCommand(cmd::kVideoStandard);
    ASSERT_TRUE(prompter.last_video_standard.has_value());
    EXPECT_EQ(prompter.last_video_standard->standard, 0) << "lamp frequency 0 opens with NTSC";
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"D10", "vicfg -act list"},
        {"D10", "vicfg -act set -lampfrequency 1"},
        {"D10", "devvecfg -id 0 -act set -gop 25 -fps 25"},
        {"D20", "vicfg -act set -lampfrequency 1"},
        {"D20", "devvecfg -id 0 -act set -gop 25 -fps 25"}};
    EXPECT_EQ(sent, expected);
    EXPECT_EQ(view.Cell(3, kColumnStatus), "Succeeded to set NTSC/PAL");

    // Without a reply there is nothing to open the dialog with, so the operation ends after that
    // single query. No answer is queued here because none is asked for.
    query_reply.clear();  // the first ticked device does not answer
    sent.clear();
    controller->OnCommand(cmd::kVideoStandard);
    EXPECT_EQ(view.Cell(2, kColumnStatus), "Failed to set NTSC/PAL");
    EXPECT_EQ(sent.size(), 1u);
}

// With nothing ticked this command writes a log line where the others show a message box.
TEST_F(ControllerTest, SyncTimeWithoutTickedRowsOnlyLogs) {
    Start();
    controller->OnCommand(cmd::kSyncTime);
    EXPECT_EQ(view.log.back(), "Auto Set Time Warning: Please select some devices first");
    EXPECT_TRUE(prompter.Messages().empty());
    view.TickRows({0});
    controller->OnCommand(cmd::kSyncTime);
    ASSERT_EQ(sent.size(), 1u);
    // The time sent is the clock's wall time in seconds. The two spaces after timecfg belong to
    // the sentence.
    EXPECT_EQ(sent[0].second, "timecfg  -act set -time " + std::to_string(clock.WallSeconds()));
    EXPECT_EQ(view.Cell(0, kColumnStatus), "Time synchronized");
}

// A list-style change or a language switch rebuilds the list: what the user made of it
// (ticks, highlight, Status, column widths) stays, and the devices are not found anew.
TEST_F(ControllerTest, ARebuildKeepsTicksHighlightStatusAndWidths) {
    struct Case {
        const char* what;
        int command;
        bool hide_name;  // the style dialog hides the Name column
    };
    const std::array<Case, 3> cases = {{
        {"list style", cmd::kDeviceListStyle, true},
        {"language", cmd::kLanguageTurkish, false},
        {"language back", cmd::kLanguageEnglish, false},
    }};
    Start();
    const std::vector<std::string> ids = ListedIds();
    ASSERT_EQ(ids.size(), 4u);
    // Counts the "found" lines in either language, as the switch to Turkish changes the wording of
    // later ones.
    const auto found_lines = [&] {
        return std::count_if(view.log.begin(), view.log.end(), [](const std::string& line) {
            return line.find("Found new device") != std::string::npos ||
                   line.find("Yeni cihaz bulundu") != std::string::npos;
        });
    };
    const auto found_at_start = found_lines();
    ASSERT_EQ(found_at_start, 4);
    view.TickRows({0, 2});
    // Row 3 is highlighted but not ticked, so the two states cannot be mistaken for each other
    // after a rebuild.
    view.SetRowSelected(3, true);
    view.SetCellText(2, kColumnStatus, "Succeeded to set DHCP");
    view.SetCellText(3, kColumnStatus, "Failed to send control command");
    view.SetColumnWidth(kColumnIp, 222);
    view.SetColumnWidth(kColumnStatus, 333);
    for (const auto& c : cases) {
        // Compared further down: only the style dialog rebuilds the columns, while a language
        // switch relabels them in place.
        const int rebuilds = view.rebuilds;
        if (c.command == cmd::kDeviceListStyle) {
            ColumnFlags visible = controller->ColumnVisible();
            // In the first case the Name column goes away, so the physical positions of later
            // columns shift while ticks, texts and widths must stay with their logical column.
            visible[kColumnName] = !c.hide_name;
            prompter.AnswerOk(visible);
        }
        controller->OnCommand(c.command);
        loop.RunUntilIdle();
        // Each of these commands starts a new search. Waiting out its time limit proves that all
        // four rows were confirmed by it and not merely left over.
        loop.AdvanceBy(10'000);  // past the refresh time-out: every device answered
        EXPECT_EQ(view.rebuilds, rebuilds + (c.command == cmd::kDeviceListStyle ? 1 : 0));
        EXPECT_EQ(ListedIds(), ids) << c.what;
        ASSERT_EQ(view.rows.size(), 4u) << c.what;
        for (int row = 0; row < 4; ++row) {
            EXPECT_EQ(view.Cell(row, kColumnId), ids[static_cast<size_t>(row)]) << c.what;
            EXPECT_EQ(view.IsRowTicked(row), row == 0 || row == 2) << c.what << " row " << row;
        }
        EXPECT_EQ(view.SelectedRows(), std::vector<int>{3}) << c.what;
        EXPECT_EQ(view.Cell(2, kColumnStatus), "Succeeded to set DHCP") << c.what;
        EXPECT_EQ(view.Cell(3, kColumnStatus), "Failed to send control command") << c.what;
        EXPECT_EQ(view.Cell(0, kColumnStatus), "") << c.what;
        EXPECT_EQ(view.ColumnWidth(kColumnIp), 222) << c.what;
        EXPECT_EQ(view.ColumnWidth(kColumnStatus), 333) << c.what;
        EXPECT_EQ(found_lines(), found_at_start) << c.what << ": no device is new";
        EXPECT_EQ(view.device_count, 4) << c.what;
    }
    EXPECT_EQ(view.ColumnWidth(kColumnName), -1) << "the hidden column is gone";
}

TEST_F(ControllerTest, LanguageSwitchRelabelsAndRefills) {
    Start();
    const int rebuilds = view.rebuilds;
    controller->OnCommand(cmd::kLanguageChinese);
    // The expected titles come from the message table itself, and the check after it makes sure
    // that the Chinese text really differs from the English one.
    EXPECT_EQ(view.column_titles[kColumnStatus],
              i18n::Messages().GetMessage(10024, i18n::kLangChinese));
    EXPECT_NE(view.column_titles[kColumnStatus], "Status");
    EXPECT_EQ(view.log_titles[0], i18n::Messages().GetMessage(2033, i18n::kLangChinese));
    EXPECT_EQ(view.title, "Quennix(Easy Version)") << "the title stays the product's";
    // No rebuild: the existing columns only get new titles.
    EXPECT_EQ(view.rebuilds, rebuilds);
    EXPECT_TRUE(controller->IsCommandChecked(cmd::kLanguageChinese));
    EXPECT_FALSE(controller->IsCommandChecked(cmd::kLanguageEnglish));
    EXPECT_FALSE(controller->IsCommandChecked(cmd::kLanguageTurkish));
    loop.RunUntilIdle();
    EXPECT_EQ(controller->Table().RowCount(), 4) << "the list refills from the search";
    controller->OnCommand(cmd::kLanguageTurkish);
    EXPECT_EQ(view.column_titles[kColumnStatus],
              i18n::Messages().GetMessage(10024, i18n::kLangTurkish));
    EXPECT_TRUE(controller->IsCommandChecked(cmd::kLanguageTurkish));
    controller->OnCommand(cmd::kLanguageEnglish);
    EXPECT_EQ(view.column_titles[kColumnStatus], "Status");
}

// The list's own menu and keys act on the selected rows (rows: D2, D9, D10, D20).
TEST_F(ControllerTest, ListMenuAndKeysActOnTheSelectedRows) {
    Start();
    ASSERT_EQ(ListedIds(), (std::vector<std::string>{"D2", "D9", "D10", "D20"}));
    // Asks for a fresh menu on each call, because the enabled state depends on the selection at
    // that moment. An unknown command is a test failure and not simply "disabled".
    const auto enabled = [&](int command) {
        for (const auto& item : controller->ListMenu())
            if (item.command == command) return item.enabled;
        ADD_FAILURE() << "no menu item " << command;
        return false;
    };
    const auto menu = controller->ListMenu();
    ASSERT_EQ(menu.size(), 8u);
    EXPECT_EQ(menu[0].text, "Tick Selected Rows");
    EXPECT_EQ(menu[6].text, "Refresh This Device");
    EXPECT_EQ(menu[7].text, "Stop the Run");
    EXPECT_FALSE(menu[7].enabled) << "no run goes on";
    EXPECT_FALSE(enabled(cmd::kListTickSelected)) << "nothing selected";
    EXPECT_FALSE(enabled(cmd::kListCopyIp));

    // A right click on an unselected row moves the selection there; one on a row that is already
    // selected leaves the others selected, so the menu can act on several.
    controller->OnListRightClick(2);
    EXPECT_EQ(view.SelectedRows(), std::vector<int>{2}) << "the clicked row is selected";
    view.SetRowSelected(3, true);
    controller->OnListRightClick(3);
    EXPECT_EQ(view.SelectedRows(), (std::vector<int>{2, 3})) << "a selected row keeps the rest";

    controller->OnCommand(cmd::kListTickSelected);
    const auto ticks = [&] {
        std::vector<bool> t;
        for (int row = 0; row < 4; ++row) t.push_back(view.IsRowTicked(row));
        return t;
    };
    EXPECT_EQ(ticks(), (std::vector<bool>{false, false, true, true}));
    // Space acts on the selected rows as a group: if all of them are ticked it clears them,
    // otherwise it ticks them all, so a mixed group ends up ticked.
    EXPECT_TRUE(controller->OnListKey(CLorvexController::ListKey::kSpace));
    EXPECT_EQ(ticks(), (std::vector<bool>{false, false, false, false})) << "all ticked: untick";
    view.SetRowTicked(3, true);
    controller->OnListKey(CLorvexController::ListKey::kSpace);
    EXPECT_EQ(ticks(), (std::vector<bool>{false, false, true, true})) << "mixed: tick";
    controller->OnCommand(cmd::kListUntickSelected);
    EXPECT_EQ(ticks(), (std::vector<bool>{false, false, false, false}));
    // Ctrl+A ticks the rows and sets the "select all" box but does not change the selection: the
    // copies below still contain only D10 and D20.
    controller->OnListKey(CLorvexController::ListKey::kCtrlA);
    EXPECT_EQ(ticks(), (std::vector<bool>{true, true, true, true}));
    EXPECT_TRUE(view.IsChecked(ctrl::kSelectAll));

    controller->OnCommand(cmd::kListCopyIp);
    controller->OnCommand(cmd::kListCopyId);
    EXPECT_FALSE(enabled(cmd::kListCopyP2pId)) << "no P2P ID read yet";
    // Invoking the disabled item copies nothing, not even an empty text; the list below has three
    // entries for four copy commands.
    controller->OnCommand(cmd::kListCopyP2pId);
    controller->Table().DevConfig("D20").P2pId = "QX20P2P";
    EXPECT_TRUE(enabled(cmd::kListCopyP2pId));
    controller->OnCommand(cmd::kListCopyP2pId);
    // One line per selected device, joined without a final newline. D10 has no P2P ID and is left
    // out rather than giving an empty line.
    EXPECT_EQ(copied,
              (std::vector<std::string>{"192.168.77.10\n192.168.77.20", "D10\nD20", "QX20P2P"}));

    // Enter opens the first selected device's page, built from its parsed address only.
    EXPECT_TRUE(controller->OnListKey(CLorvexController::ListKey::kEnter));
    EXPECT_EQ(opened, (std::vector<std::string>{"http://192.168.77.10:80"}));
    // Row 2 is D10, the first selected device. The address now begins with a valid IP but is not
    // one as a whole, so both the menu item and the command itself refuse it.
    controller->Table().Row(2)->Address = "192.168.77.10 --new-window file:///etc/passwd";
    EXPECT_FALSE(enabled(cmd::kListOpenWebPage));
    controller->OnCommand(cmd::kListOpenWebPage);
    EXPECT_EQ(opened.size(), 1u) << "an address with more after it opens nothing";

    // F5 searches; "Refresh This Device" reads only the selected devices again.
    const int before = searches;
    controller->OnListKey(CLorvexController::ListKey::kF5);
    EXPECT_EQ(searches, before + 1);
    // ConfigDone 1 marks a device as read. Refreshing the selected devices sets it back to 0 for
    // D20 but not for D2, and adds one search.
    controller->Table().DevConfig("D2").ConfigDone = 1;
    controller->Table().DevConfig("D20").ConfigDone = 1;
    controller->OnCommand(cmd::kListRefreshDevice);
    EXPECT_EQ(searches, before + 2);
    EXPECT_EQ(controller->Table().DevConfig("D20").ConfigDone, 0);
    EXPECT_EQ(controller->Table().DevConfig("D2").ConfigDone, 1) << "not selected: kept";

    controller->OnCommand(cmd::kLanguageTurkish);
    EXPECT_EQ(controller->ListMenu()[2].text, "IP'yi Kopyala");
}

TEST_F(ControllerTest, DoubleClickOpensTheDevicePage) {
    Start();
    view.highlighted = 0;
    controller->OnDeviceDblClk();
    EXPECT_EQ(opened, (std::vector<std::string>{"http://192.168.77.2:80"}));
    // The port is checked as a whole, so a number followed by other text does not count as 8080.
    controller->Table().Row(0)->WebPort = "8080; rm -rf ~";
    controller->OnDeviceDblClk();
    EXPECT_EQ(opened.size(), 1u) << "a port that is not a number opens nothing";
    // -1 means that no row is highlighted, as after a double click on empty space.
    view.highlighted = -1;
    controller->OnDeviceDblClk();
    EXPECT_EQ(opened.size(), 1u);
}

TEST_F(ControllerTest, CloseSavesSettingsAndIsIdempotent) {
    Start();
    controller->OnClose();
    EXPECT_FALSE(view.visible);
    EXPECT_TRUE(controller->IsClosed());
    const std::string ini = testsupport::ReadFile(sandbox / "Varnisk.ini");
    EXPECT_NE(ini.find("DEV_LIST_IDX_VISIBLE_24=1"), std::string::npos) << ini;
    EXPECT_NE(ini.find("m_nRefreshInterval=10"), std::string::npos) << ini;
    // Both the window's close button and the teardown may call this, so the second call has to
    // find the work already done.
    controller->OnClose();  // a second close does nothing
    // OnDestroy follows OnClose and empties the table; by then Lorvex.ini holds the stored user as
    // well.
    controller->OnDestroy();
    EXPECT_EQ(controller->Table().RowCount(), 0);
    EXPECT_NE(testsupport::ReadFile(sandbox / "Lorvex.ini").find("usr"), std::string::npos);
}

// Runs the UI loop until the worker run in progress has posted everything.
void WaitForWorker(CLorvexController& controller, platform::VirtualUiLoop& loop) {
    // Runs the UI loop about once per millisecond, at most 2000 times. It accepts "not busy" only
    // after more than 20 passes, so that it does not leave before the run has got going. When the
    // limit is reached it simply returns, and the caller's checks fail.
    for (int i = 0; i < 2000; ++i) {
        loop.RunUntilIdle();
        if (!controller.IsBusy() && i > 20) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Delivers what the worker posted between the last pass and the moment the busy state ended.
    loop.RunUntilIdle();
}

// The ticked devices get consecutive addresses from the entered one in list order. Host 217 is
// left out, and the run stops with a message once the next host would be outside 2 to 254.
TEST_F(ControllerTest, SetIpGivesConsecutiveAddressesAndSkips217) {
    struct Case {
        uint32_t entered;
        std::vector<std::string> expected;
        const char* message;
        const char* progress;  // the window's count once the run is over
    };
    // From .215 the three devices get .215, .216 and .218. From .254 only the first gets one,
    // since .255 is not allowed; its request has already gone out and stays counted as done.
    const std::array cases = {
        Case{0xC0A801D7u,  // 192.168.1.215
             {"D9 192.168.1.215 255.255.255.0 192.168.1.1",
              "D10 192.168.1.216 255.255.255.0 192.168.1.1",
              "D20 192.168.1.218 255.255.255.0 192.168.1.1"},
             nullptr,
             "IP setting: 3 of 3 done, 0 failed"},
        Case{0xC0A801FEu,
             {"D9 192.168.1.254 255.255.255.0 192.168.1.1"},
             "Invalid IP",  // .254 then stop: the others are not reached
             "IP setting: 1 of 3 done, 0 failed"},
        Case{0xC0A80101u, {}, "Invalid IP", "IP setting: 0 of 3 done, 0 failed"},  // host 1 < 2
    };
    Start();
    view.TickRows({1, 2, 3});
    for (const auto& c : cases) {
        ip_sets.clear();
        const size_t messages = prompter.Messages().size();
        prompter.AnswerOk(IpSettingValues{c.entered, 0xFFFFFF00u, (c.entered & 0xFFFFFF00u) | 1u});
        prompter.AnswerYesNo(true);  // the plan confirmed
        view.run_progress.clear();
        controller->OnCommand(cmd::kSetIp);
        // The requests go out from a job. Waiting for it and then running the loop lets its posted
        // results reach the view before they are checked.
        ASSERT_TRUE(controller->Jobs().WaitIdle(5000));
        loop.RunUntilIdle();
        EXPECT_EQ(view.run_progress, c.progress);
        EXPECT_EQ(view.title, kWindowTitle) << "the title's count goes once the run is over";
        controller->OnClose();
        EXPECT_EQ(ip_sets, c.expected);
        if (c.message != nullptr) {
            ASSERT_EQ(prompter.Messages().size(), messages + 1);
            EXPECT_EQ(prompter.Messages().back(), c.message);
        }
        controller.reset();
        // A fresh window for the next case, with the ticks set again, because nothing of the list
        // survives the closed controller.
        Start();
        view.TickRows({1, 2, 3});
    }
    EXPECT_EQ(prompter.last_ip_address, 0xC0A84D09u)
        << "pre-filled with the first ticked row's address";
    // Four addresses were set in the three cases, so the neighbour cache is flushed per run and
    // not per device.
    EXPECT_EQ(arp_flushes.load(), 3);
}

TEST_F(ControllerTest, SetIpConfirmationShowsThePlanAndWarnsOfDevicesLeavingTheirNetwork) {
    struct Case {
        uint32_t entered;
        bool confirmed;
        std::string plan;  // the question's lines up to the final ask
        size_t ip_sets;
    };
    const std::string head = "These devices get these addresses:\n";
    const std::string ask = "\nSet these addresses?";
    // 0x1E is host 30, in the network the devices are on, so there is no warning. 0xFD is host 253
    // in another one: two devices would leave theirs, D20 finds no host after .254 and is listed
    // as "not changed", and the warning counts 2, not 3.
    const std::array cases = {
        Case{0xC0A84D1Eu, true,  // 192.168.77.30: the same network
             head +
                 "D9 (192.168.77.9) \u2192 192.168.77.30\n"
                 "D10 (192.168.77.10) \u2192 192.168.77.31\n"
                 "D20 (192.168.77.20) \u2192 192.168.77.32\n" +
                 ask,
             3},
        Case{0xC0A801FDu, false,  // 192.168.1.253: another network, the run stops after .254
             head +
                 "D9 (192.168.77.9) \u2192 192.168.1.253 (leaves its network)\n"
                 "D10 (192.168.77.10) \u2192 192.168.1.254 (leaves its network)\n"
                 "D20 (192.168.77.20) \u2192 not changed\n"
                 "\nWarning: 2 device(s) will leave the network they are on now and may no "
                 "longer be reachable from this PC.\n" +
                 ask,
             0},
    };
    for (const auto& c : cases) {
        Start();
        view.TickRows({1, 2, 3});
        ip_sets.clear();
        prompter.AnswerOk(IpSettingValues{c.entered, 0xFFFFFF00u, (c.entered & 0xFFFFFF00u) | 1u});
        // Declining in the second case must leave ip_sets empty even though the dialog itself was
        // accepted.
        prompter.AnswerYesNo(c.confirmed);
        controller->OnCommand(cmd::kSetIp);
        ASSERT_TRUE(controller->Jobs().WaitIdle(5000));
        loop.RunUntilIdle();
        ASSERT_FALSE(prompter.Questions().empty());
        EXPECT_EQ(prompter.Questions().back(), c.plan);
        EXPECT_EQ(ip_sets.size(), c.ip_sets) << "declined: nothing is sent";
        controller->OnClose();
        controller.reset();
    }
}

// Shared by the two tests below that type a bad address into the panel.
constexpr const char* kBadAddress =
    "The IP address must be four numbers from 0 to 255 separated by dots.";

TEST_F(ControllerTest, ApplyAddressChecksTheFieldsAndUpdatesTheIpCell) {
    struct Case {
        const char* ip;
        const char* mask;
        const char* gateway;
        const char* message;  // nullptr: sent
    };
    const std::array cases = {
        Case{"192.168.77.50", "255.255.255.0", "192.168.77.1", nullptr},
        Case{"192.168.77.50 ", "255.255.255.0", "192.168.77.1", kBadAddress},
        Case{"192.168.77.256", "255.255.255.0", "192.168.77.1", kBadAddress},
        Case{"192.168.77.50", "255.255.255", "192.168.77.1",
             "The subnet mask must be four numbers from 0 to 255 separated by dots."},
        Case{"192.168.77.50", "255.255.255.0", "192.168.78.1", "Invalid Gateway"},
    };
    Start();
    // Nothing is ticked here: the address panel acts on the highlighted row, D9.
    view.highlighted = 1;
    query_reply = "[Success]";
    for (const auto& c : cases) {
        sent.clear();
        const size_t messages = prompter.Messages().size();
        view.SetControlText(ctrl::kPanelIp, c.ip);
        view.SetControlText(ctrl::kPanelMask, c.mask);
        view.SetControlText(ctrl::kPanelGateway, c.gateway);
        controller->OnCommand(ctrl::kApplyAddress);
        if (c.message == nullptr) {
            ASSERT_EQ(sent.size(), 1u) << c.ip;
            EXPECT_EQ(sent[0].second, std::string("ethcfg -act set -ethip ") + c.ip + " -ethmask " +
                                          c.mask + " -ethgw " + c.gateway + " ");
            // The cell shows the new address at once, without waiting for the next search.
            EXPECT_EQ(view.Cell(1, kColumnIp), c.ip);
        } else {
            EXPECT_TRUE(sent.empty()) << c.ip;
            ASSERT_EQ(prompter.Messages().size(), messages + 1) << c.ip;
            EXPECT_EQ(prompter.Messages().back(), c.message);
        }
    }
}

TEST_F(ControllerTest, RestoreRemovesTheRestoredRowsAndKeepsTheSilentOne) {
    Start();
    // D2, D9 and D10 are restored, and D9 does not answer. A restored device will come back with
    // other settings, so its row goes, while the failed one stays to show its status.
    view.TickRows({0, 1, 2});
    query_reply = "ok";
    silent = {"D9"};
    prompter.AnswerYesNo(true);
    controller->OnCommand(cmd::kRestoreDefault);
    EXPECT_EQ(prompter.Questions().back(), "Are you sure to restore the devices to default?");
    WaitForWorker(*controller, loop);
    EXPECT_EQ(ListedIds(), (std::vector<std::string>{"D9", "D20"}));
    // D9 has moved up to row 0, because D2 above it was removed.
    EXPECT_EQ(view.Cell(0, kColumnStatus), "Failed to restored default");
    EXPECT_EQ(view.run_progress, "Restore defaults: 3 of 3 done, 1 failed");
    EXPECT_EQ(view.title, kWindowTitle);
    EXPECT_TRUE(loop.TimerActive(kTimerAutoRefresh)) << "one search follows after the interval";
    EXPECT_FALSE(controller->IsBusy());
}

TEST_F(ControllerTest, WithTheIdAndIpColumnsHiddenOperationsStillReachTheirDevices) {
    std::string ini = "[Varnisk]\n";
    for (int k = 0; k < kDeviceColumnCount; ++k)
        ini += "DEV_LIST_IDX_VISIBLE_" + std::to_string(k) + "=" +
               (k == kColumnId || k == kColumnIp ? "0" : "1") + "\n";
    sandbox.Write("Varnisk.ini", ini);
    Start();
    // Checks the premise: with an empty cell, the device can be found only through the record
    // behind the row.
    ASSERT_EQ(view.Cell(1, kColumnId), "") << "the ID column is hidden";
    view.TickRows({1, 2});
    query_reply = "lampfrequency=1;";
    prompter.AnswerOk(VideoStandardValues{});
    // The query must name D9, the first ticked device, although the view has no text to read the
    // ID from.
    controller->OnCommand(cmd::kVideoStandard);
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent[0], std::make_pair(std::string("D9"), std::string("vicfg -act list")));

    prompter.AnswerYesNo(true);
    // D10 stays silent and keeps its row, so only D9 disappears. If rows were matched by the empty
    // ID cells, the wrong one could go.
    silent = {"D10"};
    controller->OnCommand(cmd::kRestoreDefault);
    WaitForWorker(*controller, loop);
    EXPECT_EQ(ListedIds(), (std::vector<std::string>{"D2", "D10", "D20"}))
        << "the restored row goes, found by its record";
}

TEST_F(ControllerTest, DeviceSettingQueuesEachDevicesCommandsWithTheirDelays) {
    Start();
    // Changed after the start, so that one run covers both command families: D9 is still grain and
    // gets devvecfg sentences throughout, D10 gets enccfg for its streams.
    controller->Table().Row(2)->Solution = "hisi";  // D10: not a SoC family
    view.TickRows({1, 2});
    ChannelSettingValues values = ChannelSettingValues::Defaults(clock.WallSeconds());
    values.apply_channels = true;
    values.apply_time = true;
    // The name holds channel and resolution; in the sentence for D10 it appears in lower case, as
    // "1/720p".
    values.stream1.name = "1/720P";
    values.stream2.name = "1/VGA";
    prompter.AnswerOk(values);
    controller->OnCommand(cmd::kDeviceSetting);
    // Computed from the dialog's local time and not from the clock, as the user could have changed
    // it there.
    const std::string time =
        "timecfg  -act set -time " + std::to_string(EpochFromLocalDateTime(values.time));
    std::vector<std::tuple<std::string, std::string, uint32_t>> queued;
    for (const auto& q : controller->QueuedCommands())
        queued.emplace_back(q.device_id, q.command, q.delay_ms);
    // Four commands per device: the channel layout, the two streams, the time. The layout has the
    // long delay of 10 s, the others 2 s each, and the devices follow one another in list order.
    const std::vector<std::tuple<std::string, std::string, uint32_t>> expected = {
        {"D9",
         "devvecfg -act set  -id 0 -enable 1 -codec 2 -vencsize 3  -id 1 -enable 1 -codec 2 "
         "-vencsize 7 ",
         10'000},
        {"D9", "devvecfg -id 0 -act set  -bps 8192 -gop 25 -fps 25 -fixbps 1 -fixfps 1 ", 2'000},
        {"D9", "devvecfg -id 1 -act set  -bps 512 -gop 15 -fps 15 -fixbps 1 -fixfps 1 ", 2'000},
        {"D9", time, 2'000},
        {"D10", "devvecfg -act set  -chns 2,3,0,0,;2,7,0,0,;", 10'000},
        {"D10", "enccfg -act set -bps 8192 -gop 25 -fps 25 -brmode 0 -preferfps 0 -chn 1/720p",
         2'000},
        {"D10", "enccfg -act set -bps 512 -gop 15 -fps 15 -brmode 0 -preferfps 0 -chn 1/vga",
         2'000},
        {"D10", time, 2'000},
    };
    EXPECT_EQ(queued, expected);
    // Background threads are off and the queue was not started, so the counts stay at 0 of 4.
    EXPECT_EQ(view.Cell(1, kColumnStatus), "Queued 0/4") << "nothing has left yet";
    EXPECT_EQ(view.Cell(2, kColumnStatus), "Queued 0/4");
}

TEST_F(ControllerTest, DeviceSettingStatusFollowsTheCommandsAsTheyLeave) {
    Start();
    view.TickRows({0, 1, 2});  // D2, D9, D10
    ChannelSettingValues values = ChannelSettingValues::Defaults(clock.WallSeconds());
    values.apply_channels = true;
    values.apply_time = true;
    prompter.AnswerOk(values);
    controller->OnCommand(cmd::kDeviceSetting);
    // Three devices with four commands each.
    ASSERT_EQ(controller->QueuedCommands().size(), 12u);
    // Set only after the commands were queued, so the failure is met while sending. D9's first
    // command is tried, its other three are dropped, and D10 is still served.
    send_fails = {"D9"};
    view.status_history.clear();
    controller->StartCommandQueue();
    // The queue runs on a real thread and posts its results to the virtual loop, so the loop has
    // to be run again and again while waiting, up to about 5 s.
    for (int i = 0; i < 5000 && !controller->QueuedCommands().empty(); ++i) {
        loop.RunUntilIdle();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // An empty queue does not yet mean that the last command's result was posted, so the loop runs
    // for another 100 ms or so.
    for (int i = 0; i < 100; ++i) {
        loop.RunUntilIdle();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(view.Cell(0, kColumnStatus), "Succeeded to set the device");
    EXPECT_EQ(view.Cell(1, kColumnStatus), "Failed to send control command");
    EXPECT_EQ(view.Cell(2, kColumnStatus), "Succeeded to set the device");
    size_t to_d9 = 0;
    for (const auto& [id, command] : sent) to_d9 += id == "D9" ? 1u : 0u;
    EXPECT_EQ(to_d9, 1u) << "a device whose send failed gets none of the rest";
    // The number in front is the row. D10 shows no "Queued 4/4", as the last command leads
    // straight to the final status.
    const std::vector<std::string> d10 = {"2: Queued 1/4", "2: Queued 2/4", "2: Queued 3/4",
                                          "2: Succeeded to set the device"};
    std::vector<std::string> d10_seen;
    for (const auto& h : view.status_history)
        if (h.starts_with("2: ")) d10_seen.push_back(h);
    EXPECT_EQ(d10_seen, d10) << "the count moves as commands leave, success after the last";
    EXPECT_EQ(view.title, kWindowTitle) << "the count goes once the run is over";
    EXPECT_EQ(view.run_progress, "Device setting: 3 of 3 done, 1 failed")
        << "the window keeps the last run's count";
    std::vector<std::string> log;
    for (const auto& line : view.log)
        if (line.starts_with("Device setting")) log.push_back(line);
    EXPECT_EQ(log, (std::vector<std::string>{
                       "Device setting on 192.168.77.2 (D2): succeeded",
                       "Device setting on 192.168.77.9 (D9): could not send",
                       "Device setting on 192.168.77.10 (D10): succeeded",
                       "Device setting: 2 succeeded, 1 failed",
                   }))
        << "each device logged when its outcome is known, the summary once all are";
}

TEST_F(ControllerTest, NvrSettingStopsAtTheFirstFailedSend) {
    Start();
    view.TickRows({0, 1, 2});
    NvrSettingValues values;
    values.enabled = true;
    values.server = 0x0A000005u;
    values.port = 9000;
    values.heartbeat_s = 30;
    prompter.AnswerOk(values);
    // The first send passes and the second fails. Unlike the on/off operations, this run then
    // stops: D10 gets nothing and D9 keeps an empty status, with the failure shown in a box.
    sends_left = 1;
    controller->OnCommand(cmd::kNvrSetting);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].second,
              "nvrcfg -act set -enable 1 -serveraddr 10.0.0.5 -serverport 9000 -hbeatperiod 30");
    EXPECT_EQ(view.Cell(0, kColumnStatus), "Succeeded to set centralized monitoring system");
    EXPECT_EQ(view.Cell(1, kColumnStatus), "");
    EXPECT_EQ(prompter.Messages().back(), "Failed to set centralized monitoring system");
}

TEST_F(ControllerTest, OsdOperationsSendThePanelTexts) {
    Start();
    view.TickRows({0});
    view.SetControlText(ctrl::kOsdText, "ABCDEFGHIJKLM");  // 13 characters
    controller->OnCommand(ctrl::kOsdName);
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(prompter.Messages().back(), "osd chars lengthed than 12");
    // The limit counts characters and not bytes: this text has 12 characters but takes 17 bytes in
    // UTF-8.
    view.SetControlText(ctrl::kOsdText, "Kapı 北门 1234");  // 12 characters
    view.SetChecked(ctrl::kOsdName, true);
    controller->OnCommand(ctrl::kOsdName);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].second, "osdcfg -act set -nameen 1 -name \"Kapı 北门 1234\"");
    sent.clear();
    view.SetChecked(ctrl::kOsdName, false);
    view.SetControlText(ctrl::kOsdText, "Gate");
    // Choosing a corner also ticks the name box and sends "-nameen 1", since a position makes
    // sense only for a name that is shown.
    controller->OnCommand(ctrl::kOsdBottomRight);
    EXPECT_TRUE(view.IsChecked(ctrl::kOsdName));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].second, "osdcfg -act set -nameen 1 -nameleft 1820 -nametop 1030 -name Gate");
    sent.clear();
    // The value would be sent between double quotes, and a quote inside would end it early.
    view.SetControlText(ctrl::kDeviceName, "Door \"1\"");
    view.SetControlText(ctrl::kDeviceType, "IPC");
    controller->OnCommand(ctrl::kApplyDeviceName);
    EXPECT_TRUE(sent.empty()) << "a quote inside a quoted value is refused";
    EXPECT_NE(prompter.Messages().back().find("double quote"), std::string::npos);
}

// What the panel passes to devices is checked first: a refused value sends nothing, names
// its field and puts the focus there; an accepted one reaches the ticked device as typed.
TEST_F(ControllerTest, TypedInputIsRefusedBeforeAnythingIsSent) {
    // A row either has a sentence, and must then reach the device, or a message and the control
    // that gets the focus. The texts in typed are put into the controls in order before the
    // command is issued.
    struct Case {
        const char* what;
        int command;
        std::vector<std::pair<int, const char*>> typed;
        const char* sentence;  // nullptr: refused
        const char* message;
        int focus;
    };
    const char* kBadRtsp = "The RTSP port must be a number from 1 to 65535.";
    const char* kBadWeb = "The web port must be a number from 1 to 65535.";
    const char* kOptionLike =
        "The OSD name must not contain a word starting with \"-\" nor begin "
        "with a double quote: the device would read it as another option.";
    // The first row shows that a leading space in a port is tolerated and not passed on: " 8080"
    // is sent as 8080. The refused ports cover 0, one above 65535, a trailing letter, a minus sign
    // and an option after the number. For the OSD name a lone dash is allowed, and so is "-x" when
    // the whole value is quoted.
    const std::vector<Case> cases = {
        {"ports",
         ctrl::kApplyPorts,
         {{ctrl::kRtspPort, "8554"}, {ctrl::kWebPort, " 8080"}},
         "portcfg -act set -rtsp 8554 -web 8080 ",
         nullptr,
         0},
        {"RTSP 0",
         ctrl::kApplyPorts,
         {{ctrl::kRtspPort, "0"}, {ctrl::kWebPort, "80"}},
         nullptr,
         kBadRtsp,
         ctrl::kRtspPort},
        {"RTSP 65536",
         ctrl::kApplyPorts,
         {{ctrl::kRtspPort, "65536"}, {ctrl::kWebPort, "80"}},
         nullptr,
         kBadRtsp,
         ctrl::kRtspPort},
        {"web letters",
         ctrl::kApplyPorts,
         {{ctrl::kRtspPort, "554"}, {ctrl::kWebPort, "80a"}},
         nullptr,
         kBadWeb,
         ctrl::kWebPort},
        {"web negative",
         ctrl::kApplyPorts,
         {{ctrl::kRtspPort, "554"}, {ctrl::kWebPort, "-80"}},
         nullptr,
         kBadWeb,
         ctrl::kWebPort},
        {"web option",
         ctrl::kApplyPorts,
         {{ctrl::kRtspPort, "554"}, {ctrl::kWebPort, "80 -rtsp 1"}},
         nullptr,
         kBadWeb,
         ctrl::kWebPort},
        {"OSD option",
         ctrl::kApplyOsdName,
         {{ctrl::kOsdText, "Lobby -nameen 0"}},
         nullptr,
         kOptionLike,
         ctrl::kOsdText},
        {"OSD leading quote",
         ctrl::kApplyOsdName,
         {{ctrl::kOsdText, "\"Lobby"}},
         nullptr,
         kOptionLike,
         ctrl::kOsdText},
        {"OSD corner option",
         ctrl::kOsdTopLeft,
         {{ctrl::kOsdText, "-nametop 0"}},
         nullptr,
         kOptionLike,
         ctrl::kOsdText},
        {"OSD dash between words",
         ctrl::kApplyOsdName,
         {{ctrl::kOsdText, "Gate - 2"}},
         "osdcfg -act set -name Gate - 2",
         nullptr,
         0},
        {"OSD quoted keeps one value",
         ctrl::kOsdName,
         {{ctrl::kOsdText, "Lobby -x"}},
         "osdcfg -act set -nameen 0 -name \"Lobby -x\"",
         nullptr,
         0},
        {"panel address letters",
         ctrl::kApplyAddress,
         {{ctrl::kPanelIp, "192.168.7a.50"},
          {ctrl::kPanelMask, "255.255.255.0"},
          {ctrl::kPanelGateway, "192.168.77.1"}},
         nullptr,
         kBadAddress,
         ctrl::kPanelIp},
        {"panel gateway 300",
         ctrl::kApplyAddress,
         {{ctrl::kPanelIp, "192.168.77.50"},
          {ctrl::kPanelMask, "255.255.255.0"},
          {ctrl::kPanelGateway, "192.168.77.300"}},
         nullptr,
         "The gateway must be four numbers from 0 to 255 separated by dots.",
         ctrl::kPanelGateway},
    };
    Start();
    // Row 1 is both ticked and highlighted, because ports and OSD texts go to ticked devices and
    // the address panel to the highlighted one.
    view.TickRows({1});
    view.highlighted = 1;
    query_reply = "[Success]";
    for (const auto& c : cases) {
        sent.clear();
        view.focused = 0;
        const size_t messages = prompter.Messages().size();
        // A corner command ticks this box, so it is cleared before each case; otherwise the
        // sentence of the quoted case would say "-nameen 1".
        view.SetChecked(ctrl::kOsdName, false);
        for (const auto& [control, text] : c.typed) view.SetControlText(control, text);
        controller->OnCommand(c.command);
        if (c.sentence != nullptr) {
            ASSERT_EQ(sent.size(), 1u) << c.what;
            EXPECT_EQ(sent[0].second, c.sentence) << c.what;
            continue;
        }
        EXPECT_TRUE(sent.empty()) << c.what;
        ASSERT_EQ(prompter.Messages().size(), messages + 1) << c.what;
        EXPECT_EQ(prompter.Messages().back(), c.message) << c.what;
        // The focus was set to 0 before the command, so a match proves that this refusal moved it.
        EXPECT_EQ(view.focused, c.focus) << c.what;
    }
}

TEST(ControllerThreads, CloseStopsTheBackgroundThreads) {
    testsupport::Sandbox sandbox;
    settings::CSettingsStore store(
        {sandbox / "Varnisk.ini", sandbox / "Lorvex.ini", sandbox / "registry.ini"}, nullptr);
    // A real event loop with background threads left at their default: this test is about real
    // threads, so the fixture's virtual loop would not do.
    platform::EventLoop loop;
    FakeMainWindow view;
    ScriptedPrompter prompter;
    std::atomic<int> sends{0};
    ControllerServices services{view, prompter, loop, store};
    services.interfaces = [](int*) { return std::vector<platform::InterfaceAddress>{}; };
    services.search = [] {};
    services.send_command = [&](const std::string&, const std::string&, const std::string&) {
        // The comma expression counts the send and then returns true for success.
        return ++sends, true;
    };
    services.query_command = [](const std::string&, const std::string&, const std::string&,
                                std::string&) { return false; };
    CLorvexController controller(services);
    controller.OnInitDialog();
    // The delay applies after the command: it is sent at once, and the queue then waits 10 s
    // before the next one.
    controller.EnqueueCommand("X", "vicfg -act list", 10'000);
    loop.Run(200);
    EXPECT_EQ(sends.load(), 1) << "the queue worker sent the command";
    controller.OnClose();  // cuts the 10 s delay short and joins every thread
    // Queued after the close with no delay, so it would show up within the next 100 ms if a worker
    // were still running or the queue still took commands.
    controller.EnqueueCommand("X", "vicfg -act list", 0);
    loop.Run(100);
    EXPECT_EQ(sends.load(), 1) << "nothing is sent after the window closed";
}

}  // namespace
}  // namespace ui

namespace ui {
namespace {

// Answers nothing until released: a restore query stuck in a wait the stop flag cannot cut.
class StuckChannel final : public command::IDeviceChannel {
public:
    command::ChannelStatus SendCommand(const std::string&, const std::string&,
                                       const std::string&) override {
        return command::ChannelStatus::kOk;
    }
    command::ChannelStatus QueryCommand(const std::string&, const std::string&, const std::string&,
                                        std::string& reply) override {
        // Set before the wait, so the test can tell that the run is inside the query and not
        // merely about to start it.
        entered = true;
        released.wait();
        reply = "ok";
        // By the time this returns the window is closed: the success arrives too late on purpose.
        return command::ChannelStatus::kOk;
    }
    command::ChannelStatus SendIpSet(const std::string&, const std::string&, const std::string&,
                                     const std::array<uint8_t, 4>&,
                                     const std::array<uint8_t, 4>&) override {
        return command::ChannelStatus::kOk;
    }
    void FlushNeighbourCache() override {}

    std::atomic<bool> entered{false};
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
};

TEST(ControllerThreads, CloseWaitsABoundedTimeForARunAndNeverSeesItsLateResults) {
    testsupport::Sandbox sandbox;
    settings::CSettingsStore store(
        {sandbox / "Varnisk.ini", sandbox / "Lorvex.ini", sandbox / "registry.ini"}, nullptr);
    platform::VirtualClock clock;
    platform::VirtualUiLoop loop(clock);
    FakeMainWindow view;
    ScriptedPrompter prompter;
    // Shared with the controller's side, because the run goes on using the channel after the close
    // while the test still needs it for the release.
    auto channel = std::make_shared<StuckChannel>();
    ControllerServices services{view, prompter, loop, store};
    services.clock = &clock;
    services.interfaces = [](int*) {
        return std::vector<platform::InterfaceAddress>{{"pc0", "192.168.77.5", "255.255.255.0"}};
    };
    services.search = [] {};
    services.channel = channel;
    services.background_threads = false;
    auto controller = std::make_unique<CLorvexController>(services);
    controller->OnInitDialog();
    loop.RunUntilIdle();
    // The search does nothing here, so the one device is put into the table through the same
    // function that takes real search replies.
    discovery::OnSearchReply(controller->Table(),
                             "Device-ID:D1\r\nDevice-IP:192.168.77.9\r\nDevice-Solution:nxp\r\n",
                             clock.TickMs());
    view.TickRows({0});
    prompter.AnswerYesNo(true);
    controller->OnCommand(cmd::kRestoreDefault);
    // Real waiting, up to about 5 s, until the worker has entered the query. Closing earlier would
    // not test a stuck run.
    for (int i = 0; i < 5000 && !channel->entered; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(channel->entered.load());

    // Measured with the real steady clock; the virtual one does not move by itself and would show
    // no waiting at all.
    const auto before = std::chrono::steady_clock::now();
    controller->OnClose();
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(3))
        << "the close waits a bounded time, it does not join the run";
    // The run is still there after the close: it was left behind and neither ended nor joined.
    EXPECT_EQ(controller->Jobs().Running(), 1u);

    // Lets the abandoned query answer "ok". A successful restore would normally remove the row, so
    // the unchanged status and row count show that the late result was ignored.
    channel->release.set_value();
    EXPECT_TRUE(controller->Jobs().WaitIdle(5000));
    loop.RunUntilIdle();
    EXPECT_EQ(view.Cell(0, kColumnStatus), "") << "a result after the close is dropped";
    EXPECT_EQ(controller->Table().RowCount(), 1);
}

// The poller reads the listed devices off the UI thread and the display step fills their
// columns; a silent device shows the defaults; a P2P device gets its button and page.
TEST_F(ControllerTest, ThePollerFillsTheColumnsAndTheP2pButtonOpensThePage) {
    // Sends the page file to a cache folder inside the sandbox instead of the user's own. It is
    // unset at the end, so later tests do not see it.
    setenv("XDG_CACHE_HOME", (sandbox / "cache").c_str(), 1);
    config_poller = true;
    query_reply =
        "[Success]cpu=;maxheight=1080;sensor=SC2235;ethdhcp=1;lampfrequency=0;danale_id=DN-42;"
        "status=1;";
    silent = {"D9"};
    Start();
    // One round of reading: the timer's second passes, the job asks the devices, and the loop
    // carries the answers to the view. An ASSERT inside a lambda leaves only the lambda, and the
    // test itself goes on.
    auto read_out = [&] {
        loop.AdvanceBy(1'000);
        ASSERT_TRUE(controller->Jobs().WaitIdle(5000));
        loop.RunUntilIdle();
    };
    read_out();
    ASSERT_EQ(ListedIds(), (std::vector<std::string>{"D2", "D9", "D10", "D20"}));
    for (int row = 0; row < 4; ++row) {
        // D9 is silent, so its row must show the defaults and not stay blank or keep something
        // from a neighbour.
        const bool answered = controller->Table().Row(row)->ID != "D9";
        SCOPED_TRACE(controller->Table().Row(row)->ID);
        EXPECT_EQ(view.Cell(row, 25), answered ? "Yes" : "No");
        EXPECT_EQ(view.Cell(row, 29), answered ? "NTSC" : "PAL");
        EXPECT_EQ(view.Cell(row, 18), answered ? "SC2235" : "");
        EXPECT_EQ(view.Cell(row, 24), answered ? "             Online (ID = DN-42)" : "");
        EXPECT_EQ(view.Cell(row, 12), "No");
        // The silent device counts as read too; otherwise each pass would ask it again and wait
        // for its time-out.
        EXPECT_EQ(controller->Table().DevConfig(controller->Table().Row(row)->ID).ConfigDone, 1);
    }
    ASSERT_EQ(view.row_buttons.size(), 3u);
    for (const auto& button : view.row_buttons) {
        EXPECT_NE(button.device_id, "D9");
        EXPECT_EQ(button.logical, kColumnP2p);
        EXPECT_EQ(button.caption, "Device QR");
    }

    // Read once: the next passes ask nothing, until a manual refresh marks all as not read.
    const size_t asked = sent.size();
    read_out();
    EXPECT_EQ(sent.size(), asked);
    controller->OnRefresh();
    read_out();
    EXPECT_GT(sent.size(), asked);

    // The click is identified by the control id of the button, which the controller maps back to
    // its device.
    controller->OnRowButtonClick(view.row_buttons[0].control_id);
    ASSERT_EQ(prompter.p2p_pages.size(), 1u);
    EXPECT_EQ(std::filesystem::path(prompter.p2p_pages[0]).parent_path(),
              sandbox / "cache" / "lorvex");
    EXPECT_NE(testsupport::ReadFile(prompter.p2p_pages[0]).find("P2P ID:DN-42"), std::string::npos);
    controller->OnRowButtonClick(9999);  // no such button
    EXPECT_EQ(prompter.p2p_pages.size(), 1u);
    unsetenv("XDG_CACHE_HOME");
}

// A language switch while the read-out waits for one device starts a new read-out at once;
// what the old one brings back later, read with the other language's names, is dropped.
TEST_F(ControllerTest, ALanguageSwitchStartsTheReadOutAgainAndDropsTheOldRunsResults) {
    config_poller = true;
    query_reply = "[Success]lcd_type=1;danale_id=DN-42;status=1;";
    // Only the first query to D9 waits. The new read-out after the switch asks it again and gets
    // an answer, while the old one still hangs.
    held_once = {"D9"};
    Start();
    // Alternates between running the loop and sleeping until the condition holds, for about 5 s at
    // most, and returns its final value. WaitIdle cannot be used here, because the held job does
    // not finish.
    const auto run_until = [&](const std::function<bool()>& done) {
        for (int i = 0; i < 5000 && !done(); ++i) {
            loop.RunUntilIdle();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    };
    loop.AdvanceBy(1'000);
    // Three devices are read and shown, and the worker for D9 is known to be waiting. Only then
    // does the switch hit a read-out in progress.
    ASSERT_TRUE(run_until([&] { return view.row_buttons.size() == 3u && holding; }));
    // The LCD name is read in the window's language (its column is hidden).
    const auto lcd_name = [&](const std::string& id) {
        return controller->Table().DevConfig(id).LcdTypeName;
    };
    const std::string english = command::LcdTypeName(1, command::NameLanguage::kEnglish);
    const std::string chinese = command::LcdTypeName(1, command::NameLanguage::kChinese);
    // If both names were equal, the checks below could not tell the old results from the new ones.
    ASSERT_NE(english, chinese);
    EXPECT_EQ(lcd_name("D2"), english);

    controller->OnCommand(cmd::kLanguageChinese);
    EXPECT_TRUE(run_until([&] { return view.row_buttons.size() == 4u; }))
        << view.row_buttons.size() << " buttons while the old read-out still waits";
    for (const auto& button : view.row_buttons)
        EXPECT_EQ(button.caption, i18n::Messages().GetMessage(2067, i18n::kLangChinese));
    // The old query now answers, and its run would store an English name for D9. The last line
    // shows that the Chinese one stays.
    Release();
    ASSERT_TRUE(controller->Jobs().WaitIdle(5000));
    loop.RunUntilIdle();
    for (const char* id : {"D2", "D9", "D10", "D20"}) EXPECT_EQ(lcd_name(id), chinese) << id;
}

// A click reads the device into the panel off the UI thread; the answer fills the panel only
// while that row is still the highlighted one; a click on empty space disables the panel.
TEST_F(ControllerTest, ASelectionFillsThePanelOnlyForTheRowStillSelected) {
    query_reply =
        "[Success]ethip=192.168.77.2;ethmask=255.255.255.0;ethgw=192.168.77.1;timeen=1;bpsen=1;"
        "nameen=0;name=Gate;devtype=IPC-B;devname=North;";
    Start();
    ASSERT_EQ(ListedIds().at(0), "D2");
    view.highlighted = 0;
    controller->OnDeviceClick(0);
    // The controls are enabled by the click itself, before the answer is in. For a grain device
    // the bit-rate box stays disabled.
    for (const int id : kSelectionControls) {
        EXPECT_EQ(view.enabled_controls[id], id != kSelectionOsdBps)
            << id << " (grain: no bit rate)";
    }
    // First the job has to finish, then the loop delivers its answer; before that the panel's
    // texts are not filled.
    ASSERT_TRUE(controller->Jobs().WaitIdle(5000));
    loop.RunUntilIdle();
    EXPECT_EQ(view.texts[1128], "192.168.77.2");
    EXPECT_EQ(view.texts[1130], "192.168.77.1");
    EXPECT_EQ(view.texts[1149], "Gate");
    EXPECT_EQ(view.texts[1142], "IPC-B");
    EXPECT_EQ(view.texts[1144], "North");
    EXPECT_TRUE(view.checks[1140]);
    EXPECT_FALSE(view.checks[1138]);

    // The answer for D9 comes back after the user moved on to D10: the panel keeps D10's.
    view.texts.clear();
    view.highlighted = 1;
    controller->OnDeviceClick(1);
    // The job is done, but its answer still waits in the loop. Moving the highlight now and only
    // then running the loop gives the late answer for a row that is no longer selected.
    ASSERT_TRUE(controller->Jobs().WaitIdle(5000));
    view.highlighted = 2;
    loop.RunUntilIdle();
    // count is used because operator[] would create the missing entry and could not tell "not
    // written" from "written empty".
    EXPECT_EQ(view.texts.count(1128), 0u);

    view.highlighted = -1;
    controller->OnDeviceClick(-1);
    for (const int id : kSelectionControls) EXPECT_FALSE(view.enabled_controls[id]) << id;
}

// The dialog opens with the first ticked device read again; the apply goes to every ticked
// device; the outcome box comes when the apply is done and says how many failed.
TEST_F(ControllerTest, AdditionalFunctionShowsTheOutcomeOnlyWhenTheApplyIsDone) {
    // The operation is refused for grain devices, as the next test shows, so the whole fleet gets
    // another solution before the start.
    for (auto& d : fleet) d.solution = "hisi";
    query_reply = "[Success]sensor=2;IRCUT=1;";
    // D9 is ticked but silent. It still gets its command, and its missing answer makes it the one
    // failure in the "1/2" below.
    silent = {"D9"};
    Start();
    ASSERT_EQ(ListedIds(), (std::vector<std::string>{"D2", "D9", "D10", "D20"}));
    view.TickRows({0, 1});
    DevAffiFunValues accepted;
    accepted.sensor = "IMX122";
    accepted.max_height = "1080";
    prompter.AnswerOk(accepted);
    // Cleared so that only commands of this operation are looked at.
    sent.clear();
    controller->OnCommand(cmd::kAdditionalFunction);
    // The command has returned, but the dialog is opened by the result of the read-out job, which
    // only the loop can deliver.
    EXPECT_FALSE(prompter.last_dev_affi_fun.has_value()) << "the dialog waits for the read-out";
    ASSERT_TRUE(controller->Jobs().WaitIdle(5000));
    loop.RunUntilIdle();
    ASSERT_TRUE(prompter.last_dev_affi_fun.has_value());
    EXPECT_EQ(prompter.last_dev_affi_fun->sensor, "IMX122") << "sensor 2 read before opening";
    EXPECT_EQ(prompter.last_dev_affi_fun->ir_cut, 1);
    // The apply runs as a job of its own; the box it ends with counts the failed devices, so
    // it can only come from the finished apply.
    ASSERT_TRUE(controller->Jobs().WaitIdle(20000));
    loop.RunUntilIdle();
    EXPECT_FALSE(controller->IsBusy());
    EXPECT_EQ(prompter.Messages(),
              (std::vector<std::string>{"Failed to set additional function (1/2)"}));
    EXPECT_EQ(view.Cell(1, kColumnStatus), "Failed to set additional function");
    EXPECT_EQ(view.Cell(0, kColumnStatus), "");
    std::set<std::string> booted;
    // Compares the start of the sentence only, as more options follow. The accepted sensor and
    // height have to reach both ticked devices, including the silent one.
    for (const auto& [id, command] : sent)
        if (command.rfind("bootargs -act set  -sensor IMX122 -maxheight 1080", 0) == 0)
            booted.insert(id);
    EXPECT_EQ(booted, (std::set<std::string>{"D2", "D9"}));
}

TEST_F(ControllerTest, AdditionalFunctionRefusesASocFamilyFirstDeviceAndAnEmptySelection) {
    Start();  // the fixture's devices are grain
    controller->OnCommand(cmd::kAdditionalFunction);
    // The first command had nothing ticked; the second has D10, which is grain. Both end in a
    // message, with no job started and no dialog opened.
    view.TickRows({2});
    controller->OnCommand(cmd::kAdditionalFunction);
    EXPECT_EQ(prompter.Messages(), (std::vector<std::string>{"Please select some devices first",
                                                             "Not Supported in easy version"}));
    EXPECT_EQ(controller->Jobs().Running(), 0u);
    EXPECT_FALSE(prompter.last_dev_affi_fun.has_value());
}

// The export writes what the list shows: its shown columns in list order, titled in the
// current language, each row's cells; Cancel writes nothing.
TEST_F(ControllerTest, ExportListWritesTheShownColumnsOfTheShownRows) {
    std::string ini = "[Varnisk]\n";
    for (int k = 0; k < kDeviceColumnCount; ++k)
        ini += "DEV_LIST_IDX_VISIBLE_" + std::to_string(k) + "=" +
               (k == 0 || k == 1 || k == 11 || k == 24 ? "1" : "0") + "\n";
    sandbox.Write("Varnisk.ini", ini);
    Start();
    ASSERT_EQ(controller->Table().RowCount(), 4);
    // Holds a comma and double quotes, so the cell must be written in quotes with each inner quote
    // doubled.
    view.SetCellText(1, kColumnStatus, "Succeeded to set PTZ, \"now\"");
    const auto path = sandbox / "out" / "list.csv";
    std::filesystem::create_directories(path.parent_path());
    prompter.AnswerOk(path.string());
    controller->OnCommand(cmd::kExportList);
    // P2P (24) is forced shown; WiFi IP (10) always is; Solution stays hidden.
    EXPECT_EQ(testsupport::ReadFile(path),
              "\xEF\xBB\xBFIP,ID,P2P,WiFi IP,Status\r\n"
              "192.168.77.2,D2,,,\r\n"
              "192.168.77.9,D9,,,\"Succeeded to set PTZ, \"\"now\"\"\"\r\n"
              "192.168.77.10,D10,,,\r\n"
              "192.168.77.20,D20,,,\r\n");

    // The earlier export is removed first, so a file found after the cancelled dialog could only
    // be a new one.
    std::filesystem::remove(path);
    prompter.AnswerCancel<std::string>();
    controller->OnCommand(cmd::kExportList);
    EXPECT_FALSE(std::filesystem::exists(path));

    i18n::LanguageManager().SetLanguageIndex(i18n::kLangTurkish);
    prompter.AnswerOk(path.string());
    controller->OnCommand(cmd::kExportList);
    // Skips the 3 bytes of the UTF-8 byte order mark and takes the 25 bytes of the title line, CR
    // and LF included. Only the status title changes between the two languages.
    EXPECT_EQ(testsupport::ReadFile(path).substr(3, 25), "IP,ID,P2P,WiFi IP,Durum\r\n");
}

TEST_F(ControllerTest, SaveLogWritesEveryLineAsUtf8AndReportsAFailedWrite) {
    Start();
    // Replaces the log with one plain line and one containing Turkish and Chinese letters, to show
    // that both are written as UTF-8.
    view.log = {"DHCP on 192.168.77.2 (D2): succeeded", "Kapı 北门: başarılı"};
    const auto path = sandbox / "log.txt";
    prompter.AnswerOk(path.string());
    controller->OnCommand(cmd::kSaveLog);
    EXPECT_EQ(testsupport::ReadFile(path),
              "12:00:00\tDHCP on 192.168.77.2 (D2): succeeded\n12:00:00\tKapı 北门: başarılı\n");

    const size_t messages = prompter.Messages().size();
    // The folder does not exist, so the file cannot be created, and the box has to name the path
    // that failed.
    prompter.AnswerOk((sandbox / "no-such-folder" / "log.txt").string());
    controller->OnCommand(cmd::kSaveLog);
    ASSERT_EQ(prompter.Messages().size(), messages + 1) << "a failed write is shown";
    EXPECT_NE(prompter.Messages().back().find("no-such-folder"), std::string::npos);
}

TEST_F(ControllerTest, DialogsStartFromTheFirstTickedDevicesReadOutAndElseFromDefaults) {
    Start();
    // A reference into the table: filling it stands for a finished read-out of D9, without any
    // query.
    discovery::DeviceInfo& copy = controller->Table().DevConfig("D9");
    copy.ConfigDone = 1;
    copy.AudioIn = 1;
    copy.MainVencSize = 5;  // 1080P; the sub stream was not read
    // -1 marks a value that was not read; the dialog must then take its default and not show a
    // wrong size.
    copy.SubVencSize = -1;
    const ChannelSettingValues defaults = ChannelSettingValues::Defaults(clock.WallSeconds());
    struct Case {
        std::vector<int> ticked;
        bool audio;
        std::string main;
        int main_code;
    };
    // Only the first ticked device counts. With D9 and D10 ticked the dialogs show D9's values;
    // with D10 alone they show defaults, as nothing was read from it.
    const std::array cases = {
        Case{{1, 2}, true, "1080P", 5},  // D9 first
        Case{{2}, false, "720P", 3},     // D10: nothing read
    };
    for (const auto& c : cases) {
        for (int row = 0; row < 4; ++row) view.SetRowTicked(row, false);
        for (const int row : c.ticked) view.SetRowTicked(row, true);
        // Both dialogs are cancelled: the test looks only at what they open with, and sent has to
        // stay empty.
        prompter.AnswerCancel<AudioValues>();
        controller->OnCommand(cmd::kSetAudio);
        ASSERT_TRUE(prompter.last_audio);
        EXPECT_EQ(prompter.last_audio->enabled, c.audio);
        EXPECT_EQ(prompter.last_audio->input_type, "MIC");
        prompter.AnswerCancel<ChannelSettingValues>();
        controller->OnCommand(cmd::kDeviceSetting);
        ASSERT_TRUE(prompter.last_channel_setting);
        EXPECT_EQ(prompter.last_channel_setting->stream1.resolution, c.main);
        EXPECT_EQ(prompter.last_channel_setting->stream1.code, c.main_code);
        // The read-out gives only the resolution of the stream, so its bit rate still comes from
        // the defaults.
        EXPECT_EQ(prompter.last_channel_setting->stream1.bit_rate, defaults.stream1.bit_rate);
        EXPECT_EQ(prompter.last_channel_setting->stream2, defaults.stream2) << "not read: default";
    }
    EXPECT_TRUE(sent.empty());
}

TEST_F(ControllerTest, AQueuedRunShowsItsCountAndStopsLeavingDevicesNotReachedUntouched) {
    Start();
    view.TickRows({0, 1, 2});  // D2, D9, D10
    ChannelSettingValues values = ChannelSettingValues::Defaults(clock.WallSeconds());
    values.apply_time = true;  // one command per device
    prompter.AnswerOk(values);
    view.log.clear();
    controller->OnCommand(cmd::kDeviceSetting);
    // The count is already visible at 0 of 3, in the title and in the progress text, before any
    // command has left.
    EXPECT_EQ(view.title,
              std::string(kWindowTitle) + " \u2014 Device setting: 0 of 3 done, 0 failed");
    EXPECT_EQ(view.run_progress, "Device setting: 0 of 3 done, 0 failed");
    const auto stop = [&] {
        for (const auto& item : controller->ListMenu())
            if (item.command == cmd::kStopRun) return item.enabled;
        return false;
    };
    EXPECT_TRUE(stop()) << "the list's menu offers to stop while the run goes on";
    // Escape stops the run: the waiting commands are thrown away at once, and the key reports
    // itself as handled.
    ASSERT_TRUE(controller->OnListKey(CLorvexController::ListKey::kEscape));
    EXPECT_TRUE(controller->QueuedCommands().empty());
    // The queue is started only now, to prove that nothing is left in it for the devices.
    controller->StartCommandQueue();
    for (int i = 0; i < 50; ++i) {
        loop.RunUntilIdle();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(sent.empty()) << "devices not reached get nothing";
    for (int row = 0; row < 3; ++row) EXPECT_EQ(view.Cell(row, kColumnStatus), "");
    EXPECT_EQ(view.log.back(), "Device setting: 0 succeeded, 0 failed, 3 not reached");
    EXPECT_NE(std::find(view.log.begin(), view.log.end(),
                        "Device setting on 192.168.77.2 (D2): not reached"),
              view.log.end());
    // Three device lines and the summary; a device that was not reached counts neither as
    // succeeded nor as failed.
    EXPECT_EQ(view.log.size(), 4u);
    EXPECT_EQ(view.title, kWindowTitle);
    EXPECT_FALSE(stop());
    // With no run in progress the key is not handled, so the window may use it for something else.
    EXPECT_FALSE(controller->OnListKey(CLorvexController::ListKey::kEscape));
}

// An upgrade worker that does nothing by itself: the test speaks for it.
class ScriptedUpgradeWorker final : public upgrade::CWorkerThread {
public:
    // Stops the thread while this class's part of the object still exists, as Run is virtual and
    // belongs to it.
    ~ScriptedUpgradeWorker() override { Stop(); }

protected:
    void Run() override {}
};

TEST_F(ControllerTest, AfterTheRebootTheStatusNamesTheVersionTheDeviceRunsOrWhyNot) {
    // The device's story after the transfer: how long it is silent, what version it then reports,
    // and the status and log line that must follow.
    struct Case {
        const char* name;
        std::string solution;       // grain: the worker watches the reboot and reports 15011
        uint32_t silent_ms;         // after the transfer, before it answers again
        std::string version_after;  // "": never answers again
        std::string status;
        std::string log;  // the device's line, after "Update on 192.168.77.9 (D9): "
    };
    const std::string done = "Succeeded to update \u2014 now runs V5.1.0.1";
    // An old version can mean a failed update or a device that has not rebooted yet. The two nxp
    // cases with V5.1.0 differ only in whether it was missed by a search in between.
    const std::array cases = {
        Case{"new version", "nxp", 9'000, "V5.1.0.1", done, "succeeded \u2014 now runs V5.1.0.1"},
        Case{"old version after a reboot", "nxp", 9'000, "V5.1.0",
             "Came back with the old version V5.1.0",
             "failed \u2014 Came back with the old version V5.1.0"},
        Case{"never went away", "nxp", 0, "V5.1.0", "Came back with the old version V5.1.0",
             "failed \u2014 Came back with the old version V5.1.0"},
        Case{"never back", "nxp", 0, "", "Not found again after the reboot",
             "no reply \u2014 Not found again after the reboot"},
        Case{"grain, new version", "grain", 0, "V5.1.0.1", done,
             "succeeded \u2014 now runs V5.1.0.1"},
        Case{"grain, old version", "grain", 0, "V5.1.0", "Came back with the old version V5.1.0",
             "failed \u2014 Came back with the old version V5.1.0"},
    };
    sandbox.Write("fw.tgz", "package");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (auto& d : fleet) {
            d.solution = c.solution;
            d.version = "V5.1.0";
            d.answers_search = true;
        }
        // Keeps each worker's callback by address, so the test can report progress and status in
        // the worker's place.
        std::map<std::string, upgrade::UpgradeNotify> workers;
        upgrade_worker = [&](upgrade::UpgradeNotify notify, upgrade::UpgradeTask task) {
            workers[task.ip] = std::move(notify);
            return std::make_unique<ScriptedUpgradeWorker>();
        };
        Start();
        const std::string ip = "192.168.77.9";
        const int row = 1;
        ASSERT_EQ(controller->Table().Row(row)->IP, ip);
        view.TickRows({row});
        prompter.AnswerOk<std::string>((sandbox / "fw.tgz").string());
        prompter.AnswerYesNo(true);
        controller->OnCommand(cmd::kUpdate);
        ASSERT_EQ(workers.count(ip), 1u);
        FakeDevice& device = fleet[1];
        ASSERT_EQ(device.id, "D9");
        // Silent from now on if the case has a silent time or the device is not to return;
        // otherwise it keeps answering as if it had never gone.
        device.answers_search = c.silent_ms > 0 || c.version_after.empty() ? false : true;
        if (c.solution == "grain") {
            // Its reboot watch saw it go and come back.
            workers[ip]({upgrade::UpgradeEvent::Kind::kProgress, ip, 100, 0, 0, {}});
            workers[ip](
                {upgrade::UpgradeEvent::Kind::kStatus, ip, upgrade::UPDATE_SUCCEEDED, 0, 0, {}});
        } else {
            workers[ip](
                {upgrade::UpgradeEvent::Kind::kStatus, ip, upgrade::UPDATE_TRANSFERRED, 0, 0, {}});
        }
        loop.RunUntilIdle();
        // The final status from the callback ends the worker; what follows is only the watch for
        // the version.
        EXPECT_EQ(controller->UpgradeWorkers(), 0u);
        if (c.silent_ms > 0) {
            // While the device is silent the watch goes on and the cell keeps the transfer
            // message, so no verdict is given too early.
            loop.AdvanceBy(c.silent_ms);
            EXPECT_TRUE(loop.TimerActive(kTimerVersionWatch)) << "still waiting for it";
            EXPECT_EQ(view.Cell(row, kColumnStatus),
                      c.solution == "grain"
                          ? "Succeeded to update"
                          : "Succeeded to transfer upgrade file. Device rebooting");
            if (!c.version_after.empty()) device.answers_search = true;
        }
        device.version = c.version_after;
        const size_t searched = static_cast<size_t>(searches);
        // A device that was missed or whose reboot the worker saw is judged at the next searches,
        // so two steps are enough. One that never disappeared or never returned is judged only
        // when the time limit is over, hence the limit plus one step.
        loop.AdvanceBy(c.status.starts_with("Not found") || c.name == std::string("never went away")
                           ? kVersionWatchLimitMs + kVersionWatchStepMs
                           : 2 * kVersionWatchStepMs);
        EXPECT_GT(static_cast<size_t>(searches), searched) << "the watch searches";
        EXPECT_EQ(view.Cell(row, kColumnStatus), c.status);
        EXPECT_NE(
            std::find(view.log.begin(), view.log.end(), "Update on " + ip + " (D9): " + c.log),
            view.log.end());
        EXPECT_FALSE(loop.TimerActive(kTimerVersionWatch)) << "the watch is over";
        EXPECT_EQ(view.run_progress, c.log.starts_with("succeeded")
                                         ? "Update: 1 of 1 done, 0 failed"
                                         : "Update: 1 of 1 done, 1 failed");
        // The mark is cleared for failed updates as well, so that the device is not left as if its
        // upgrade were still going on.
        EXPECT_EQ(controller->Table().Row(row)->Upgrading, 0);
        controller->OnClose();
        controller.reset();
        // The view belongs to the fixture and would carry rows and log into the next case. It is
        // replaced only after the controller, which refers to it, is gone.
        view = FakeMainWindow();
    }
}

}  // namespace
}  // namespace ui
