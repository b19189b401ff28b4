#pragma once
// The IP-setting dialog (resource 132): address, mask and gateway of the IP-setting run.
// Every opening shows the caller's address with mask 255.255.255.0 and gateway a.b.c.1.

#include <cstdint>
#include <string>
#include <string_view>

#include "lorvex/operations/InputCheck.h"
#include "lorvex/ui/DialogCheck.h"

namespace ui {

// Addresses in host byte order, as the platform layer keeps them.
struct IpSettingValues {
    uint32_t address = 0;
    uint32_t mask = 0;
    uint32_t gateway = 0;
    friend bool operator==(const IpSettingValues&, const IpSettingValues&) = default;
};

// The three address controls as the user left them: each field as typed.
struct IpSettingControls {
    operations::IpFields address;
    operations::IpFields mask;
    operations::IpFields gateway;
};

class IpSettingDialog {
public:
    static constexpr int kDialogId = 132;
    static constexpr int kAddressCtrl = 1027;
    static constexpr int kMaskCtrl = 1028;
    static constexpr int kGatewayCtrl = 1029;
    static constexpr uint32_t kCaptionMessage = 2060;
    static constexpr uint32_t kDefaultAddress = 0xC0A80202u;  // 192.168.2.2
    static constexpr uint32_t kProposedMask = 0xFFFFFF00u;

    // The address the run pre-fills from the first ticked row's IP text: a text longer
    // than 6 characters is converted (255.255.255.255 when it is no address), a shorter
    // one gives 192.168.2.2.
    static uint32_t PrefillAddress(std::string_view ip_text);

    // What the controls show on opening for the caller's address.
    static IpSettingValues Opening(uint32_t address);

    // Message 2060, or the command's own name while the table has no text for it.
    static std::string Caption();

    // Each control's four fields must be numbers 0 … 255: a blank field, a letter or a
    // larger number is refused naming the control, never read as 0 or 255.
    static DialogCheck Accept(const IpSettingControls& controls, IpSettingValues& values);
};

}  // namespace ui
