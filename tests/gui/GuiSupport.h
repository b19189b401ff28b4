#pragma once
// Helpers of the GUI tests: language switching, layout checks and screenshots.

#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/window.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace guitest {

struct Language {
    const char* name;  // "en", "zh", "tr": the file name suffix of screenshots
    uint32_t lcid;
    int message_index;
};
inline void PrintTo(const Language& language, std::ostream* out) {
    *out << language.name;
}
extern const Language kEnglish;
extern const Language kChinese;
extern const Language kTurkish;

// Makes `language` the language of dialogs (language file) and messages.
void UseLanguage(const Language& language);

// Problems a user would see in a shown window: a control cut by its parent, one that is
// smaller than its text needs, two controls on top of each other, an empty label.
std::vector<std::string> LayoutProblems(wxWindow& top);

// <build>/screenshots/<name>.png; the folder is made on first use.
std::string ScreenshotPath(const std::string& name);

// Whether fontconfig knows a font that covers Chinese (fc-list :lang=zh).
bool HasChineseFont();

// Processes pending events until `done` or `timeout_ms` pass; false on time-out.
bool RunEventsUntil(const std::function<bool()>& done, int timeout_ms = 5000);

// The share of a window's pixels inside `rect` (its client coordinates) that are not `ground`:
// how much of a control in that window is drawn on the screen.
double DrawnShare(wxWindow& window, const wxRect& rect, const wxColour& ground);

// The frame as the user sees it (menu bar, toolbar, client area and status bar under its
// title) into a PNG file.
bool SaveFramePicture(wxFrame& frame, const std::string& path);

// Once the modal loop of one of our dialogs runs: lets `prepare` set its controls, then
// presses `button`.
void AnswerModalDialog(int button, std::function<void(wxDialog&)> prepare = {});

}  // namespace guitest
