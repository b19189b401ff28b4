// PTZ, pointing and talk travel as SET_PARAMETER bodies on the control connection.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "FakeRtspDevice.h"
#include "sdk/internal/ControlText.h"
#include "sdk/qx_net.h"

namespace {

// Exercises the PTZ, pointing and talk calls against a fake device on loopback, checking both the
// code returned to the caller and the bodies the device recorded. Each test logs in through this
// helper and then issues commands on the returned handle. A failed login is only a non-fatal
// expectation here, so a test that cannot go on without a login has to check the handle itself.
QX_HANDLE Login(uint16_t port) {
    QX_NET_LOGIN_INFO info{};
    std::strcpy(info.szUserName, "admin");
    std::strcpy(info.szPassword, "pw");
    std::strcpy(info.szAddress, "127.0.0.1");
    info.wPort = port;
    info.nLoginValue = QX_LOGIN_VALUE;
    QX_HANDLE handle = QX_INVALID_HANDLE;
    EXPECT_EQ(QX_NET_Login(&handle, &info), QX_OK);
    return handle;
}

TEST(QxNetCommand, EachCommandSendsItsBody) {
    sdktest::FakeRtspDevice device;
    const QX_HANDLE login = Login(device.Port());
    ASSERT_NE(login, QX_INVALID_HANDLE);
    // Both records start with 16, yet the expected action is 1 for CMD_PtzFirst and 16 for
    // CMD_PtzLast: the action follows the command, not the record. The second member comes out as
    // ptz.value and the last as ptz.speed.
    const QX_PTZ_CONTROL move{16, 1, 0, 5};
    const QX_PTZ_CONTROL stop{16, 0, 0, 5};
    QX_PTZ_PRESET preset{};
    preset.nPreset = 12;
    EXPECT_EQ(QX_NET_PtzControl(login, CMD_PtzFirst, &move, sizeof(move)), QX_OK);
    EXPECT_EQ(QX_NET_PtzControl(login, CMD_PtzLast, &stop, sizeof(stop)), QX_OK);
    EXPECT_EQ(QX_NET_PtzControl(login, CMD_PtzCallPreset, &preset, sizeof(preset)), QX_OK);
    EXPECT_EQ(QX_NET_Position3D(login, 1, 640, 480, 10, 20, 100, 0), QX_OK);
    EXPECT_EQ(QX_NET_StartTalk(login, nullptr, nullptr), QX_OK);
    EXPECT_EQ(QX_NET_StopTalk(login), QX_OK);
    // The comparison covers order and count as well as text, so an extra, missing or swapped body
    // fails the test. A zero rectangle height is accepted and still sent as a line of its own.
    const std::vector<std::string> expected{
        "ptz.action: 1\r\nptz.value: 1\r\nptz.speed: 5\r\n",
        "ptz.action: 16\r\nptz.value: 0\r\nptz.speed: 5\r\n",
        "ptz.preset: 12\r\n",
        "position3d.mode: 1\r\nposition3d.window-width: 640\r\nposition3d.window-height: "
        "480\r\nposition3d.x: 10\r\nposition3d.y: 20\r\nposition3d.width: "
        "100\r\nposition3d.height: 0\r\n",
        "talk.enable: 1\r\n",
        "talk.enable: 0\r\n",
    };
    EXPECT_EQ(device.Bodies(), expected);
    EXPECT_EQ(QX_NET_Logout(login), QX_OK);
}

TEST(QxNetCommand, RefusedCommandsSendNothing) {
    sdktest::FakeRtspDevice device;
    const QX_HANDLE login = Login(device.Port());
    const QX_PTZ_CONTROL move{16, 1, 0, 5};
    const QX_PTZ_PRESET preset{};
    struct Case {
        const char* name;
        int result;
        int expected;
    };
    // The calls run while this array is being built, in the order written; the loop below only
    // compares the stored results.
    const Case cases[] = {
        {"command below the PTZ range",
         QX_NET_PtzControl(login, CMD_PtzFirst - 1, &move, sizeof(move)), QX_ERR_NOT_SUPPORTED},
        {"command above the preset call",
         QX_NET_PtzControl(login, CMD_PtzCallPreset + 1, &move, sizeof(move)),
         QX_ERR_NOT_SUPPORTED},
        {"short PTZ record", QX_NET_PtzControl(login, CMD_PtzFirst, &move, sizeof(move) - 1),
         QX_ERR_INVALID_ARG},
        {"no PTZ record", QX_NET_PtzControl(login, CMD_PtzFirst, nullptr, sizeof(move)),
         QX_ERR_INVALID_ARG},
        {"short preset record",
         QX_NET_PtzControl(login, CMD_PtzCallPreset, &preset, sizeof(preset) - 1),
         QX_ERR_INVALID_ARG},
        {"empty window", QX_NET_Position3D(login, 0, 0, 480, 1, 1, 0, 0), QX_ERR_INVALID_ARG},
        {"negative rectangle", QX_NET_Position3D(login, 0, 640, 480, 1, 1, -5, 2),
         QX_ERR_INVALID_ARG},
        {"unknown login", QX_NET_StartTalk(login + 1000, nullptr, nullptr), QX_ERR_BAD_HANDLE},
    };
    for (const Case& c : cases) EXPECT_EQ(c.result, c.expected) << c.name;
    // Checked after all the refused calls, so one body from any of them fails here.
    EXPECT_TRUE(device.Bodies().empty());
    QX_NET_Logout(login);
}

TEST(QxNetCommand, DeviceRefusalIsTheCallersFailure) {
    struct Case {
        int status;
        int expected;
    };
    // 451 and 403 have result codes of their own, while 400 comes back as the general failure.
    const Case cases[] = {{451, QX_ERR_NOT_SUPPORTED}, {400, QX_ERR_FAILED}, {403, QX_ERR_AUTH}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        sdktest::FakeRtspDevice device;
        const QX_HANDLE login = Login(device.Port());
        // Set only after the login, so the refusal is meant for the talk command and the login
        // runs under the device's initial behaviour.
        device.SetParameterStatus(c.status);
        EXPECT_EQ(QX_NET_StopTalk(login), c.expected);
        QX_NET_Logout(login);
    }
}

}  // namespace
