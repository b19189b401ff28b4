/*
 * Checks the audio dialog's input on OK: the text passes the field reader, is matched against the
 * listed input types and only then reaches the caller's values.
 */
#include "lorvex/ui/AudioDialog.h"

#include <cctype>

namespace ui {
namespace {

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // toupper is defined only for unsigned char values and EOF, hence the casts.
        if (std::toupper(static_cast<unsigned char>(a[i])) !=
            std::toupper(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

}  // namespace

DialogCheck AudioDialog::Accept(bool enable_checked, std::string_view input_text,
                                AudioValues& values) {
    FieldReader reader;
    std::string input;
    if (!reader.Text(kInputTypeCtrl, input_text, kInputTypeMaxChars, input)) return reader.Result();
    for (const char* item : kInputTypes) {
        // " mic " becomes "MIC", the exact spelling InputTypeCode compares with. A text that
        // matches no entry is kept as the reader delivered it.
        if (EqualsIgnoringCase(Trimmed(input), item)) input = item;
    }
    values.enabled = enable_checked;
    values.input_type = input;
    return DialogCheck::Accept();
}

}  // namespace ui
