/*
 * Tests CUpgradeOrchestrator on one thread of control, without network or real transfers. The
 * factory passed to it keeps each worker's notify function and task by address and hands back an
 * idle worker; the tests then speak for the workers by calling those functions. What they post
 * goes through a virtual UI loop and takes effect when RunPending is called. FakeView records what
 * the orchestrator shows.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "common/platform/Clock.h"
#include "common/platform/VirtualUiLoop.h"
#include "lorvex/upgrade/UpgradeOrchestrator.h"

namespace upgrade {
namespace {

// A worker that does nothing by itself: the test speaks for it through its notify function.
class ScriptedWorker final : public CWorkerThread {
public:
    // Stops here, while this class is still whole: Run is virtual, and the thread must not reach
    // it once the derived part is gone.
    ~ScriptedWorker() override { Stop(); }

protected:
    void Run() override {}
};

// status keeps the latest text of a row, writes the full history. The history is needed to see a
// row being cleared before a new text replaces it.
class FakeView final : public IUpgradeView {
public:
    bool SetStatusText(const std::string& address, const std::string& text) override {
        status[address] = text;
        writes.push_back({address, text});
        return true;
    }
    void SetUpgrading(const std::string& address, bool on) override { upgrading[address] = on; }
    void SetBusy(bool on) override { busy = on; }

    std::map<std::string, std::string> status;
    std::vector<std::pair<std::string, std::string>> writes;
    std::map<std::string, bool> upgrading;
    bool busy = false;
};

class UpgradeOrchestratorTest : public ::testing::Test {
protected:
    // Workers are filed by the task's primary address, so a second upgrade of the same device
    // overwrites the first entry. The text lookup returns "m" and the id, which lets a test name
    // the expected message; progress alone gets a format string, so 13 becomes "Progress 13%".
    UpgradeOrchestratorTest()
        : ui(clock),
          orchestrator(
              view, ui,
              [this](UpgradeNotify notify, UpgradeTask task) {
                  workers[task.ip] = {std::move(notify), task};
                  return std::make_unique<ScriptedWorker>();
              },
              [](uint32_t id) {
                  return id == kMsgProgress ? std::string("Progress %d%%")
                                            : "m" + std::to_string(id);
              }) {}

    static std::vector<UpgradeTarget> Targets(size_t n, const char* solution = "nxp") {
        std::vector<UpgradeTarget> out;
        for (size_t i = 0; i < n; ++i)
            out.push_back({"10.0.0." + std::to_string(i + 1), "", solution, false, 554});
        return out;
    }
    // Posts the event and drains the loop, so the effect is visible when this returns. It throws
    // for an address that never got a worker.
    void Status(const std::string& ip, int status) {
        workers.at(ip).notify({UpgradeEvent::Kind::kStatus, ip, status, 0, 0, {}});
        ui.RunPending();
    }
    // ip chooses the worker that speaks, address is the row the event names. They differ when
    // progress arrives under the Wi-Fi address.
    void Progress(const std::string& ip, const std::string& address, int percent) {
        workers.at(ip).notify({UpgradeEvent::Kind::kProgress, address, percent, 0, 0, {}});
        ui.RunPending();
    }

    // A copy that outlives the worker itself, so a test can still send messages in the name of a
    // deleted one.
    struct Started {
        UpgradeNotify notify;
        UpgradeTask task;
    };
    platform::VirtualClock clock;
    platform::VirtualUiLoop ui;
    FakeView view;
    std::map<std::string, Started> workers;
    // Declared last because it is built from the view and the loop and its factory writes to
    // workers. It is therefore destroyed before all of them.
    CUpgradeOrchestrator orchestrator;
};

// 20 devices is the highest number accepted, and 21 are refused as a whole rather than cut down.
// The return value is a message id, with 0 meaning the upgrade started.
TEST_F(UpgradeOrchestratorTest, NothingTickedOrMoreThanTwentyStartNothing) {
    EXPECT_EQ(orchestrator.OnUpdate({}, "/p.tgz", {}), kMsgSelectFirst);
    EXPECT_EQ(orchestrator.OnUpdate(Targets(21), "/p.tgz", {}), kMsgTooManyDevices);
    EXPECT_TRUE(workers.empty());
    EXPECT_FALSE(view.busy);
    EXPECT_EQ(orchestrator.OnUpdate(Targets(20), "/p.tgz", {"u", "p", 0}), 0u);
    EXPECT_EQ(orchestrator.Workers(), 20u);
    EXPECT_TRUE(view.busy);
}

// Four workers start and leave one by one. A finished transfer ends the nxp worker, a failed
// connection the second, progress of 100 the grain one and a failure the rescue one, so the count
// runs 4, 3, 2, 1, 0.
TEST_F(UpgradeOrchestratorTest, StatusTextsAndWhenAWorkerLeaves) {
    auto targets = Targets(2);
    targets.push_back({"10.0.0.9", "10.0.1.9", "grain", false, 554});
    targets.push_back({"10.0.0.8", "", "nxp", true, 554});
    ASSERT_EQ(orchestrator.OnUpdate(targets, "/p.tgz", {"u", "p", 0}), 0u);
    EXPECT_TRUE(workers.at("10.0.0.9").task.wait_reboot);  // grain waits for the reboot
    EXPECT_FALSE(workers.at("10.0.0.1").task.wait_reboot);
    EXPECT_TRUE(workers.at("10.0.0.8").task.rescue);

    Status("10.0.0.1", UPDATE_CONNECTING);
    EXPECT_EQ(view.status["10.0.0.1"], "m10017");
    Status("10.0.0.1", UPDATE_TRANSFERRED);
    EXPECT_EQ(view.status["10.0.0.1"], "m10015");
    EXPECT_TRUE(view.upgrading["10.0.0.1"]);
    EXPECT_EQ(orchestrator.Workers(), 3u);
    Status("10.0.0.2", UPDATE_NOT_CONNECTED);
    EXPECT_EQ(view.status["10.0.0.2"], "m2037");
    EXPECT_EQ(orchestrator.Workers(), 2u);

    // The grain device: progress by its Wi-Fi address removes nothing; 100 by the primary one
    // ends it.
    Status("10.0.0.9", UPDATE_UPDATING);
    EXPECT_TRUE(view.upgrading["10.0.0.9"]);
    Progress("10.0.0.9", "10.0.1.9", 100);
    EXPECT_EQ(view.status["10.0.1.9"], "Progress 100%");
    EXPECT_EQ(orchestrator.Workers(), 2u);
    Progress("10.0.0.9", "10.0.0.9", 13);
    EXPECT_EQ(view.status["10.0.0.9"], "Progress 13%");
    Progress("10.0.0.9", "10.0.0.9", 100);
    EXPECT_EQ(orchestrator.Workers(), 1u);
    // The view stays busy until the last worker has left, whatever the others ended with.
    EXPECT_TRUE(view.busy);
    Status("10.0.0.8", UPDATE_FAILED);
    EXPECT_EQ(orchestrator.Workers(), 0u);
    EXPECT_FALSE(view.busy);
}

TEST_F(UpgradeOrchestratorTest, ANewUpgradeDeletesTheOldWorkersAndClearsTheirRows) {
    ASSERT_EQ(orchestrator.OnUpdate(Targets(3), "/a.tgz", {}), 0u);
    const UpgradeNotify old_notify = workers.at("10.0.0.1").notify;
    // Empties the history so that its first three entries are the writes of the second OnUpdate.
    view.writes.clear();
    ASSERT_EQ(orchestrator.OnUpdate(Targets(1), "/b.tgz", {}), 0u);
    EXPECT_EQ(orchestrator.Workers(), 1u);
    // Each old worker's own row was cleared.
    std::vector<std::pair<std::string, std::string>> cleared(view.writes.begin(),
                                                             view.writes.begin() + 3);
    // Sorted because the order in which the old workers are cleared is not part of the rule being
    // tested.
    std::sort(cleared.begin(), cleared.end());
    EXPECT_EQ(cleared, (std::vector<std::pair<std::string, std::string>>{
                           {"10.0.0.1", ""}, {"10.0.0.2", ""}, {"10.0.0.3", ""}}));
    // A message the old worker posted still writes its row, but removes the new worker not.
    old_notify({UpgradeEvent::Kind::kStatus, "10.0.0.1", UPDATE_FAILED, 0, 0, {}});
    ui.RunPending();
    EXPECT_EQ(view.status["10.0.0.1"], "m10021");
    EXPECT_EQ(orchestrator.Workers(), 1u);
}

// The inner block ends the orchestrator's life while its notify function and the UI loop live on.
// A message sent afterwards must be accepted by the loop and then have no effect on the view.
TEST_F(UpgradeOrchestratorTest, MessagesAfterTheOrchestratorIsGoneAreDropped) {
    FakeView other;
    std::vector<UpgradeNotify> notifies;
    {
        CUpgradeOrchestrator short_lived(
            other, ui,
            [&](UpgradeNotify notify, UpgradeTask) {
                notifies.push_back(std::move(notify));
                return std::make_unique<ScriptedWorker>();
            },
            [](uint32_t id) { return std::to_string(id); });
        ASSERT_EQ(short_lived.OnUpdate(Targets(1), "/p.tgz", {}), 0u);
    }
    notifies.at(0)({UpgradeEvent::Kind::kStatus, "10.0.0.1", UPDATE_FAILED, 0, 0, {}});
    ui.RunPending();
    EXPECT_EQ(other.status["10.0.0.1"], "");  // only the clearing at the end
}

}  // namespace
}  // namespace upgrade
