#include "lorvex/upgrade/UpgradeSdk.h"

#include <algorithm>
#include <cstring>

namespace upgrade {

namespace {

// Keeps at most 31 bytes and writes the terminator itself: a 40-byte name is cut to its first 31.
void CopyCut(char (&to)[32], const std::string& from) {
    const size_t n = std::min<size_t>(from.size(), sizeof to - 1);
    std::memcpy(to, from.data(), n);
    to[n] = '\0';
}

}  // namespace

bool CQxNetUpgradeSdk::Login(const std::string& address, const LoginParams& login,
                             uint32_t* handle) {
    QX_NET_LOGIN_INFO info{};
    CopyCut(info.szUserName, login.user);
    CopyCut(info.szPassword, login.password);
    CopyCut(info.szAddress, address);
    info.wPort = login.rtsp_port;
    info.nLoginValue = QX_LOGIN_VALUE;
    const int result = m_calls.login(handle, &info);
    std::memset(info.szPassword, 0, sizeof info.szPassword);
    return result == QX_OK && *handle != 0;
}

int CQxNetUpgradeSdk::ChannelCount(uint32_t handle) {
    QX_CHANNEL_LIST list{};
    uint32_t length = sizeof list;
    if (m_calls.get_config(handle, "", CMD_GetChannelList, &list, &length) != QX_OK) return -1;
    return static_cast<int>(list.dwCount);
}

int CQxNetUpgradeSdk::UpgradePort(uint32_t handle) {
    QX_COMMUNICATION_PORT ports{};
    uint32_t length = 0;
    if (m_calls.get_config(handle, "", CMD_GetCommunicationPort, &ports, &length) != QX_OK)
        return -1;
    return static_cast<int>(ports.dwUpgradePort);
}

bool CQxNetUpgradeSdk::StartUpgrade(uint32_t handle) {
    const uint8_t start = 1;
    return m_calls.set_config(handle, "", CMD_UpdateFile, &start, 1) == QX_OK;
}

void CQxNetUpgradeSdk::Logout(uint32_t handle) {
    if (handle != 0) m_calls.logout(handle);
}

void CQxNetUpgradeSdk::Cancel(uint32_t handle) {
    if (handle != 0) m_calls.cancel_login(handle);
}

}  // namespace upgrade
