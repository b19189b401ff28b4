#pragma once
// The SDK calls beside the transfer: the login that proves a device may be upgraded, its
// communication port and the upgrade start. CQxNetUpgradeSdk is the real one over qx_net;
// tests use a fake.

#include <cstdint>
#include <string>

#include "sdk/qx_types.h"

namespace upgrade {

struct LoginParams {
    std::string user;
    std::string password;
    uint16_t rtsp_port = 554;
};

class IUpgradeSdk {
public:
    virtual ~IUpgradeSdk() = default;
    // True with *handle set on success. The handle is stored (atomically) before the device
    // is contacted, so another thread may read it through std::atomic_ref and cancel.
    virtual bool Login(const std::string& address, const LoginParams& login, uint32_t* handle) = 0;
    // The number of channels, or -1 when the query failed.
    virtual int ChannelCount(uint32_t handle) = 0;
    // The upgrade port of the communication port record, or -1.
    virtual int UpgradePort(uint32_t handle) = 0;
    virtual bool StartUpgrade(uint32_t handle) = 0;
    virtual void Logout(uint32_t handle) = 0;
    // From another thread: ends a login or call in progress on `handle`.
    virtual void Cancel(uint32_t handle) = 0;
};

// The qx_net calls an upgrade makes, so that a program may load the library only when it
// upgrades (lorvex-cli: every library linked in costs each start).
struct QxNetCalls {
    int (*login)(QX_HANDLE* handle, const QX_NET_LOGIN_INFO* info);
    int (*get_config)(QX_HANDLE handle, const char* channel, uint32_t command, void* buffer,
                      uint32_t* length);
    int (*set_config)(QX_HANDLE handle, const char* channel, uint32_t command, const void* buffer,
                      uint32_t length);
    int (*logout)(QX_HANDLE handle);
    int (*cancel_login)(QX_HANDLE handle);
};

// The calls of the qx_net linked into the program (QxNetLinked.cpp, which links qx_net).
const QxNetCalls& LinkedQxNet();

class CQxNetUpgradeSdk final : public IUpgradeSdk {
public:
    // Over the linked qx_net.
    CQxNetUpgradeSdk();
    explicit CQxNetUpgradeSdk(const QxNetCalls& calls) : m_calls(calls) {}

    bool Login(const std::string& address, const LoginParams& login, uint32_t* handle) override;
    int ChannelCount(uint32_t handle) override;
    int UpgradePort(uint32_t handle) override;
    bool StartUpgrade(uint32_t handle) override;
    void Logout(uint32_t handle) override;
    void Cancel(uint32_t handle) override;

private:
    QxNetCalls m_calls;
};

}  // namespace upgrade
