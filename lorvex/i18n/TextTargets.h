#pragma once
// What the language manager needs from a window system to put texts into dialogs and
// menus. The GUI implements these two small interfaces over its own widgets; tests use
// plain trees. Texts are UTF-8.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace i18n {

// A dialog or one of its controls.
class ITextWindow {
public:
    virtual ~ITextWindow() = default;
    // The control id from the dialog's design; 0 for the dialog itself (its caption) and
    // -1 for a window the design does not name (a panel, a sizer's box), whose children are
    // still visited.
    virtual int GetTextId() const = 0;
    virtual void SetText(const std::string& text) = 0;
    // Calls `visit` for each direct child; the manager descends by itself.
    virtual void ForEachChild(const std::function<void(ITextWindow&)>& visit) = 0;
};

// A menu or popup, its items addressed by position from 0.
class ITextMenu {
public:
    enum class ItemKind { kSeparator, kCommand, kPopup };

    virtual ~ITextMenu() = default;
    virtual size_t GetItemCount() const = 0;
    virtual ItemKind GetItemKind(size_t position) const = 0;
    // The command id of a command item.
    virtual uint32_t GetCommandId(size_t position) const = 0;
    virtual void SetItemText(size_t position, const std::string& text) = 0;
    // Calls `visit` with the popup of a popup item.
    virtual void VisitPopup(size_t position, const std::function<void(ITextMenu&)>& visit) = 0;
};

}  // namespace i18n
