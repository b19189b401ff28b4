// The window's Update command against camsim's upload service on the loopback: the real
// workers, an SDK stand-in that refuses chosen addresses.

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <thread>

#include "common/platform/VirtualUiLoop.h"
#include "lorvex/i18n/MessageTable.h"
#include "lorvex/ui/CommandIds.h"
#include "lorvex/ui/LorvexController.h"
#include "lorvex/upgrade/UpdateThread.h"
#include "tests/controller/FakeMainWindow.h"
#include "tests/support/Sandbox.h"
#include "tests/ui/ScriptedPrompter.h"
#include "tools/camsim/UpgradeServer.h"

namespace ui {
namespace {

// Drives the Update command end to end on loopback addresses: StartDevices puts camsim's upgrade
// server on a reactor thread, builds the controller and feeds it search replies, then each test
// ticks rows, scripts the prompter's answers and issues the command. The upgrade workers are real
// CUpdateThread objects, and only the SDK under them is replaced. The test thread drives the
// controller, view and prompter by pumping the virtual loop. The simulated devices belong to the
// reactor thread until StopDevices has joined it.
constexpr int kUpgradePort = 18009;

// One instance is shared by all workers of a test. Login is the single call that can fail, decided
// by address; tests fill the refused set before the command starts any worker.
class RefusingSdk final : public upgrade::IUpgradeSdk {
public:
    bool Login(const std::string& address, const upgrade::LoginParams&, uint32_t* handle) override {
        std::lock_guard lock(mutex);
        if (refused.count(address) != 0) return false;
        // The worker's stop reads the handle from another thread.
        std::atomic_ref<uint32_t>(*handle).store(++next);
        return true;
    }
    int ChannelCount(uint32_t) override { return 1; }
    int UpgradePort(uint32_t) override { return kUpgradePort; }
    bool StartUpgrade(uint32_t) override { return true; }
    void Logout(uint32_t) override {}
    void Cancel(uint32_t) override {}

    std::mutex mutex;
    std::set<std::string> refused;
    // Incremented before use, so the first handle given out is 1, not 0.
    uint32_t next = 0;
};

// Loopback addresses of this process: tests run side by side in one namespace.
std::string Addr(int host) {
    // Computed once per process, so every call to Addr yields the same prefix and the fleet, the
    // search replies and the assertions agree on addresses.
    static const std::string base = [] {
        const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
        const auto mix =
            static_cast<uint64_t>(::getpid()) * 2654435761u ^ static_cast<uint64_t>(now);
        // Keeps the second octet in 20..219 and the third in 1..250. A mix of 1234567 gives 20 +
        // 167 = 187 and, from 6172 % 250 = 172, 173.
        return "127." + std::to_string(20 + mix % 200) + "." + std::to_string(1 + mix / 200 % 250) +
               ".";
    }();
    return base + std::to_string(host);
}

class ControllerUpgradeTest : public ::testing::Test {
protected:
    // Locations() already reads the sandbox here, which works because that member is declared, and
    // so constructed, before the store.
    ControllerUpgradeTest() : store(Locations(), nullptr), loop(clock) {
        timings.connect_delay_ms = 0;
        timings.connect_timeout_ms = 1000;
        timings.reconnect_pause_ms = 20;
        timings.select_wait_ms = 100;
        timings.retry_pause_ms = 10;
        std::string ini = "[Varnisk]\n";
        // Turns every device column on, the status column included; the fake window drops text
        // written to hidden columns.
        for (int k = 0; k < kDeviceColumnCount; ++k)
            ini += "DEV_LIST_IDX_VISIBLE_" + std::to_string(k) + "=1\n";
        sandbox.Write("Varnisk.ini", ini);
    }
    // The controller closes first, so its workers end while the server still runs. It is null when
    // a test never got as far as creating it.
    ~ControllerUpgradeTest() override {
        if (controller) controller->OnClose();
        StopDevices();
    }
    void StopDevices() {
        // Makes a second call harmless: a test may stop the devices itself, and the destructor
        // then finds nothing to join.
        if (!thread.joinable()) return;
        reactor.RequestStop();
        // Joined before the server is closed, so closing does not run alongside the reactor's
        // loop.
        thread.join();
        server->Close();
    }
    settings::SettingsLocations Locations() const {
        return {sandbox / "Varnisk.ini", sandbox / "Lorvex.ini", sandbox / "registry.ini"};
    }

