// The network library's login and configuration calls against the camsim program on the
// test LAN (sdk_fleet.json), each device at its own address on the shared RTSP port 554.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sdk/qx_net.h"
#include "tests/net/support/Camsim.h"

namespace {

using testsupport::CamsimControl;

// The struct starts zeroed and at most size - 1 characters are copied, so each field stays
// NUL-terminated; a longer argument would be cut without notice. The result is the library's own
// code, and `handle` is filled in by the library.
int Login(const char* address, const char* user, const char* password, QX_HANDLE& handle) {
    QX_NET_LOGIN_INFO info{};
    std::strncpy(info.szUserName, user, sizeof(info.szUserName) - 1);
    std::strncpy(info.szPassword, password, sizeof(info.szPassword) - 1);
    std::strncpy(info.szAddress, address, sizeof(info.szAddress) - 1);
    info.wPort = 554;
    info.nLoginValue = QX_LOGIN_VALUE;
    return QX_NET_Login(&handle, &info);
}

// The library is set up and given its timeout anew for each test. GoogleTest calls TearDown even
// when an ASSERT in SetUp fails, so the cleanup also follows a failed start; a test must log out
// before it returns, while the library is still up.
class SdkNet : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(QX_NET_Init(), QX_OK);
        ASSERT_EQ(QX_NET_SetTimeout(2000), QX_OK);
    }
    void TearDown() override { QX_NET_Cleanup(); }
};

TEST_F(SdkNet, EveryDeviceAnswersAtItsAddressWithItsOwnLoginAndPort) {
    struct Case {
        const char* address;
        const char* user;
        const char* password;
        int expected;
        // Compared only after a successful login; the 0 in the refused rows is a filler.
        uint32_t upgrade_port;
    };
    const Case cases[] = {
        {"192.168.77.210", "admin", "alpha", QX_OK, 9001},
        {"192.168.77.210", "admin", "bravo", QX_ERR_AUTH, 0},  // the neighbour's password
        {"192.168.77.211", "op", "bravo", QX_OK, 9002},        // Basic
        {"192.168.77.211", "admin", "bravo", QX_ERR_AUTH, 0},
        {"10.77.0.201", "admin", "charlie", QX_OK, 9003},  // the second subnet
        {"192.168.77.240", "admin", "wifi", QX_OK, 9004},  // Wi-Fi only
        {"192.168.77.241", "admin", "dual", QX_OK, 9005},  // both of its addresses
        {"10.77.0.241", "admin", "dual", QX_OK, 9005},
    };
    // The ASSERT on the login ends the whole test at the first wrong row, and the trace tells
    // which address and account it was.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.address) + " " + c.user + "/" + c.password);
        QX_HANDLE handle = QX_INVALID_HANDLE;
        ASSERT_EQ(Login(c.address, c.user, c.password, handle), c.expected);
        // A refused login leaves no session to ask for its ports or to log out from.
        if (c.expected != QX_OK) continue;
        QX_COMMUNICATION_PORT ports{};
        uint32_t length = 0;
        EXPECT_EQ(QX_NET_GetConfig(handle, "", CMD_GetCommunicationPort, &ports, &length), QX_OK);
        EXPECT_EQ(ports.dwUpgradePort, c.upgrade_port);
        EXPECT_EQ(QX_NET_Logout(handle), QX_OK);
    }
}

