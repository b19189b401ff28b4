#pragma once
// What the X server shows in a part of the screen, popup menus and other windows over the
// window included (a window's own DC sees only the window).

#include <wx/gdicmn.h>
#include <wx/image.h>

namespace guitest {

// An invalid image when the display cannot be read; `area` is cut to the screen.
wxImage CaptureScreenArea(const wxRect& area);

}  // namespace guitest