    // Device k (from 0) of the fleet answers at Addr(k + 2).
    void StartDevices(int count, camsim::ResumeAnswer answer = camsim::ResumeAnswer::kHeld) {
        nlohmann::json devices = nlohmann::json::array();
        for (int k = 0; k < count; ++k)
            devices.push_back(
                {{"id", "U" + std::to_string(k)}, {"ip", "192.168.77.1" + std::to_string(k)}});
        camsim::Fleet fleet = camsim::BuildFleet({{"devices", devices}});
        for (size_t k = 0; k < fleet.devices.size(); ++k) {
            // Replaces the address given in the JSON with a loopback one the server can really
            // use. Device 1 gets Addr(3), the one the first test refuses.
            fleet.devices[k].state.ip = Addr(static_cast<int>(k) + 2);
            fleet.devices[k].state.rtsp.upgrade_port = kUpgradePort;
            fleet.devices[k].upgrade.answer = answer;
        }
        const std::vector<camsim::Link> links{{1, "lo", 0x7F000001, 0xFF000000}};
        sim.emplace(std::move(fleet.devices), links, camsim::SimulatorOptions{},
                    platform::SystemClock());
        server.emplace(reactor, *sim);
        // Started before the reactor's thread exists, so setup needs no locking against it.
        server->Start();
        thread = std::thread([this] { reactor.Run(); });

        ControllerServices s{view, prompter, loop, store};
        s.clock = &clock;
        s.interfaces = [](int*) {
            return std::vector<platform::InterfaceAddress>{{"lo", Addr(1), "255.255.255.0"}};
        };
        // Replies are posted instead of applied at once; they enter the table when the loop is run
        // after OnInitDialog.
        s.search = [this, count] {
            for (int k = 0; k < count; ++k) {
                const std::string text = "Device-ID:U" + std::to_string(k) +
                                         "\r\nDevice-IP:" + Addr(k + 2) +
                                         "\r\nDevice-Solution:nxp\r\nDevice-RtspPort:554\r\n";
                loop.Post([this, text] {
                    discovery::OnSearchReply(controller->Table(), text, clock.TickMs());
                });
            }
        };
        s.send_command = [](const std::string&, const std::string&, const std::string&) {
            return true;
        };
        s.background_threads = false;
        // Reads the timings when a worker is created, not when the controller is, so a test may
        // change them up to the moment it issues the command.
        s.upgrade_worker = [this](upgrade::UpgradeNotify notify, upgrade::UpgradeTask task) {
            return std::make_unique<upgrade::CUpdateThread>(std::move(notify), sdk, std::move(task),
                                                            timings);
        };
        controller = std::make_unique<CLorvexController>(s);
        controller->OnInitDialog();
        loop.RunUntilIdle();
        // ASSERT_EQ returns from the function it stands in, which is why StartDevices has to
        // return void.
        ASSERT_EQ(controller->Table().RowCount(), count);
    }

