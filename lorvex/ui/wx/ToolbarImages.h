#pragma once
// The toolbar's six button images (40 x 36, with alpha), drawn at build time and embedded.

#include <wx/bitmap.h>
#include <wx/toolbar.h>

namespace ui::wx {

enum class ToolbarImageState { kNormal, kDisabled, kHot };

// The image of toolbar button `index` (0 … 5, in the order of ui::cmd::kToolbarCommands);
// an invalid bitmap for another index.
wxBitmap ToolbarBitmap(int index, ToolbarImageState state);
// The same looked up by command number (32777, 32778, 32776, 32784, 32783, 32785).
wxBitmap ToolbarBitmapForCommand(int command, ToolbarImageState state);

// Adds the six buttons with their normal and disabled images and their tool tips in the
// current message language, then realises the bar. The tool ids are the command numbers
// through ToWxId (WxCommandIds.h).
// (The hot images are for bars that draw a hover look themselves.)
void AddToolbarButtons(wxToolBar& toolbar);
// Tool tips again, after a language switch.
void RelabelToolbarButtons(wxToolBar& toolbar);

}  // namespace ui::wx
