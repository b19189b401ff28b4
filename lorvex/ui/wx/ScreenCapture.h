#pragma once
// Pictures of windows for the screenshots of tests and the gallery. Without a window
// manager (Xvfb) no title bar is drawn, so a dialog's picture gets its caption drawn above
// the client area, in a strip of its own.

#include <wx/image.h>
#include <wx/window.h>

#include <string>

namespace ui::wx {

// The client area of a shown window as it is on the screen now.
wxImage CaptureClientArea(wxWindow& window);
// `client` below a title strip that shows `title`.
wxImage WithTitleStrip(const wxImage& client, const wxString& title);
// Captures a shown top-level window (with its title strip) into a PNG file.
bool SaveWindowPicture(wxWindow& window, const std::string& png_path);

// Lets the window system draw everything pending (a few passes of the event loop).
void SettleWindows(int passes = 12);

}  // namespace ui::wx
