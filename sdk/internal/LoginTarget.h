#pragma once
// What the stream half of the networking library needs of a login: where the device is
// and the credentials the login proved, and a way to be ended by QX_NET_CancelLogin.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "sdk/qx_types.h"

namespace qxnet {

struct LoginTarget {
    std::string address;
    uint16_t port = 0;
    std::string user;
    std::string password;
    // Increases with every QX_NET_CancelLogin or QX_NET_Logout of the handle; a call that
    // read it before it started is cancelled once it changes.
    std::function<uint64_t()> cancel_epoch;
};

// The target of a finished login; nothing for an unknown or still pending handle.
std::optional<LoginTarget> FindLoginTarget(QX_HANDLE login);

}  // namespace qxnet
