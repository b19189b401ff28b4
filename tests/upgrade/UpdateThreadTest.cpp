/*
 * Tests the firmware upgrade worker against a simulated upload service on loopback, with the SDK
 * replaced by a counting double. A test starts the devices on a reactor thread, writes a package
 * into the sandbox, creates a worker and resumes it. The worker reports through a callback that
 * collects events under a lock, and the test waits for a status that ends the run. Before the
 * device's upload record is compared with the package, the reactor thread is joined, because the
 * simulator's state belongs to that thread while it runs.
 */
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <thread>
#include <vector>

#include "lorvex/upgrade/UpdateThread.h"
#include "tests/support/Sandbox.h"
#include "tools/camsim/UpgradeServer.h"

namespace upgrade {
namespace {

using json = nlohmann::json;
using Kind = UpgradeEvent::Kind;

// Counts the SDK calls; logins succeed unless refused, the upgrade port is camsim's.
class FakeSdk final : public IUpgradeSdk {
public:
    // Called from the worker's thread, so it locks like the other counting methods. A refused
    // login still counts as a call and is listed in `logins`, but leaves the handle untouched.
    bool Login(const std::string& address, const LoginParams& login, uint32_t* handle) override {
        std::lock_guard lock(mutex);
        ++calls;
        logins.push_back(address);
        if (login.password != password) return false;
        *handle = ++next;
        return true;
    }
    int ChannelCount(uint32_t) override {
        std::lock_guard lock(mutex);
        ++calls;
        return channels;
    }
    int UpgradePort(uint32_t) override {
        std::lock_guard lock(mutex);
        ++calls;
        return port;
    }
    bool StartUpgrade(uint32_t) override {
        std::lock_guard lock(mutex);
        ++calls;
        ++starts;
        return true;
    }
    // Logouts have their own counter and do not add to `calls`, so a test can check separately
    // that a session was given back.
    void Logout(uint32_t) override {
        std::lock_guard lock(mutex);
        ++logouts;
    }
    void Cancel(uint32_t) override {}

    std::mutex mutex;
    std::string password = "pw";
    int channels = 1;
    int port = 18008;
    int calls = 0, starts = 0, logouts = 0;
    uint32_t next = 0;
    std::vector<std::string> logins;
};

// Gives the digest as lower-case hex, high half of the byte first: 0x1f becomes "1f". The
// simulator's digest is compared with it as text.
std::string Sha256(const std::string& data) {
    unsigned char digest[32];
    unsigned int size = 0;
    EVP_Digest(data.data(), data.size(), digest, &size, EVP_sha256(), nullptr);
    std::string out;
    for (unsigned int i = 0; i < size; ++i) {
        static const char kHex[] = "0123456789abcdef";
        out += kHex[digest[i] >> 4];
        out += kHex[digest[i] & 15];
    }
    return out;
}

// Short waits for a loopback peer. Tests that depend on one particular wait take a copy and change
// that field.
UpgradeTimings FastTimings() {
    UpgradeTimings t;
    t.connect_delay_ms = 0;
    t.connect_timeout_ms = 1000;
    t.reconnect_pause_ms = 20;
    t.select_wait_ms = 100;
    t.reboot_step_ms = 5000;
    t.reboot_limit_ms = 180000;
    t.retry_pause_ms = 10;
    return t;
}

// Loopback addresses of this process: tests run side by side in one namespace.
std::string Addr(int host) {
    // Worked out once per process, so each call shares the same prefix. The second number falls in
    // 20 to 219 and the third in 1 to 250: a mix of 12345 gives 145 + 20 and 61 + 1, so Addr(2) is
    // 127.165.62.2.
    static const std::string base = [] {
        const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
        const auto mix =
            static_cast<uint64_t>(::getpid()) * 2654435761u ^ static_cast<uint64_t>(now);
        return "127." + std::to_string(20 + mix % 200) + "." + std::to_string(1 + mix / 200 % 250) +
               ".";
    }();
    return base + std::to_string(host);
}

// camsim's upload service on the loopback: device k at Addr(k + 2).
class UpdateThreadTest : public ::testing::Test {
protected:
    void StartDevices(const char* entries) {
        // The addresses written in the JSON are placeholders for the parser; the loop below
        // replaces each of them with a loopback address of this process.
        camsim::Fleet fleet = camsim::BuildFleet(json::parse(entries));
        for (size_t k = 0; k < fleet.devices.size(); ++k) {
            fleet.devices[k].state.ip = Addr(static_cast<int>(k) + 2);
            fleet.devices[k].state.rtsp.upgrade_port = 18008;
        }
        const std::vector<camsim::Link> links{{1, "lo", 0x7F000001, 0xFF000000}};
        sim.emplace(std::move(fleet.devices), links, camsim::SimulatorOptions{},
                    platform::SystemClock());
        server.emplace(reactor, *sim);
        server->Start();
        thread = std::thread([this] { reactor.Run(); });
    }
    void TearDown() override { StopDevices(); }
    void StopDevices() {
        // Makes a second call harmless: tests stop the devices themselves before they read the
        // simulator, and TearDown calls this again. The server is closed after the join, when the
        // reactor no longer runs its handlers.
        if (!thread.joinable()) return;
        reactor.RequestStop();
        thread.join();
        server->Close();
    }

