#pragma once
// The one thing the core needs to tell a person directly: a modal message. The GUI installs
// a handler that shows a message box (and blocks the calling thread until it is closed);
// the command-line programs print to standard error.

#include <functional>
#include <string>

namespace platform {

using MessageBoxHandler = std::function<void(const std::string& text)>;

// Shows `text` through the installed handler; callable from any thread.
void ShowMessageBox(const std::string& text);
// Installs a handler (nullptr restores the default) and returns the previous one.
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);

}  // namespace platform
