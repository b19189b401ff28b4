#pragma once
// Toolbar facts shared by the toolkit classes: button size and tool-tip texts.

#include <string>

namespace ui {

constexpr int kToolbarImageWidth = 40;
constexpr int kToolbarImageHeight = 36;
constexpr size_t kToolTipMaxChars = 79;

// The tool tip of a toolbar command: its message in the current language, at most 79
// characters (cut on a character boundary); empty when the message is.
std::string ToolbarToolTip(int command);

// `text` cut to at most `max_chars` characters of UTF-8, never inside one.
std::string CutToCharacters(std::string text, size_t max_chars);

}  // namespace ui
