/*
 * Proposes the addresses the dialog opens with and turns its controls back into three host-order
 * values. On OK all three are parsed first and then checked in the order address, mask, gateway,
 * so the first bad one decides the message and focus.
 */
#include "lorvex/ui/IpSettingDialog.h"

#include "common/platform/Ipv4.h"
#include "lorvex/i18n/MessageTable.h"

namespace ui {

constexpr uint32_t kSetIpCommand = 32777;

uint32_t IpSettingDialog::PrefillAddress(std::string_view ip_text) {
    if (ip_text.size() <= 6) return kDefaultAddress;
    return platform::ParseIpv4(ip_text).value_or(platform::kIpv4Broadcast);
}

IpSettingValues IpSettingDialog::Opening(uint32_t address) {
    return IpSettingValues{address, kProposedMask, (address & 0xFFFFFF00u) | 1u};
}

std::string IpSettingDialog::Caption() {
    std::string caption = i18n::GetMessage(kCaptionMessage);
    return caption.empty() ? i18n::GetMessage(kSetIpCommand) : caption;
}

DialogCheck IpSettingDialog::Accept(const IpSettingControls& controls, IpSettingValues& values) {
    const auto address = operations::ParseIpFields(controls.address);
    const auto mask = operations::ParseIpFields(controls.mask);
    const auto gateway = operations::ParseIpFields(controls.gateway);
    FieldReader reader;
    reader.Check(address.has_value(), kAddressCtrl,
                 i18n::GetMessage(operations::kMsgAddressInvalid));
    reader.Check(mask.has_value(), kMaskCtrl, i18n::GetMessage(operations::kMsgMaskInvalid));
    reader.Check(gateway.has_value(), kGatewayCtrl,
                 i18n::GetMessage(operations::kMsgGatewayInvalid));
    if (reader.Failed()) return reader.Result();
    // Reached only when all three hold a value; a refusal leaves `values` untouched.
    values = IpSettingValues{*address, *mask, *gateway};
    return DialogCheck::Accept();
}

}  // namespace ui