// Sends the changes through the library, then reads the state of the whole fleet over the
// simulator's control channel. That shows both that the values arrived and that no other device
// took them.
TEST_F(SdkNet, ChannelListColourAndUpgradeStartReachTheRightDevice) {
    QX_HANDLE handle = QX_INVALID_HANDLE;
    ASSERT_EQ(Login("192.168.77.210", "admin", "alpha", handle), QX_OK);
    QX_CHANNEL_LIST list{};
    uint32_t length = 0;
    ASSERT_EQ(QX_NET_GetConfig(handle, "", CMD_GetChannelList, &list, &length), QX_OK);
    EXPECT_EQ(list.dwCount, 2u);
    EXPECT_STREQ(list.szChannel[0], "main");
    EXPECT_STREQ(list.szChannel[1], "sub");
    // The members are filled by position. The fifth, 11, is the one looked up below as the
    // sharpness, so a change in the struct's member order would break that check.
    QX_COLOR_INFO_S color{7, 8, 9, 10, 11, {}};
    EXPECT_EQ(QX_NET_SetConfig(handle, "sub", CMD_SetColorInfo, &color, sizeof(color)), QX_OK);
    const uint8_t start = 1;
    EXPECT_EQ(QX_NET_SetConfig(handle, "", CMD_UpdateFile, &start, 1), QX_OK);
    EXPECT_EQ(QX_NET_Logout(handle), QX_OK);

    const auto answer = CamsimControl({{"cmd", "get"}, {"device", "*"}});
    ASSERT_TRUE(answer.value("ok", false)) << answer.dump();
    // The other devices must still show 50 and -1. A test that changed either value on one of them
    // without putting it back would make this loop fail.
    for (const auto& device : answer["devices"]) {
        const bool target = device["id"] == "CAM-A";
        SCOPED_TRACE(device["id"].get<std::string>());
        EXPECT_EQ(device["rtsp"]["color"]["sharpness"], target ? 11 : 50);
        EXPECT_EQ(device["rtsp"]["upgrade_start"], target ? 1 : -1);
    }
}

TEST_F(SdkNet, ARebootingDeviceRefusesLoginsUntilItIsBack) {
    ASSERT_TRUE(CamsimControl({{"cmd", "reboot"}, {"device", "CAM-C"}, {"down_ms", 1500}})
                    .value("ok", false));
    QX_HANDLE handle = QX_INVALID_HANDLE;
    // Tried at once, inside the 1500 ms the device is down. The exact error is left open, but the
    // handle must stay invalid.
    EXPECT_NE(Login("10.77.0.201", "admin", "charlie", handle), QX_OK);
    EXPECT_EQ(handle, QX_INVALID_HANDLE);
    // Starts as a failure so that the loop below makes at least one attempt.
    int result = QX_ERR_FAILED;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Retries with a 200 ms pause until the login works or ten seconds have passed. Success also
    // means the device is back for the tests that follow.
    while (result != QX_OK && std::chrono::steady_clock::now() < give_up) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        result = Login("10.77.0.201", "admin", "charlie", handle);
    }
    ASSERT_EQ(result, QX_OK);
    EXPECT_EQ(QX_NET_Logout(handle), QX_OK);
}

// What a stream's callbacks saw.
struct Seen {
    // Both callbacks hold this while they change the fields below, and WaitFor holds it while it
    // evaluates its condition.
    std::mutex mutex;
    std::condition_variable changed;
    int keys = 0, frames = 0, lost = 0;
    std::vector<std::string> alarms;
    // Static, because the library takes a plain function pointer; `user` must be the address of a
    // Seen that outlives the stream.
    static int OnFrame(QX_HANDLE, int32_t type, const unsigned char* data, uint32_t length,
                       uint64_t, const tagQX_STREAM_INFO*, void* user) {
        auto* self = static_cast<Seen*>(user);
        std::lock_guard lock(self->mutex);
        if (type == QX_FRAME_VIDEO) {
            ++self->frames;
            // The length check makes byte 4 readable. Its low five bits decide: 0x67 & 0x1F is 7
            // and counts as a key, 0x41 & 0x1F is 1 and does not.
            if (length > 4 && (data[4] & 0x1F) == 7) ++self->keys;
        } else if (QX_IsAlarmFrameType(type)) {
            // The text ends at the first NUL or at `length`, whichever comes first, so a payload
            // without a terminator is not read past its end.
            self->alarms.emplace_back(reinterpret_cast<const char*>(data),
                                      strnlen(reinterpret_cast<const char*>(data), length));
        }
        self->changed.notify_all();
        return 0;
    }
    static int OnStatus(QX_HANDLE, tagLIVE_NET_STAT status, void* user) {
        auto* self = static_cast<Seen*>(user);
        std::lock_guard lock(self->mutex);
        if (status == LIVE_NET_STAT_CONNECTION_LOST) ++self->lost;
        self->changed.notify_all();
        return 0;
    }
    // Returns at once if `done` already holds, otherwise checks it again after each notification
    // and a last time at the limit. `done` runs with the mutex held, so it must read the fields
    // directly and not lock again.
    template <typename Done>
    bool WaitFor(std::chrono::milliseconds limit, Done done) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, limit, done);
    }
};

