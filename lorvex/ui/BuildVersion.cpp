// The program's version as the build made it: the project version and the git
// description of the checkout it was built from.

#include "BuildVersion.inc"

#include "lorvex/discovery/DeviceTable.h"
#include "lorvex/i18n/MessageTable.h"
#include "lorvex/ui/LorvexController.h"

namespace ui {
namespace {

constexpr uint32_t kMsgVersion = 13200;  // "Version %s"

}  // namespace

std::string CLorvexController::ProgramVersion() {
    return std::string(LORVEX_VERSION) + " (" + LORVEX_GIT_DESCRIBE + ")";
}

std::string CLorvexController::ProgramVersionText() {
    return discovery::FormatMessage(i18n::GetMessage(kMsgVersion), ProgramVersion());
}

}  // namespace ui
