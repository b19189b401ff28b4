// Apart from UpgradeSdk.cpp: a program that loads qx_net itself does not link it through here.

#include "lorvex/upgrade/UpgradeSdk.h"
#include "sdk/qx_net.h"

namespace upgrade {

const QxNetCalls& LinkedQxNet() {
    static const QxNetCalls calls{QX_NET_Login, QX_NET_GetConfig, QX_NET_SetConfig, QX_NET_Logout,
                                  QX_NET_CancelLogin};
    return calls;
}

CQxNetUpgradeSdk::CQxNetUpgradeSdk() : CQxNetUpgradeSdk(LinkedQxNet()) {}

}  // namespace upgrade
