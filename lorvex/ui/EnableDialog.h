#pragma once
// The generic enable dialog (resource 174): one check box, with the caption the operation
// gives ("DHCP", "IP ADAPTIVE", "PTZ", "HK32Nvr", "NightFace").

#include <string>

#include "lorvex/ui/DialogCheck.h"

namespace ui {

struct EnableValues {
    std::string caption;
    bool enabled = false;
    friend bool operator==(const EnableValues&, const EnableValues&) = default;
};

class EnableDialog {
public:
    static constexpr int kDialogId = 174;
    static constexpr int kEnableCtrl = 1158;

    static EnableValues Defaults(std::string caption) {
        return EnableValues{std::move(caption), false};
    }
    static DialogCheck Accept(bool enable_checked, EnableValues& values) {
        values.enabled = enable_checked;
        return DialogCheck::Accept();
    }
};

}  // namespace ui