    // The size seeds the generator, so the same size gives the same bytes on each run. The content
    // is also kept in `package`, replacing the previous one, for the digest checks. Size 0 gives
    // an empty file.
    std::string WritePackage(size_t size, const char* name = "fw.tgz") {
        std::string bytes(size, '\0');
        std::mt19937 random(static_cast<unsigned>(size));
        for (auto& b : bytes) b = static_cast<char>(random());
        if (!bytes.empty()) bytes[0] = '\x1f';
        const auto path = sandbox.Path() / name;
        std::ofstream(path, std::ios::binary) << bytes;
        package = bytes;
        return path.string();
    }

    std::unique_ptr<CUpdateThread> Worker(UpgradeTask task,
                                          UpgradeTimings timings = FastTimings()) {
        // Runs on the worker's thread. The event is stored and announced first; the optional pause
        // follows outside the lock, so that the test can go on reading events while the worker is
        // held.
        auto notify = [this](const UpgradeEvent& event) {
            {
                std::lock_guard lock(mutex);
                events.push_back(event);
                cv.notify_all();
            }
            // An empty package has sent equal to total from the start, and the test for total
            // above 0 keeps it from pausing.
            if (event.kind == Kind::kSent && event.total > 0 && event.sent == event.total)
                std::this_thread::sleep_for(pause_after_last_byte);
        };
        // The worker does nothing for the test until Resume is called, which leaves time to
        // prepare the rest.
        return std::make_unique<CUpdateThread>(notify, sdk, std::move(task), timings);
    }

    // Waits for one of the statuses that end a worker.
    std::optional<UpgradeEvent> WaitEnd(std::chrono::seconds limit = std::chrono::seconds(20)) {
        // Searches the whole list on each wake-up, so an end that came before the call is found
        // too. For the same reason the list must be cleared between two runs, or the old end would
        // be returned. A timeout gives an empty result.
        std::unique_lock lock(mutex);
        std::optional<UpgradeEvent> end;
        cv.wait_for(lock, limit, [&] {
            for (const auto& e : events) {
                if (e.kind == Kind::kStatus &&
                    (e.value == UPDATE_FILE_INVALID || e.value == UPDATE_NOT_CONNECTED ||
                     e.value == UPDATE_FAILED || e.value == UPDATE_TRANSFERRED ||
                     e.value == UPDATE_SUCCEEDED)) {
                    end = e;
                    return true;
                }
            }
            return false;
        });
        return end;
    }

    // One plain worker against the one device of `fleet`, until it ends and the devices stop.
    std::optional<UpgradeEvent> UpgradeOneDevice(const std::string& fleet, size_t size) {
        StartDevices(fleet.c_str());
        auto worker = Worker({WritePackage(size), Addr(2), "", false, false, {"u", "pw", 554}});
        worker->Resume();
        const auto end = WaitEnd();
        // The worker goes first, while the devices still run, so it cannot meet a vanished server
        // and add events after its end.
        worker.reset();
        StopDevices();
        return end;
    }