    std::string WritePackage(size_t size) {
        const auto path = sandbox.Path() / "fw.tgz";
        // The temporary stream is flushed and closed at the end of this statement, so the package
        // is complete on disk before its path is returned.
        std::ofstream(path, std::ios::binary) << std::string(size, '\x5a');
        return path.string();
    }
    // Looks the row up by address, so the tests need not assume the order in which the table holds
    // the devices.
    int RowOf(const std::string& address) {
        for (int row = 0; row < controller->Table().RowCount(); ++row)
            if (controller->Table().Row(row)->IP == address) return row;
        return -1;
    }
    // Pumps the loop by hand while the workers run on real threads. It makes at least 5 passes and
    // gives up after 2000 of 10 ms, about 20 seconds, so callers check the worker count
    // themselves. The last pass handles what was posted during the final sleep.
    void WaitForUpgrade() {
        for (int i = 0; i < 2000 && (controller->UpgradeWorkers() != 0 || i < 5); ++i) {
            loop.RunUntilIdle();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        loop.RunUntilIdle();
    }

    // Declaration order matters: the clock precedes the loop built on it, and destruction in
    // reverse removes the controller before the view, prompter, loop and store it was given.
    testsupport::Sandbox sandbox;
    settings::CSettingsStore store;
    platform::VirtualClock clock;
    platform::VirtualUiLoop loop;
    testsupport::FakeMainWindow view;
    ScriptedPrompter prompter;
    upgrade::UpgradeTimings timings;
    std::shared_ptr<RefusingSdk> sdk = std::make_shared<RefusingSdk>();
    std::optional<camsim::Simulator> sim;
    platform::Reactor reactor;
    std::optional<camsim::UpgradeServer> server;
    std::thread thread;
    std::unique_ptr<CLorvexController> controller;
};

TEST_F(ControllerUpgradeTest, TwoDevicesSucceedAndARefusedLoginShowsFailedToConnect) {
    StartDevices(3);
    sdk->refused.insert(Addr(3));
    // All three rows are ticked, so it does not matter which row the refused device landed in.
    for (int row = 0; row < 3; ++row) view.SetRowTicked(row, true);
    const std::string package = WritePackage(200'000);
    // Both answers are queued beforehand because the command asks its questions while OnCommand is
    // running: first the file, then the confirmation.
    prompter.AnswerOk<std::string>(package);
    prompter.AnswerYesNo(true);
    controller->OnCommand(cmd::kUpdate);
    EXPECT_TRUE(controller->IsBusy());
    WaitForUpgrade();

    EXPECT_TRUE(prompter.AllAnswered());
    ASSERT_EQ(prompter.Questions().size(), 2u);
    EXPECT_NE(prompter.Questions()[1].find("(" + package + ")"), std::string::npos);
    const std::string transferred = i18n::GetMessage(10015);
    EXPECT_EQ(view.Cell(RowOf(Addr(2)), kColumnStatus), transferred);
    EXPECT_EQ(view.Cell(RowOf(Addr(4)), kColumnStatus), transferred);
    EXPECT_EQ(view.Cell(RowOf(Addr(3)), kColumnStatus), "Failed to connect");
    EXPECT_EQ(controller->UpgradeWorkers(), 0u);
    EXPECT_FALSE(controller->IsBusy());
    // The marked records tolerate the reboot's silence.
    EXPECT_EQ(controller->Table().Row(RowOf(Addr(2)))->Upgrading, 1);
}

TEST_F(ControllerUpgradeTest, RefusalsComeBeforeTheFileChooserAndCancelStartsNothing) {
    StartDevices(1);
    controller->OnCommand(cmd::kUpdate);  // nothing ticked
    ASSERT_EQ(prompter.Messages().size(), 1u);
    EXPECT_EQ(prompter.Messages()[0], i18n::GetMessage(upgrade::kMsgSelectFirst));
    EXPECT_TRUE(prompter.Questions().empty());

    view.SetRowTicked(0, true);
    // Only the file chooser is answered, since cancelling it must end the command before the
    // confirmation. The next command gets a file and then a no.
    prompter.AnswerCancel<std::string>();
    controller->OnCommand(cmd::kUpdate);
    prompter.AnswerOk<std::string>(WritePackage(10));
    prompter.AnswerYesNo(false);
    controller->OnCommand(cmd::kUpdate);
    EXPECT_TRUE(prompter.AllAnswered());
    EXPECT_EQ(controller->UpgradeWorkers(), 0u);
    EXPECT_FALSE(controller->IsBusy());
}

TEST_F(ControllerUpgradeTest, ClosingTheWindowEndsAnUpgradeInFlight) {
    // The designed pauses and a device silent after the resume query: the worker is in
    // the middle of its wait when the window closes.
    timings = {};
    StartDevices(1, camsim::ResumeAnswer::kSilent);
    view.SetRowTicked(0, true);
    prompter.AnswerOk<std::string>(WritePackage(4'000'000));
    prompter.AnswerYesNo(true);
    controller->OnCommand(cmd::kUpdate);
    ASSERT_EQ(controller->UpgradeWorkers(), 1u);
    // Measured on the real clock, because the worker waits in real time and the fixture's virtual
    // clock would not show a slow close.
    const auto start = std::chrono::steady_clock::now();
    controller->OnClose();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    // The loop was not run after OnClose, so the count can be zero only if closing itself disposed
    // of the worker.
    EXPECT_EQ(controller->UpgradeWorkers(), 0u);
}

TEST_F(ControllerUpgradeTest, WithTheStatusColumnHiddenNoTextLandsInAnotherColumn) {
    std::string ini = "[Varnisk]\n";
    for (int k = 0; k < kDeviceColumnCount; ++k)
        ini += "DEV_LIST_IDX_VISIBLE_" + std::to_string(k) + (k == kColumnStatus ? "=0\n" : "=1\n");
    // Overwrites the fixture's file before StartDevices creates the controller that lays out the
    // columns.
    sandbox.Write("Varnisk.ini", ini);
    StartDevices(1);
    ASSERT_FALSE(view.shown[static_cast<size_t>(kColumnStatus)]);
    std::vector<std::string> before;
    for (int k = 0; k < kDeviceColumnCount; ++k) before.push_back(view.Cell(0, k));
    view.SetRowTicked(0, true);
    prompter.AnswerOk<std::string>(WritePackage(50'000));
    prompter.AnswerYesNo(true);
    controller->OnCommand(cmd::kUpdate);
    WaitForUpgrade();
    EXPECT_EQ(controller->UpgradeWorkers(), 0u);
    StopDevices();  // the device's record is the reactor's until then
    // Proves the upgrade really ran, so the unchanged cells below are not the result of a command
    // that did nothing.
    EXPECT_TRUE(sim->Devices()[0].upload.complete);
    for (int k = 0; k < kDeviceColumnCount; ++k)
        EXPECT_EQ(view.Cell(0, k), before[static_cast<size_t>(k)]) << k;
}

}  // namespace
}  // namespace ui
