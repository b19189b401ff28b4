#pragma once
// Reading a dialog's controls back on OK, the way dialog data exchange does: the controls
// are read in order, and the first value that is not a number, out of its range or too long
// stops the reading with the standard message and the focus on that control.

#include <cstddef>
#include <string>
#include <string_view>

namespace ui {

// Outcome of a dialog's OK: accepted, or refused with the message to show and the control
// to put the focus on; the dialog stays open.
struct DialogCheck {
    bool accepted = true;
    std::string message;
    int focus_control = 0;

    static DialogCheck Accept() { return {}; }
    static DialogCheck Refuse(int control, std::string text) {
        return DialogCheck{false, std::move(text), control};
    }
};

// The standard messages of data exchange, in the current message language.
std::string IntegerRequiredMessage();
std::string IntegerRangeMessage(long long min, long long max);
std::string TextTooLongMessage(size_t max_chars);

// Number of characters (code points) of a UTF-8 text.
size_t CharacterCount(std::string_view utf8);

class FieldReader {
public:
    // An integer as typed: blanks around it, an optional sign, digits. Not a number gives
    // the integer message; outside [min, max] the range message.
    bool Int(int control, std::string_view text, int min, int max, int& out);
    // A text of at most `max_chars` characters (the edit's length limit stops typing; a
    // longer text can only come from the caller).
    bool Text(int control, std::string_view text, size_t max_chars, std::string& out);

    // A dialog's own check, in reading order: refuses with `message` when `ok` is false.
    bool Check(bool ok, int control, const std::string& message);

    bool Failed() const { return !m_check.accepted; }
    const DialogCheck& Result() const { return m_check; }

private:
    DialogCheck m_check;
};

// The integer of a typed text (blanks around it allowed); `out` is set only for kNumber.
enum class TypedInt { kNumber, kNotNumber, kTooLarge };
TypedInt ParseTypedInt(std::string_view text, long long& out);

}  // namespace ui
