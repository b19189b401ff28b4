/*
 * Gives the GUI tests what they need to act on real windows and judge them: language switching,
 * event pumping, layout checks, pixel checks, pictures and answers to modal dialogs. The layout
 * check walks the tree of shown children and collects readable problem texts, so a test can
 * compare the result with an empty list. The pixel check and the frame picture both work on
 * captured client areas. The functions that pump events or touch windows need a running wxWidgets
 * application and belong on its main thread.
 */
#include "tests/gui/GuiSupport.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/menu.h>
#include <wx/radiobut.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>
#include <wx/toplevel.h>
#include <wx/utils.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <vector>

#include "lorvex/i18n/LangMan.h"
#include "lorvex/ui/wx/CLorvexDialog.h"
#include "lorvex/ui/wx/ScreenCapture.h"
#include "lorvex/ui/wx/WxText.h"

namespace guitest {

const Language kEnglish{"en", i18n::kLcidEnglish, i18n::kLangEnglish};
const Language kChinese{"zh", i18n::kLcidChinese, i18n::kLangChinese};
const Language kTurkish{"tr", i18n::kLcidTurkish, i18n::kLangTurkish};

// Dialog texts go by the language ID and messages by the index, so both are set here. Setting one
// alone would leave a window in two languages.
void UseLanguage(const Language& language) {
    i18n::CLangMan& manager = i18n::LanguageManager();
    manager.LoadLanguages(i18n::kLanguageResourceType, language.lcid);
    manager.SelectLanguage(language.lcid);
    manager.SetLanguageIndex(language.message_index);
}

namespace {

// Names a window in a problem text by class, ID and label, for example: wxButton id 1045 "User".
std::string Describe(const wxWindow& window) {
    wxString label = window.GetLabel();
    return std::string(window.GetClassInfo() != nullptr
                           ? wxString(window.GetClassInfo()->GetClassName()).utf8_str()
                           : "window") +
           " id " + std::to_string(window.GetId()) + " \"" + ui::wx::FromWx(label) + "\"";
}

bool HasTextLabel(const wxWindow& window) {
    return dynamic_cast<const wxStaticText*>(&window) != nullptr ||
           dynamic_cast<const wxCheckBox*>(&window) != nullptr ||
           dynamic_cast<const wxRadioButton*>(&window) != nullptr ||
           dynamic_cast<const wxButton*>(&window) != nullptr;
}

// Checks the shown children of `parent`, then goes down into each of them. A hidden child is
// passed over with everything inside it, and so is a top-level child, whose position is not
// relative to this parent.
void Check(wxWindow& parent, std::vector<std::string>& problems) {
    // Child rectangles are relative to the parent's client area, so the area starts at 0,0.
    const wxRect area(parent.GetClientSize());
    std::vector<wxWindow*> shown;
    for (wxWindow* child : parent.GetChildren()) {
        if (child->IsTopLevel() || !child->IsShown()) continue;
        shown.push_back(child);
        const wxRect rect = child->GetRect();
        if (!area.Contains(rect)) {
            problems.push_back(Describe(*child) + " is cut by its parent " + Describe(parent));
        }
        if (HasTextLabel(*child)) {
            const wxSize best = child->GetBestSize();
            if (rect.width < best.x || rect.height < best.y) {
                problems.push_back(Describe(*child) + " is " + std::to_string(rect.width) + "x" +
                                   std::to_string(rect.height) + " but its text needs " +
                                   std::to_string(best.x) + "x" + std::to_string(best.y));
            }
            if (child->GetLabel().empty() && dynamic_cast<wxStaticBox*>(child) == nullptr) {
                problems.push_back(Describe(*child) + " has no text");
            }
        }
        if (dynamic_cast<wxChoice*>(child) != nullptr) {
            // A list: room for its longest entry and its button.
            const wxSize best = child->GetBestSize();
            if (rect.width < best.x) {
                problems.push_back(Describe(*child) + " is " + std::to_string(rect.width) +
                                   " wide but its entries need " + std::to_string(best.x));
            }
        }
        // wxTextEntry is a mix-in beside the window class, so the cast finds text fields and
        // editable combo boxes alike.
        if (auto* edit = dynamic_cast<wxTextEntry*>(child); edit != nullptr && child->IsShown()) {
            const int needed = child->GetTextExtent(edit->GetValue()).x + 4;
            // In a combo box the drop-down button takes part of the width; it is reckoned to be as
            // wide as the control is high. A box 120 wide and 30 high leaves 90 pixels for its
            // text.
            const int room = dynamic_cast<wxChoice*>(child) != nullptr
                                 ? child->GetClientSize().x - child->GetSize().y
                                 : child->GetClientSize().x;
            if (needed > room) {
                problems.push_back(
                    Describe(*child) + " shows \"" + ui::wx::FromWx(edit->GetValue()) + "\" in " +
                    std::to_string(room) + " pixels; it needs " + std::to_string(needed));
            }
        }
        Check(*child, problems);
    }
    // Compares each pair of siblings once. Rectangles that merely touch do not intersect. A
    // control drawn inside a box has to be the box's child, or the two count as overlapping.
    for (size_t i = 0; i < shown.size(); ++i) {
        for (size_t j = i + 1; j < shown.size(); ++j) {
            if (shown[i]->GetRect().Intersects(shown[j]->GetRect())) {
                problems.push_back(Describe(*shown[i]) + " overlaps " + Describe(*shown[j]));
            }
        }
    }
}

}  // namespace

std::vector<std::string> LayoutProblems(wxWindow& top) {
    std::vector<std::string> problems;
    Check(top, problems);
    return problems;
}

std::string ScreenshotPath(const std::string& name) {
    const std::filesystem::path folder = LORVEX_SCREENSHOT_DIR;
    std::filesystem::create_directories(folder);
    return (folder / (name + ".png")).string();
}

bool HasChineseFont() {
    // The answer rests on the output alone: if fc-list is not installed, the shell still runs,
    // nothing is printed and the result is false.
    std::FILE* pipe = popen("fc-list :lang=zh family 2>/dev/null", "r");
    if (pipe == nullptr) return false;
    char buffer[256];
    bool any = false;
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) any = any || buffer[0] != '\n';
    pclose(pipe);
    return any;
}

