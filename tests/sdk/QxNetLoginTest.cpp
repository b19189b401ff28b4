// The SDK's login against a third-party RTSP server and against peers that misbehave.
// Everything runs on loopback.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "RtspPeers.h"
#include "sdk/qx_net.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Checks how a login ends: accepted or refused by a real RTSP server, timed out by a silent one,
// failed on a closed port, cancelled from another thread, or rejected for its arguments. Tests
// build their record here and pass it to QX_NET_Login, then check both the result and the handle,
// which must be invalid after a failure. The record starts zeroed and each copy stops one byte
// short of its array, so the strings stay terminated and longer input is cut. The time-out is set
// through a call that takes no handle, so the fixture puts the default back after each test.
QX_NET_LOGIN_INFO LoginRecord(const char* user, const char* password, uint16_t port,
                              const char* address = "127.0.0.1") {
    QX_NET_LOGIN_INFO info{};
    std::strncpy(info.szUserName, user, sizeof(info.szUserName) - 1);
    std::strncpy(info.szPassword, password, sizeof(info.szPassword) - 1);
    std::strncpy(info.szAddress, address, sizeof(info.szAddress) - 1);
    info.wPort = port;
    info.nLoginValue = QX_LOGIN_VALUE;
    return info;
}

class QxNetLogin : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(QX_NET_Init(), QX_OK); }
    // Runs even when a fatal assertion ends the test body early, so a 300 ms or 20 s limit does
    // not carry over into the next test.
    void TearDown() override { QX_NET_SetTimeout(QX_NET_DEFAULT_TIMEOUT_MS); }
};

TEST_F(QxNetLogin, ThirdPartyServerAcceptsOnlyTheRightPasswordWithItsScheme) {
    struct Case {
        const char* auth;
        const char* password;
        int expected;
    };
    // The password holds a colon, the character Basic authentication also puts between user and
    // password, so only the first colon may be taken as the separator. The wrong ones differ by
    // one letter, by case, or are empty.
    const Case cases[] = {
        {"digest", "s3cret:pw", QX_OK},      {"digest", "s3cret:px", QX_ERR_AUTH},
        {"digest", "", QX_ERR_AUTH},         {"basic", "s3cret:pw", QX_OK},
        {"basic", "S3CRET:PW", QX_ERR_AUTH},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.auth) + " with '" + c.password + "'");
        sdktest::GstRtspServer server("operator", "s3cret:pw", c.auth);
        ASSERT_TRUE(server.Ready()) << server.Error();
        const auto info = LoginRecord("operator", c.password, server.Port());
        // Starts at a value that is not the invalid handle, so the check after a refusal proves
        // that the login overwrote it.
        QX_HANDLE handle = 12345;
        EXPECT_EQ(QX_NET_Login(&handle, &info), c.expected);
        if (c.expected == QX_OK) {
            EXPECT_NE(handle, QX_INVALID_HANDLE);
            EXPECT_EQ(QX_NET_Logout(handle), QX_OK);
            // The first logout ends the handle, so using it again is an error and not a harmless
            // repeat.
            EXPECT_EQ(QX_NET_Logout(handle), QX_ERR_BAD_HANDLE);
        } else {
            EXPECT_EQ(handle, QX_INVALID_HANDLE);
        }
    }
}

TEST_F(QxNetLogin, WrongUserIsRefusedLikeAWrongPassword) {
    sdktest::GstRtspServer server("operator", "pw", "digest");
    ASSERT_TRUE(server.Ready()) << server.Error();
    // The password is right and only the user differs; the caller gets the same code as for a
    // wrong password and cannot tell the two apart.
    const auto info = LoginRecord("admin", "pw", server.Port());
    QX_HANDLE handle = 0;
    EXPECT_EQ(QX_NET_Login(&handle, &info), QX_ERR_AUTH);
}

TEST_F(QxNetLogin, SilentServerTimesOut) {
    sdktest::SilentServer server;
    ASSERT_EQ(QX_NET_SetTimeout(300), QX_OK);
    const auto info = LoginRecord("admin", "pw", server.Port());
    QX_HANDLE handle = 7;
    const auto start = Clock::now();
    EXPECT_EQ(QX_NET_Login(&handle, &info), QX_ERR_TIMEOUT);
    const auto elapsed = Clock::now() - start;
    EXPECT_EQ(handle, QX_INVALID_HANDLE);
    // The lower bound sits 50 ms under the 300 ms limit to allow for timer slack, and shows that
    // the login really waited. The upper bound leaves room for a slow machine.
    EXPECT_GE(elapsed, milliseconds(250));
    EXPECT_LT(elapsed, milliseconds(3000));
}

TEST_F(QxNetLogin, NothingListeningIsAConnectFailure) {
    const auto info = LoginRecord("admin", "pw", sdktest::ClosedPort());
    QX_HANDLE handle = 0;
    EXPECT_EQ(QX_NET_Login(&handle, &info), QX_ERR_CONNECT);
    EXPECT_EQ(handle, QX_INVALID_HANDLE);
}

