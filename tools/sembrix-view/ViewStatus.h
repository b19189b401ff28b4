#pragma once
// The status line of one view, from what the library tells its windows: the point status
// message (0x0C00: 4 player created, 3 stream running, 2 connection lost, 1 login failed or
// reconnect limit passed), the net status message (0x0C01, by status) and the pictures
// themselves. "Stream running" keeps coming for a few seconds after a camera stops sending,
// until the library notices, so only a picture proves a view is playing: a view whose
// pictures stop for kPictureGapMs counts as reconnecting.

#include <cstdint>
#include <string_view>

namespace sembrixview {

class ViewStatus {
public:
    enum class State : uint8_t {
        kNoSource,
        kNeedsPassword,
        kConnecting,
        kPlaying,
        kPaused,
        kReconnecting,
        kOffline,
    };
    static constexpr uint32_t kPictureGapMs = 2000;

    // A new source (or none): everything seen before is forgotten.
    void Start();
    void Stop(State state);  // kNoSource or kNeedsPassword
    void OnPointStatus(uintptr_t wParam);
    void OnNetStatus(intptr_t status);
    void OnPicture(uint32_t now_ms);
    void SetPaused(bool paused) { m_paused = paused; }

    State Current(uint32_t now_ms) const;
    static std::string_view Text(State state);

private:
    enum class Trouble : uint8_t { kNone, kLost, kOffline };

    bool m_started = false;
    State m_stopped = State::kNoSource;
    bool m_paused = false;
    bool m_hasPicture = false;
    uint32_t m_lastPicture = 0;
    Trouble m_trouble = Trouble::kNone;
};

}  // namespace sembrixview
