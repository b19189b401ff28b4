// The panel's typed values, refused in the window's language before they reach a device.

#include "lorvex/command/Catalogue.h"
#include "lorvex/i18n/MessageTable.h"
#include "lorvex/operations/InputCheck.h"
#include "lorvex/ui/LorvexController.h"

namespace ui {

bool CLorvexController::RefuseUnlessAddresses(const std::array<TypedAddress, 3>& fields) {
    for (const auto& field : fields) {
        if (operations::ParseDottedIpv4(field.text)) continue;
        m_prompter.ShowMessage(i18n::GetMessage(field.message));
        m_view.FocusControl(field.control);
        return false;
    }
    return true;
}

bool CLorvexController::RefuseOptionLikeOsdName(const std::string& name) {
    if (!command::ReadsAsOption(name)) return false;
    m_prompter.ShowMessage(i18n::GetMessage(operations::kMsgOsdNameOption));
    m_view.FocusControl(ctrl::kOsdText);
    return true;
}

}  // namespace ui
