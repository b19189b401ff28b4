/*
 * Values become control texts in Opening, and Accept checks those texts and turns them back into
 * values. The caller's values are replaced as a whole, and only after server, port and heartbeat
 * have passed, so a refused entry leaves them untouched.
 */
#include "lorvex/ui/NvrSettingDialog.h"

#include "lorvex/i18n/MessageTable.h"

namespace ui {

NvrSettingControls NvrSettingDialog::Opening(const NvrSettingValues& values) {
    return NvrSettingControls{operations::IpFieldsOf(values.server), std::to_string(values.port),
                              std::to_string(values.heartbeat_s), values.enabled};
}

std::string NvrSettingDialog::Caption() {
    return i18n::GetMessage(kCaptionMessage);
}

DialogCheck NvrSettingDialog::Accept(const NvrSettingControls& controls, NvrSettingValues& values) {
    FieldReader reader;
    int port = 0;
    int heartbeat = 0;
    const auto server = operations::ParseIpFields(controls.server);
    reader.Check(server.has_value(), kServerCtrl, i18n::GetMessage(operations::kMsgServerInvalid));
    reader.Int(kPortEdit, controls.port, kMinPort, kMaxPort, port);
    reader.Int(kHeartbeatEdit, controls.heartbeat, kMinHeartbeat, kMaxHeartbeat, heartbeat);
    // This return must come before the assignment: an unparsable address leaves server empty, and
    // the next line dereferences it without a test.
    if (reader.Failed()) return reader.Result();
    values = NvrSettingValues{controls.enabled, *server, port, heartbeat};
    return DialogCheck::Accept();
}

}  // namespace ui
