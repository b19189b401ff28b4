/*
 * Turns Up and Down into steps on a date-and-time text: OnKeyDown calls Step, which parses the
 * text, changes the field at the caret and writes the result back through SetText.
 */
#include "lorvex/ui/wx/CDateTimeCtrl.h"

#include "lorvex/ui/wx/WxText.h"

namespace ui::wx {

CDateTimeCtrl::CDateTimeCtrl(wxWindow* parent, wxWindowID id, const std::string& text)
    : wxTextCtrl(parent, id, ToWx(text), wxDefaultPosition, wxDefaultSize) {
    SetMaxLength(19);
    SetMinSize(wxSize(GetTextExtent("0000-00-00 00:00:00").x + 24, -1));
    Bind(wxEVT_KEY_DOWN, &CDateTimeCtrl::OnKeyDown, this);
}

void CDateTimeCtrl::SetText(const std::string& text) {
    // Step picks its field by the caret, so the caret is put back after the text is replaced and
    // repeated presses stay on one field.
    const long caret = GetInsertionPoint();
    ChangeValue(ToWx(text));
    SetInsertionPoint(caret);
}

void CDateTimeCtrl::OnKeyDown(wxKeyEvent& event) {
    switch (event.GetKeyCode()) {
        case WXK_UP:
        case WXK_NUMPAD_UP:
            Step(1);
            break;
        case WXK_DOWN:
        case WXK_NUMPAD_DOWN:
            Step(-1);
            break;
        default:
            event.Skip();
    }
}

void CDateTimeCtrl::Step(int delta) {
    std::optional<LocalDateTime> time = ParseLocalDateTime(FromWx(GetValue()));
    if (!time) {
        wxBell();
        return;
    }
    // Fields by caret position: yyyy-MM-dd HH:mm:ss
    const long caret = GetInsertionPoint();
    // Each limit is the caret position just after the field's last digit: a caret at 4 still means
    // the year, at 5 the month.
    int* field = caret <= 4    ? &time->year
                 : caret <= 7  ? &time->month
                 : caret <= 10 ? &time->day
                 : caret <= 13 ? &time->hour
                 : caret <= 16 ? &time->minute
                               : &time->second;
    *field += delta;
    // Through the clock, so a step over a boundary carries (23:59:59 + 1 s is the next day).
    const int64_t seconds = EpochFromLocalDateTime(*time);
    // A result that does not survive formatting and parsing leaves the old text in place.
    const std::optional<LocalDateTime> stepped =
        ParseLocalDateTime(FormatLocalDateTime(LocalDateTimeFromEpoch(seconds)));
    if (!stepped) {
        wxBell();
        return;
    }
    SetText(FormatLocalDateTime(*stepped));
}

}  // namespace ui::wx
