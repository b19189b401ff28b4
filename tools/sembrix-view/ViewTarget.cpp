#include "tools/sembrix-view/ViewTarget.h"

#include <wx/app.h>

#include <utility>

#include "sembrix/SurveillPoint.h"

namespace sembrixview {

ViewTarget::ViewTarget(Receiver receiver) : m_inbox(std::make_shared<Inbox>()) {
    m_inbox->receiver = std::move(receiver);
}

ViewTarget::~ViewTarget() {
    Detach();
}

void ViewTarget::Detach() {
    m_inbox->receiver = Receiver();
}

bool ViewTarget::Post(platform::WindowMessage message) {
    wxApp* app = wxTheApp;
    if (app == nullptr) return false;
    const bool running =
        message.message == WM_SEMBRIX_POINT_STATUS && message.wParam == kPointStatusRunning;
    if (running && m_inbox->runningPending.exchange(true)) return true;
    app->CallAfter([inbox = m_inbox, message = std::move(message), running] {
        if (running) inbox->runningPending = false;
        if (inbox->receiver.message) inbox->receiver.message(message);
    });
    return true;
}

bool ViewTarget::Present(std::shared_ptr<const platform::VideoPicture> picture) {
    wxApp* app = wxTheApp;
    if (app == nullptr || !picture) return false;
    {
        std::lock_guard lock(m_inbox->lock);
        m_inbox->picture = std::move(picture);
        if (m_inbox->picturePending) return true;
        m_inbox->picturePending = true;
    }
    app->CallAfter([inbox = m_inbox] {
        std::shared_ptr<const platform::VideoPicture> shown;
        {
            std::lock_guard lock(inbox->lock);
            shown = std::move(inbox->picture);
            inbox->picturePending = false;
        }
        if (shown && inbox->receiver.picture) inbox->receiver.picture(std::move(shown));
    });
    return true;
}

}  // namespace sembrixview
