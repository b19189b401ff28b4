#pragma once
// The SDK calls beside the transfer: the login that proves a device may be upgraded, its
// communication port and the upgrade start. CQxNetUpgradeSdk is the real one over qx_net;
// tests use a fake.

#include <cstdint>
#include <string>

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

class CQxNetUpgradeSdk final : public IUpgradeSdk {
public:
    bool Login(const std::string& address, const LoginParams& login, uint32_t* handle) override;
    int ChannelCount(uint32_t handle) override;
    int UpgradePort(uint32_t handle) override;
    bool StartUpgrade(uint32_t handle) override;
    void Logout(uint32_t handle) override;
    void Cancel(uint32_t handle) override;
};

}  // namespace upgrade