// The condition is tested before the deadline, so one that already holds returns true without
// processing events, and one met in the last round still counts.
bool RunEventsUntil(const std::function<bool()>& done, int timeout_ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        // `true` makes a nested call return quietly when a yield is already running.
        wxTheApp->Yield(true);
        wxMilliSleep(5);
    }
    return true;
}

double DrawnShare(wxWindow& window, const wxRect& rect, const wxColour& ground) {
    const wxImage picture = ui::wx::CaptureClientArea(window);
    int drawn = 0;
    int all = 0;
    for (int y = rect.y; y < rect.GetBottom(); ++y) {
        for (int x = rect.x; x < rect.GetRight(); ++x) {
            // Pixels outside the picture count neither as drawn nor in the total. With 50 of 200
            // counted pixels unlike the ground the share is 0.25; with none counted it is 0.
            if (x < 0 || y < 0 || x >= picture.GetWidth() || y >= picture.GetHeight()) continue;
            ++all;
            if (picture.GetRed(x, y) != ground.Red() || picture.GetGreen(x, y) != ground.Green() ||
                picture.GetBlue(x, y) != ground.Blue())
                ++drawn;
        }
    }
    return all == 0 ? 0.0 : static_cast<double>(drawn) / all;
}

bool SaveFramePicture(wxFrame& frame, const std::string& path) {
    ui::wx::SettleWindows();
    std::vector<wxImage> parts;
    if (wxMenuBar* bar = frame.GetMenuBar()) parts.push_back(ui::wx::CaptureClientArea(*bar));
    if (wxToolBar* toolbar = frame.GetToolBar())
        parts.push_back(ui::wx::CaptureClientArea(*toolbar));
    parts.push_back(ui::wx::CaptureClientArea(frame));
    if (wxStatusBar* status = frame.GetStatusBar())
        parts.push_back(ui::wx::CaptureClientArea(*status));
    // The parts are stacked from top to bottom: the picture is as wide as the widest and as high
    // as their sum. Heights of 25, 40, 600 and 20 make 685. A narrower part leaves black at its
    // right.
    int width = 0;
    int height = 0;
    for (const wxImage& part : parts) {
        width = std::max(width, part.GetWidth());
        height += part.GetHeight();
    }
    wxImage whole(width, height);
    int top = 0;
    for (const wxImage& part : parts) {
        whole.Paste(part, 0, top);
        top += part.GetHeight();
    }
    return ui::wx::WithTitleStrip(whole, frame.GetTitle())
        .SaveFile(ui::wx::ToWx(path), wxBITMAP_TYPE_PNG);
}

void AnswerModalDialog(int button, std::function<void(wxDialog&)> prepare) {
    // To be called before the dialog opens: the closure runs with the next pending events, which
    // is inside the modal loop if the caller opens the dialog straight away. It holds copies,
    // since this function has returned by then.
    wxTheApp->CallAfter([button, prepare] {
        for (wxWindow* top : wxTopLevelWindows) {
            auto* dialog = dynamic_cast<ui::wx::CLorvexDialog*>(top);
            if (dialog == nullptr || !dialog->IsModal()) continue;
            if (prepare) prepare(*dialog);
            wxCommandEvent press(wxEVT_BUTTON, button);
            // The dialog must have a control with this ID. The handler runs within the call and
            // may close the dialog, so the loop over the windows is left right after it.
            press.SetEventObject(dialog->FindWindow(button));
            dialog->FindWindow(button)->ProcessWindowEvent(press);
            return;
        }
        ADD_FAILURE() << "no modal dialog to answer";
    });
}

}  // namespace guitest
