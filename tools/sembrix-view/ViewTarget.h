#pragma once
// The window handle the library gets for a view: it carries the point's messages and
// pictures to the view on the UI thread. Deliveries already queued when the view goes
// find it gone through the shared inbox and are dropped. A picture that arrives while the
// previous one waits to be painted replaces it; so do repeated "stream running" messages.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include "common/platform/PostTarget.h"

namespace sembrixview {

class ViewTarget final : public platform::PostTarget {
public:
    struct Receiver {
        std::function<void(const platform::WindowMessage&)> message;
        std::function<void(std::shared_ptr<const platform::VideoPicture>)> picture;
    };

    explicit ViewTarget(Receiver receiver);
    ~ViewTarget() override;
    ViewTarget(const ViewTarget&) = delete;
    ViewTarget& operator=(const ViewTarget&) = delete;

    bool Post(platform::WindowMessage message) override;
    bool Present(std::shared_ptr<const platform::VideoPicture> picture) override;

    // UI thread: nothing is delivered from now on.
    void Detach();

private:
    struct Inbox {
        Receiver receiver;  // UI thread only; emptied by Detach
        std::mutex lock;
        std::shared_ptr<const platform::VideoPicture> picture;  // lock
        bool picturePending = false;                            // lock
        std::atomic<bool> runningPending{false};
    };
    std::shared_ptr<Inbox> m_inbox;
};

}  // namespace sembrixview
