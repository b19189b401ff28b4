#include "tools/sembrix-view/ViewStatus.h"

#include "sembrix/SurveillPoint.h"

namespace sembrixview {

void ViewStatus::Start() {
    *this = ViewStatus();
    m_started = true;
}

void ViewStatus::Stop(State state) {
    *this = ViewStatus();
    m_stopped = state;
}

void ViewStatus::OnPointStatus(uintptr_t wParam) {
    if (!m_started) return;
    if (wParam == kPointStatusFailed) m_trouble = Trouble::kOffline;
    if (wParam == kPointStatusConnectionLost) m_trouble = Trouble::kLost;
}

void ViewStatus::OnNetStatus(intptr_t status) {
    if (!m_started) return;
    if (status == LIVE_NET_STAT_LOGIN_FAILED) {
        m_trouble = Trouble::kOffline;
    } else if (status == LIVE_NET_STAT_CONNECTION_LOST || status == LIVE_NET_STAT_NO_DATA ||
               status == LIVE_NET_STAT_STREAM_STOPPED) {
        m_trouble = Trouble::kLost;
    }
}

void ViewStatus::OnPicture(uint32_t now_ms) {
    if (!m_started) return;
    m_hasPicture = true;
    m_lastPicture = now_ms;
    m_trouble = Trouble::kNone;
}

ViewStatus::State ViewStatus::Current(uint32_t now_ms) const {
    if (!m_started) return m_stopped;
    if (m_trouble == Trouble::kOffline) return State::kOffline;
    if (m_paused && m_hasPicture) return State::kPaused;
    if (m_trouble == Trouble::kLost) return State::kReconnecting;
    if (m_hasPicture) {
        return now_ms - m_lastPicture <= kPictureGapMs ? State::kPlaying : State::kReconnecting;
    }
    return State::kConnecting;
}

std::string_view ViewStatus::Text(State state) {
    switch (state) {
        case State::kNoSource:
            return "no source";
        case State::kNeedsPassword:
            return "password needed";
        case State::kConnecting:
            return "connecting";
        case State::kPlaying:
            return "playing";
        case State::kPaused:
            return "paused";
        case State::kReconnecting:
            return "reconnecting";
        case State::kOffline:
            return "offline";
    }
    return "";
}

}  // namespace sembrixview
