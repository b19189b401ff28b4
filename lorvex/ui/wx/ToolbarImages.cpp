/*
 * Turns the embedded RGBA art into wx bitmaps and fills a toolbar with them. A position in
 * cmd::kToolbarCommands ties the parts together: it is the first index into kToolbarArt, and the
 * command found there gives the tool id and the tool tip. RelabelToolbarButtons finds the tools by
 * those same ids, so the buttons have to be added first.
 */
#include "lorvex/ui/wx/ToolbarImages.h"

#include <wx/image.h>

#include <cstdlib>
#include <cstring>

#include "lorvex/ui/CommandIds.h"
#include "lorvex/ui/Toolbar.h"
#include "lorvex/ui/wx/WxCommandIds.h"
#include "lorvex/ui/wx/WxText.h"

namespace ui::wx {
namespace {

#include "ToolbarArt.inc"

constexpr int kPixels = kToolbarImageWidth * kToolbarImageHeight;
// ToImage gets a bare pointer and reads kPixels * 4 bytes from it: 40 x 36 makes 1440 pixels, 5760
// bytes.
static_assert(sizeof(kToolbarArt[0][0]) == static_cast<size_t>(kPixels) * 4, "art of another size");

wxImage ToImage(const unsigned char* rgba) {
    // wxImage takes malloc'ed planes of its own.
    auto* rgb = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(kPixels) * 3));
    auto* alpha = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(kPixels)));
    // Splits the interleaved bytes into two planes: pixel 2 copies bytes 8 to 10 to rgb + 6 and
    // byte 11 to alpha[2].
    for (int i = 0; i < kPixels; ++i) {
        const auto p = static_cast<size_t>(i);
        std::memcpy(rgb + p * 3, rgba + p * 4, 3);
        alpha[p] = rgba[p * 4 + 3];
    }
    return wxImage(kToolbarImageWidth, kToolbarImageHeight, rgb, alpha);
}

}  // namespace

wxBitmap ToolbarBitmap(int index, ToolbarImageState state) {
    if (index < 0 || index >= static_cast<int>(cmd::kToolbarCommands.size())) return wxBitmap();
    // The enumerators' order must match the art's second dimension: normal 0, disabled 1, hot 2.
    return wxBitmap(ToImage(kToolbarArt[index][static_cast<int>(state)]));
}

wxBitmap ToolbarBitmapForCommand(int command, ToolbarImageState state) {
    for (size_t i = 0; i < cmd::kToolbarCommands.size(); ++i) {
        if (cmd::kToolbarCommands[i] == command) return ToolbarBitmap(static_cast<int>(i), state);
    }
    return wxBitmap();
}

void AddToolbarButtons(wxToolBar& toolbar) {
    toolbar.SetToolBitmapSize(wxSize(kToolbarImageWidth, kToolbarImageHeight));
    for (size_t i = 0; i < cmd::kToolbarCommands.size(); ++i) {
        const int command = cmd::kToolbarCommands[i];
        const wxString tip = ToWx(ToolbarToolTip(command));
        toolbar.AddTool(
            ToWxId(command), tip, ToolbarBitmap(static_cast<int>(i), ToolbarImageState::kNormal),
            ToolbarBitmap(static_cast<int>(i), ToolbarImageState::kDisabled), wxITEM_NORMAL, tip);
    }
    toolbar.Realize();
}

void RelabelToolbarButtons(wxToolBar& toolbar) {
    for (int command : cmd::kToolbarCommands)
        toolbar.SetToolShortHelp(ToWxId(command), ToWx(ToolbarToolTip(command)));
}

}  // namespace ui::wx