TEST_F(QxNetLogin, CancelFromAnotherThreadEndsAPendingLoginPromptly) {
    sdktest::SilentServer server;
    // Far longer than the 500 ms allowed below, so a login that ends within that bound was ended
    // by the cancel and not by its own time-out.
    ASSERT_EQ(QX_NET_SetTimeout(20'000), QX_OK);
    const auto info = LoginRecord("admin", "pw", server.Port());
    QX_HANDLE handle = QX_INVALID_HANDLE;
    // Starts at 1, which is not the expected result, so the final check depends on the login
    // thread having stored its own.
    std::atomic<int> result{1};
    std::thread login([&] { result = QX_NET_Login(&handle, &info); });

    // The handle appears before the device answers; that is what the canceller holds.
    QX_HANDLE pending = QX_INVALID_HANDLE;
    const auto wait_until = Clock::now() + milliseconds(5000);
    while (pending == QX_INVALID_HANDLE && Clock::now() < wait_until) {
        // The login thread may write this variable while the loop reads it, so the read goes
        // through an atomic reference; a plain read would be a data race.
        pending = std::atomic_ref<QX_HANDLE>(handle).load(std::memory_order_acquire);
        std::this_thread::sleep_for(milliseconds(1));
    }
    ASSERT_NE(pending, QX_INVALID_HANDLE);
    std::this_thread::sleep_for(milliseconds(100));  // the request is out and waiting
    // Taken before the cancel call, so the 500 ms cover both the call itself and the return of the
    // login thread.
    const auto cancelled_at = Clock::now();
    EXPECT_EQ(QX_NET_CancelLogin(pending), QX_OK);
    login.join();
    EXPECT_LT(Clock::now() - cancelled_at, milliseconds(500));
    EXPECT_EQ(result.load(), QX_ERR_CANCELLED);
    // A plain read is enough here, because the join orders it after everything the login thread
    // wrote.
    EXPECT_EQ(handle, QX_INVALID_HANDLE);
    EXPECT_EQ(QX_NET_CancelLogin(pending), QX_ERR_BAD_HANDLE);
}

// Same arrangement as the cancel test, but the pending login is ended by a logout. There is no
// pause once the handle shows up, so the logout may meet the login at an earlier stage.
TEST_F(QxNetLogin, LogoutOfAPendingLoginEndsItAndItsHandle) {
    sdktest::SilentServer server;
    ASSERT_EQ(QX_NET_SetTimeout(20'000), QX_OK);
    const auto info = LoginRecord("admin", "pw", server.Port());
    QX_HANDLE handle = QX_INVALID_HANDLE;
    std::atomic<int> result{1};
    std::thread login([&] { result = QX_NET_Login(&handle, &info); });
    QX_HANDLE pending = QX_INVALID_HANDLE;
    const auto wait_until = Clock::now() + milliseconds(5000);
    while (pending == QX_INVALID_HANDLE && Clock::now() < wait_until) {
        pending = std::atomic_ref<QX_HANDLE>(handle).load(std::memory_order_acquire);
        std::this_thread::sleep_for(milliseconds(1));
    }
    ASSERT_NE(pending, QX_INVALID_HANDLE);
    const auto logged_out_at = Clock::now();
    EXPECT_EQ(QX_NET_Logout(pending), QX_OK);
    login.join();
    EXPECT_LT(Clock::now() - logged_out_at, milliseconds(500));
    EXPECT_EQ(result.load(), QX_ERR_CANCELLED);
    EXPECT_EQ(handle, QX_INVALID_HANDLE);
    uint8_t buffer[364] = {};
    uint32_t length = 0;
    // The number taken while the login was pending must be dead for other calls too, not just for
    // a second logout.
    EXPECT_EQ(QX_NET_GetConfig(pending, "", CMD_GetChannelList, buffer, &length),
              QX_ERR_BAD_HANDLE);
}

TEST_F(QxNetLogin, RecordsThatCannotMakeAnAddressAreRefusedBeforeTheNetwork) {
    struct Case {
        const char* name;
        const char* address;
    };
    const Case cases[] = {
        {"empty", ""},
        {"path", "127.0.0.1/admin"},
        {"user part", "evil@127.0.0.1"},
        {"port part", "127.0.0.1:80"},
        {"query", "127.0.0.1?x"},
        {"blank", "127.0.0.1 "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto info = LoginRecord("admin", "pw", 554, c.address);
        QX_HANDLE handle = 9;
        // The code tells a refused record from a failed connection, which the closed-port test
        // sees as QX_ERR_CONNECT.
        EXPECT_EQ(QX_NET_Login(&handle, &info), QX_ERR_INVALID_ARG);
        EXPECT_EQ(handle, QX_INVALID_HANDLE);
    }
    auto unterminated = LoginRecord("admin", "pw", 554);
    // Fills the whole array, terminator included, so no zero byte is left to mark the end of the
    // password. The library has to notice this within the array's size.
    std::memset(unterminated.szPassword, 'x', sizeof(unterminated.szPassword));
    QX_HANDLE handle = 0;
    EXPECT_EQ(QX_NET_Login(&handle, &unterminated), QX_ERR_INVALID_ARG);
    EXPECT_EQ(QX_NET_Login(&handle, nullptr), QX_ERR_INVALID_ARG);
    EXPECT_EQ(QX_NET_Login(nullptr, &unterminated), QX_ERR_INVALID_ARG);
}

TEST_F(QxNetLogin, CallsOnUnknownHandlesFail) {
    uint8_t buffer[364] = {};
    uint32_t length = 0;
    // No login is made in this test, so the number stands for no session. The invalid handle gets
    // the same answer below.
    EXPECT_EQ(QX_NET_GetConfig(424242, "", CMD_GetChannelList, buffer, &length), QX_ERR_BAD_HANDLE);
    EXPECT_EQ(QX_NET_SetConfig(424242, "", CMD_UpdateFile, buffer, 1), QX_ERR_BAD_HANDLE);
    EXPECT_EQ(QX_NET_Logout(QX_INVALID_HANDLE), QX_ERR_BAD_HANDLE);
    EXPECT_EQ(QX_NET_CancelLogin(QX_INVALID_HANDLE), QX_ERR_BAD_HANDLE);
}

}  // namespace
