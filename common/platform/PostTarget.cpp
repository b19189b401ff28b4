/*
 * Carries posted messages to their owner: PostTo forwards to a target if there is one, and
 * LoopPostTarget queues a call of its handler on a UiLoop.
 */
#include "common/platform/PostTarget.h"

#include <utility>

namespace platform {

bool PostTarget::Present(std::shared_ptr<const VideoPicture>) {
    return false;
}

bool PostTo(PostTarget* target, uint32_t message, uintptr_t wParam, intptr_t lParam,
            std::string text) {
    if (target == nullptr) return false;
    return target->Post(WindowMessage{message, wParam, lParam, std::move(text)});
}

LoopPostTarget::LoopPostTarget(UiLoop& loop, Handler handler)
    : m_loop(loop), m_handler(std::make_shared<const Handler>(std::move(handler))) {}

bool LoopPostTarget::Post(WindowMessage message) {
    // The task shares ownership of the handler, so it can still run after this target is
    // destroyed.
    return m_loop.Post([handler = m_handler, message = std::move(message)] {
        if (*handler) (*handler)(message);
    });
}

}  // namespace platform
