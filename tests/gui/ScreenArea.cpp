#include "tests/gui/ScreenArea.h"

// Xlib last: its macros (Status, None, Bool) would clash with the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>

namespace guitest {

wxImage CaptureScreenArea(const wxRect& area) {
    // A connection of its own: GTK's stays untouched.
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return {};
    const int screen = DefaultScreen(display);
    // An area outside the screen would be an X error, which ends the program.
    const int left = std::max(area.x, 0);
    const int top = std::max(area.y, 0);
    const int right = std::min(area.x + area.width, DisplayWidth(display, screen));
    const int bottom = std::min(area.y + area.height, DisplayHeight(display, screen));
    wxImage picture;
    if (right > left && bottom > top) {
        const auto width = static_cast<unsigned>(right - left);
        const auto height = static_cast<unsigned>(bottom - top);
        if (XImage* image = XGetImage(display, RootWindow(display, screen), left, top, width,
                                      height, AllPlanes, ZPixmap)) {
            picture.Create(static_cast<int>(width), static_cast<int>(height));
            for (int y = 0; y < static_cast<int>(height); ++y) {
                for (int x = 0; x < static_cast<int>(width); ++x) {
                    const unsigned long pixel = XGetPixel(image, x, y);
                    picture.SetRGB(x, y, static_cast<unsigned char>(pixel >> 16 & 0xFF),
                                   static_cast<unsigned char>(pixel >> 8 & 0xFF),
                                   static_cast<unsigned char>(pixel & 0xFF));
                }
            }
            XDestroyImage(image);
        }
    }
    XCloseDisplay(display);
    return picture;
}

}  // namespace guitest
