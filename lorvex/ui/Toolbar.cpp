/*
 * Looks up a command's message and shortens it for a tool tip, counting UTF-8 characters rather
 * than bytes.
 */
#include "lorvex/ui/Toolbar.h"

#include "lorvex/i18n/MessageTable.h"

namespace ui {

std::string ToolbarToolTip(int command) {
    // Tested before the cast, which would turn a negative number into a huge message id.
    if (command <= 0) return {};
    return CutToCharacters(i18n::GetMessage(static_cast<uint32_t>(command)), kToolTipMaxChars);
}

std::string CutToCharacters(std::string text, size_t max_chars) {
    size_t chars = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // Continuation bytes (10xxxxxx) are not counted, so a cut lands on a lead byte: C3 A9 61
        // with a limit of 1 is cut at index 2.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        if (chars == max_chars) {
            text.resize(i);
            break;
        }
        ++chars;
    }
    return text;
}

}  // namespace ui
