#pragma once
// A date-and-time entry in the fixed form "yyyy-MM-dd HH:mm:ss". Up and Down step the field
// under the caret, as a date-and-time picker does; typing is free and OK checks the text
// (the toolkit's own pickers show the locale's format and have no seconds).

#include <wx/textctrl.h>

#include "lorvex/ui/LocalDateTime.h"

namespace ui::wx {

class CDateTimeCtrl : public wxTextCtrl {
public:
    CDateTimeCtrl(wxWindow* parent, wxWindowID id, const std::string& text);

    void SetText(const std::string& text);

private:
    void OnKeyDown(wxKeyEvent& event);
    void Step(int delta);
};

}  // namespace ui::wx
