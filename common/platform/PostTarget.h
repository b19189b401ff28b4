#pragma once
// The stand-in for a window handle: something a library posts messages to (status codes,
// alarm texts) and, for a video window, hands decoded pictures to. Posting never blocks
// and may come from any thread; the target delivers on its owner's thread. A message owns
// what it carries, so a message that is dropped leaks nothing.
//
// A target must outlive every component that was given it.
//
// Header-only: a host program subclasses PostTarget against a shared library that keeps
// its own copy of this layer hidden.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/platform/UiLoop.h"

namespace platform {

struct WindowMessage {
    uint32_t message = 0;
    uintptr_t wParam = 0;
    intptr_t lParam = 0;
    // The text of messages that carry one (an alarm text); empty otherwise.
    std::string text;
};

// One decoded picture: 24-bit RGB, rows top to bottom, no padding between rows.
struct VideoPicture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
};

class PostTarget {
public:
    virtual ~PostTarget() = default;

    // Queues the message; false, with the message dropped, when the target no longer
    // takes messages.
    virtual bool Post(WindowMessage message) = 0;
    // Hands a picture to display; a target may drop pictures it cannot show in time. The
    // default target is not a video window and drops them.
    virtual bool Present(std::shared_ptr<const VideoPicture>) { return false; }
    virtual bool IsVisible() const { return true; }
};

// Posts to a nullable target: false for none.
inline bool PostTo(PostTarget* target, uint32_t message, uintptr_t wParam, intptr_t lParam,
                   std::string text = {}) {
    if (target == nullptr) return false;
    return target->Post(WindowMessage{message, wParam, lParam, std::move(text)});
}

// A target that runs `handler` on a UiLoop's thread for each message.
class LoopPostTarget : public PostTarget {
public:
    using Handler = std::function<void(const WindowMessage&)>;

    LoopPostTarget(UiLoop& loop, Handler handler)
        : m_loop(loop), m_handler(std::make_shared<const Handler>(std::move(handler))) {}

    bool Post(WindowMessage message) override {
        return m_loop.Post([handler = m_handler, message = std::move(message)] {
            if (*handler) (*handler)(message);
        });
    }

private:
    UiLoop& m_loop;
    std::shared_ptr<const Handler> m_handler;  // shared with queued deliveries
};

}  // namespace platform
