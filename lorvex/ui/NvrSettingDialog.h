#pragma once
// The NVR-setting dialog (resource 146): the central monitoring server the ticked devices
// register with. Each opening shows the caller's values (the defaults unless set).

#include <cstdint>
#include <string>

#include "lorvex/operations/InputCheck.h"
#include "lorvex/ui/DialogCheck.h"

namespace ui {

struct NvrSettingValues {
    bool enabled = false;
    uint32_t server = 0xC0A801D4u;  // 192.168.1.212, host byte order
    int port = 554;
    int heartbeat_s = 5;
    friend bool operator==(const NvrSettingValues&, const NvrSettingValues&) = default;
};

// The controls as the user left them: edits as typed.
struct NvrSettingControls {
    operations::IpFields server;
    std::string port;
    std::string heartbeat;
    bool enabled = false;
};

class NvrSettingDialog {
public:
    static constexpr int kDialogId = 146;
    static constexpr int kServerCtrl = 1008;
    static constexpr int kPortEdit = 1067;
    static constexpr int kHeartbeatEdit = 1068;
    static constexpr int kEnableCheck = 1070;
    static constexpr uint32_t kCaptionMessage = 10036;
    static constexpr int kMinHeartbeat = 1;
    static constexpr int kMaxHeartbeat = 3600;
    // A port the device could not use is refused here rather than sent.
    static constexpr int kMinPort = 1;
    static constexpr int kMaxPort = 65535;

    static NvrSettingControls Opening(const NvrSettingValues& values);
    static std::string Caption();
    static DialogCheck Accept(const NvrSettingControls& controls, NvrSettingValues& values);
};

}  // namespace ui