// A camera's stream across the LAN: pictures from a key frame on, an alarm raised on the
// camera beside it, a cut reported once, and the stream opened again after it.
TEST_F(SdkNet, ALiveStreamCarriesAnAlarmAndOpensAgainAfterACut) {
    Seen seen;
    QX_NET_LOGIN_INFO info{};
    std::strcpy(info.szUserName, "admin");
    std::strcpy(info.szPassword, "alpha");
    std::strcpy(info.szAddress, "192.168.77.210");
    info.wPort = 554;
    info.nLoginValue = QX_LOGIN_VALUE;
    // Status changes are subscribed to at login and frames at stream start; both callbacks get the
    // same Seen, so one WaitFor can watch either.
    info.pfnNetStatus = &Seen::OnStatus;
    info.pUser = &seen;
    QX_HANDLE handle = QX_INVALID_HANDLE;
    ASSERT_EQ(QX_NET_Login(&handle, &info), QX_OK);
    // Round 0 ends with the cut; round 1 opens a new stream on the same login, without logging in
    // again.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        QX_HANDLE stream = QX_INVALID_HANDLE;
        tagQX_STREAM_INFO stream_info{};
        // OnFrame fills both callback places. It sorts by frame type itself, so an alarm is
        // recorded whichever way it comes.
        ASSERT_EQ(QX_NET_StartStream(&stream, handle, "main", 0, &Seen::OnFrame, &stream_info,
                                     &Seen::OnFrame, &seen),
                  QX_OK);
        EXPECT_EQ(stream_info.nWidth, 320);
        ASSERT_TRUE(seen.WaitFor(std::chrono::seconds(5), [&] { return seen.keys >= 2; }));
        // Raised until the alarm channel's poll is up on the camera.
        nlohmann::json raised = nlohmann::json::object();
        // At most 60 tries with 50 ms between them, about three seconds plus the commands' own
        // time.
        for (int i = 0; i < 60 && raised.value("polls", 0) == 0; ++i) {
            raised = CamsimControl({{"cmd", "alarm"},
                                    {"device", "CAM-A"},
                                    {"type", 8},
                                    {"text", "Motion " + std::to_string(round)}});
            // value() throws on JSON that is not an object, so any other answer is replaced before
            // it is asked for "polls".
            if (!raised.is_object()) raised = nlohmann::json::object();
            if (raised.value("polls", 0) == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ASSERT_EQ(raised.value("polls", 0), 1) << raised.dump();
        // The round number in the text keeps round 1 from being satisfied by the alarm left over
        // from round 0.
        ASSERT_TRUE(seen.WaitFor(std::chrono::seconds(3), [&] {
            return !seen.alarms.empty() && seen.alarms.back() == "Motion " + std::to_string(round);
        }));
        if (round == 0) {
            const int lost = seen.lost;
            EXPECT_EQ(CamsimControl({{"cmd", "cut"}, {"device", "CAM-A"}}).value("streams", 0), 1);
            EXPECT_TRUE(
                seen.WaitFor(std::chrono::seconds(5), [&] { return seen.lost == lost + 1; }));
            // Zeroed so that round 1 has to see two key frames of its own. The lock ends with this
            // block, before StopStream, so a callback is not held up while the stream closes.
            std::lock_guard lock(seen.mutex);
            seen.keys = 0;
        }
        EXPECT_EQ(QX_NET_StopStream(handle, stream), QX_OK);
    }
    // Still one after both streams were stopped: the cut counts once, and an orderly stop does not
    // count as a lost connection.
    EXPECT_EQ(seen.lost, 1);
    EXPECT_EQ(QX_NET_Logout(handle), QX_OK);
}

}  // namespace