    std::vector<int> Statuses() {
        std::lock_guard lock(mutex);
        std::vector<int> out;
        for (const auto& e : events) {
            if (e.kind == Kind::kStatus) out.push_back(e.value);
        }
        return out;
    }

    testsupport::Sandbox sandbox;
    // Optional, like the server below, so that tests that loop over cases can build a fresh fleet
    // for each one.
    std::optional<camsim::Simulator> sim;
    platform::Reactor reactor;
    std::optional<camsim::UpgradeServer> server;
    std::thread thread;
    std::shared_ptr<FakeSdk> sdk = std::make_shared<FakeSdk>();
    std::string package;
    // Holds the worker between its last byte and the end of its sending side.
    std::chrono::milliseconds pause_after_last_byte{0};
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<UpgradeEvent> events;
};

TEST_F(UpdateThreadTest, RescueDeviceGetsNoSdkCallAndThePackageOnPort8006) {
    StartDevices(R"({"devices":[{"id":"R","ip":"192.168.77.130","ver_server":"V1-RESCUE"}]})");
    sdk->password = "something else";  // a rescue device needs no login at all
    auto worker = Worker({WritePackage(300'000), Addr(2), "", true, false, {"u", "x", 554}});
    worker->Resume();
    const auto end = WaitEnd();
    ASSERT_TRUE(end);
    EXPECT_EQ(end->value, UPDATE_TRANSFERRED);
    worker.reset();
    StopDevices();
    EXPECT_EQ(Statuses(), (std::vector<int>{UPDATE_CONNECTING, UPDATE_CONNECTED, UPDATE_UPDATING,
                                            UPDATE_TRANSFERRED}));
    // The count covers login, channel count, port query and start. Zero therefore also means that
    // the upload port was not asked from the SDK, whose answer here would have been 18008.
    EXPECT_EQ(sdk->calls, 0);
    const auto& upload = sim->Devices()[0].upload;
    EXPECT_TRUE(upload.complete);
    EXPECT_EQ(upload.sha256, Sha256(package));
}

// The device's answer decides the mode; a cut is retried with a fresh negotiation that
// resumes where the device stands, on the same connection.
TEST_F(UpdateThreadTest, AnswersAndCutsEndWithTheWholePackage) {
    struct Case {
        const char* upgrade;
        size_t size;
        uint64_t plain;    // transfers on a new connection without resume
        uint64_t resumed;  // answers with an offset above 0
        uint64_t cuts;
    };
    // In the second row the connection is cut at 70000 and at 150001 bytes, and each cut leads to
    // one answer with an offset, so two cuts and two resumes. A wrong or silent answer leads to
    // one plain transfer on a new connection. In the last row the cut is counted, yet neither a
    // resume nor a plain transfer is.
    const Case cases[] = {
        {R"({"answer":"held"})", 200'000, 0, 0, 0},
        {R"({"answer":"held","cut_at":[70000,150001]})", 1'000'000, 0, 2, 2},
        {R"({"answer":"wrong"})", 200'000, 1, 0, 0},
        {R"({"answer":"silent"})", 50'000, 1, 0, 0},
        {R"({"answer":"held"})", 0, 0, 0, 0},  // an empty package
        {R"({"answer":"none","cut_at":[5000]})", 20'000, 0, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.upgrade) + " size " + std::to_string(c.size));
        // Without this WaitEnd would find the end of the previous case at once and stop the new
        // worker early.
        events.clear();
        const std::string fleet = std::string(R"({"devices":[{"id":"N","ip":"192.168.77.130",)") +
                                  R"("upgrade":)" + c.upgrade + "}]}";
        const auto end = UpgradeOneDevice(fleet, c.size);
        ASSERT_TRUE(end);
        EXPECT_EQ(end->value, UPDATE_TRANSFERRED) << end->detail;
        const auto& upload = sim->Devices()[0].upload;
        EXPECT_TRUE(upload.complete);
        // Together with the length and the digest this shows that the resumed parts join up
        // without a hole.
        EXPECT_FALSE(upload.gap);
        EXPECT_EQ(upload.length, c.size);
        EXPECT_EQ(upload.sha256, Sha256(package));
        EXPECT_EQ(upload.plain, c.plain);
        EXPECT_EQ(upload.resumed, c.resumed);
        EXPECT_EQ(upload.cuts, c.cuts);
        sim.reset();
        server.reset();
    }
}

// The device took every byte and closed before the worker ended its sending side: that is
// a complete transfer, not a cut to retry (a retry would upgrade the device a second time,
// or fail a device that is already rebooting into the new firmware).
TEST_F(UpdateThreadTest, ADeviceClosingBeforeTheWorkerIsUpgradedOnce) {
    // With 0 the device is back at once and would accept a second upload; with 60000 it is still
    // down, so a retry would fail. Both must end as one finished transfer.
    for (const char* reboot_ms : {"0", "60000"}) {
        SCOPED_TRACE(std::string("reboot_ms ") + reboot_ms);
        events.clear();
        const std::string fleet =
            std::string(R"({"devices":[{"id":"N","ip":"192.168.77.130","ver_server":"V5.1.0",)") +
            R"("upgrade":{"reboot_ms":)" + reboot_ms + "}}]}";
        // Holds the worker for 300 ms after its last byte, which lets the device be the one that
        // closes first.
        pause_after_last_byte = std::chrono::milliseconds(300);
        const auto end = UpgradeOneDevice(fleet, 100'000);
        ASSERT_TRUE(end);
        EXPECT_EQ(end->value, UPDATE_TRANSFERRED) << end->detail;
        const auto& device = sim->Devices()[0];
        EXPECT_EQ(device.upload.completed, 1u);
        EXPECT_EQ(device.upload.connections, 1u);
        EXPECT_EQ(device.upload.sha256, Sha256(package));
        // The raised version shows up once the reboot is over, so it can be checked only in the
        // case without a reboot delay.
        if (std::string(reboot_ms) == "0") {
            EXPECT_EQ(device.state.ver_server, "V5.1.0.1");
        }
        sim.reset();
        server.reset();
    }
}

TEST_F(UpdateThreadTest, ProgressGoesByTheWifiAddressWhileStatusKeepsThePrimary) {
    StartDevices(R"({"devices":[{"id":"G","ip":"192.168.77.130","solution":"grain",
                     "upgrade":{"reboot_ms":400}}]})");
    UpgradeTimings timings = FastTimings();
    timings.connect_delay_ms = 100;  // the watch's steps: the device is down for about two
    // Addr(60) takes no connection: the primary address is not reachable.
    auto worker =
        Worker({WritePackage(100'000), Addr(60), Addr(2), false, true, {"u", "pw", 554}}, timings);
    worker->Resume();
    const auto end = WaitEnd();
    ASSERT_TRUE(end);
    EXPECT_EQ(end->value, UPDATE_SUCCEEDED) << end->detail;
    // Ends the worker's thread, after which the events can be read without the lock.
    worker.reset();
    std::vector<int> progress;
    for (const auto& e : events) {
        if (e.kind == Kind::kStatus) {
            EXPECT_EQ(e.address, Addr(60));
        }
        if (e.kind == Kind::kProgress) {
            EXPECT_EQ(e.address, Addr(2));
            progress.push_back(e.value);
        }
    }
    ASSERT_GE(progress.size(), 2u);
    EXPECT_EQ(progress.front(), 10);
    EXPECT_EQ(progress.back(), 100);
    // Just the last value may be 100: a list such as 10, 50, 100 passes, while 10, 100, 100 fails.
    // The size check above comes first because the loop and front() need entries.
    for (size_t i = 0; i + 1 < progress.size(); ++i) EXPECT_LT(progress[i], 100);
    EXPECT_EQ(Statuses().back(), UPDATE_SUCCEEDED);
    StopDevices();
    EXPECT_EQ(sim->Devices()[0].upload.sha256, Sha256(package));
}

TEST_F(UpdateThreadTest, TheWaitingProgressStaysBelow100WhenTheDeviceStaysDown) {
    StartDevices(R"({"devices":[{"id":"G","ip":"192.168.77.130","solution":"grain",
                     "upgrade":{"reboot_ms":600000}}]})");
    UpgradeTimings timings = FastTimings();
    timings.reboot_step_ms = 5000;
    timings.reboot_limit_ms = 200'000;  // 40 steps: past the 30 that would reach 100
    auto worker =
        Worker({WritePackage(10'000), Addr(2), "", false, true, {"u", "pw", 554}}, timings);
    worker->Resume();
    const auto end = WaitEnd();
    ASSERT_TRUE(end);
    EXPECT_EQ(end->value, UPDATE_FAILED);
    // Keeps the latest progress value. At the end it must equal the cap, which shows that the
    // value climbed that far and then stayed there instead of running on with the remaining steps.
    int last = 0;
    for (const auto& e : events) {
        if (e.kind == Kind::kProgress) {
            EXPECT_LT(e.value, 100);
            last = e.value;
        }
    }
    EXPECT_EQ(last, kWaitingProgressCap);
}

TEST_F(UpdateThreadTest, FailuresBeforeTheTransfer) {
    StartDevices(R"({"devices":[{"id":"N","ip":"192.168.77.130"}]})");
    struct Case {
        const char* name;
        std::string path;
        std::string ip;
        std::string password;
        int channels;
        int status;
    };
    const std::string good = WritePackage(1000);
    const auto big = sandbox.Path() / "big.tgz";
    std::ofstream(big).close();
    // 4 << 30 is 4294967296, one more than the largest value of 32 bits. The ull suffix is needed
    // because the shift would overflow an int.
    std::filesystem::resize_file(big, 4ull << 30);  // sparse: costs no disk
    // The rows fail at successive points: reading the file, logging in, the channel count, a
    // missing address, the package size and the connection. The single start counted below shows
    // that the oversized package is turned down before the device is told to upgrade.
    const Case cases[] = {
        {"missing package", (sandbox.Path() / "none.tgz").string(), Addr(2), "pw", 1,
         UPDATE_FILE_INVALID},
        {"refused login", good, Addr(2), "wrong", 1, UPDATE_NOT_CONNECTED},
        {"no channel", good, Addr(2), "pw", 0, UPDATE_NOT_CONNECTED},
        {"no address", good, "", "pw", 1, UPDATE_NOT_CONNECTED},
        {"4 GiB package", big.string(), Addr(2), "pw", 1, UPDATE_FAILED},
        {"nobody listening, no Wi-Fi", good, Addr(70), "pw", 1, UPDATE_FAILED},
    };
    for (const auto& c : cases) {
        events.clear();
        // Set without the lock, which works because the worker of the previous round was destroyed
        // at the end of its loop body and the new one does not exist yet.
        sdk->channels = c.channels;
        auto worker = Worker({c.path, c.ip, "", false, false, {"u", c.password, 554}});
        worker->Resume();
        const auto end = WaitEnd();
        ASSERT_TRUE(end) << c.name;
        EXPECT_EQ(end->value, c.status) << c.name;
    }
    StopDevices();
    // No connection was counted at the device, so none of the cases reached the upload service.
    EXPECT_EQ(sim->Devices()[0].upload.connections, 0u);
    EXPECT_EQ(sdk->starts, 1);  // only the unreachable device got as far as the start
}

TEST_F(UpdateThreadTest, DeletingAWorkerInTheNegotiationReturnsAtOnceAndPostsNothing) {
    StartDevices(R"({"devices":[{"id":"N","ip":"192.168.77.130","upgrade":{"answer":"silent"}}]})");
    UpgradeTimings timings = FastTimings();
    timings.select_wait_ms = 3000;  // six of them: 18 s of silence
    auto worker =
        Worker({WritePackage(1000), Addr(2), "", false, false, {"u", "pw", 554}}, timings);
    worker->Resume();
    // Waits at most two seconds for the third status. The further 300 ms below then place the
    // worker inside its wait for the silent device.
    for (int i = 0; i < 200 && Statuses().size() < 3; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto before = events.size();
    const auto started = std::chrono::steady_clock::now();
    worker.reset();
    // One second is less than a single wait of 3000 ms, so the destructor has to interrupt the
    // wait and cannot just let it run out.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1000));
    // The destructor has joined the worker by now, so an equal count means that the cancelled run
    // reported no status of its own.
    EXPECT_EQ(events.size(), before);
    // The session opened by the login is given back once even though the run was broken off.
    EXPECT_EQ(sdk->logouts, 1);
}

}  // namespace
}  // namespace upgrade
