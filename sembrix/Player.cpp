/*
 * Serves as the front of a live view: most calls read the display player's handle and pass work to
 * the SDK, while the rest answer from stored state. The handle is atomic and is copied into a
 * local before use, so a check and the call after it see the same value. Names, window, pause flag
 * and callbacks sit behind m_lock, which is released before the callback setters enter the SDK. A
 * snapshot spans two calls: SnapPic stores a path and starts the request, and OnSnapShotFunc later
 * writes the file.
 */
#include "sembrix/Player.h"

#include <cstdio>
#include <iterator>

#include "common/debuglog/DebugLog.h"
#include "sdk/qx_player.h"

namespace {

// The top of the SDK's 1 to 100 range; it matters for JPEG only.
constexpr int32_t kSnapshotQuality = 100;

}  // namespace

CPlayer::CPlayer() = default;

CPlayer::~CPlayer() {
    // A display player still open would call back into a freed player.
    const QX_HANDLE player = m_hPlayer.exchange(QX_INVALID_HANDLE);
    // The exchange has already left 0 behind, so the handle is closed once, and Close returns only
    // when no callback can still use this object.
    if (player != QX_INVALID_HANDLE) QX_PLAYER_Close(player);
}

int CPlayer::RefreshVideo() {
    const QX_HANDLE player = m_hPlayer.load();
    if (player != QX_INVALID_HANDLE) QX_PLAYER_Refresh(player);
    return 1;
}

int CPlayer::IsPause() {
    std::lock_guard lock(m_lock);
    return m_nPause;
}

double CPlayer::GetPlayPos() {
    return 0.0;
}

double CPlayer::GetDuration() {
    return 0.0;
}

int CPlayer::Seek(double) {
    return 0;
}

// The path must be stored before the request, because the callback can run on the feeding thread
// before QX_PLAYER_Snapshot returns.
int CPlayer::SnapPic(CString path, QX_SNAPSHOT_FORMAT_E format) {
    const QX_HANDLE player = m_hPlayer.load();
    if (player == QX_INVALID_HANDLE) return 0;
    {
        std::lock_guard lock(m_snapLock);
        m_strSnapPath = path;
    }
    LORVEX_LOG(kLogInfo, "CPlayer::SnapPic %s", path.GetString());
    return QX_PLAYER_Snapshot(player, format, kSnapshotQuality, OnSnapShotFunc, this) == QX_OK ? 1
                                                                                               : 0;
}

int CPlayer::OnSnapShotFunc(QX_HANDLE, QX_SNAPSHOT_FORMAT_E, const unsigned char* data,
                            uint32_t length, void* user) {
    LORVEX_LOG(kLogInfo, "CPlayer::OnSnapShotFunc");
    if (data == nullptr || user == nullptr) return 0;
    auto* self = static_cast<CPlayer*>(user);
    CString path;
    {
        // Copying the path keeps the lock short: a concurrent SnapPic doesn't wait for the disk.
        std::lock_guard lock(self->m_snapLock);
        path = self->m_strSnapPath;
    }
    FILE* file = std::fopen(path.GetString(), "wb");
    LORVEX_LOG(kLogInfo, "CPlayer::OnSnapShotFunc %s", path.GetString());
    if (file == nullptr) return 0;
    std::fwrite(data, 1, length, file);
    std::fclose(file);
    return 0;
}

int CPlayer::SetAudioRender(int on) {
    const QX_HANDLE player = m_hPlayer.load();
    const int result = on != 0 ? QX_PLAYER_OpenSound(player) : QX_PLAYER_CloseSound(player);
    return result == QX_OK ? 1 : 0;
}

// Only records the flag; the display player isn't told.
void CPlayer::Pause(int pause) {
    std::lock_guard lock(m_lock);
    m_nPause = pause;
}

int CPlayer::IsPlay() {
    return m_bPlaying.load();
}

int CPlayer::IsVisible() {
    std::lock_guard lock(m_lock);
    return m_hWnd != nullptr && m_hWnd->IsVisible() ? 1 : 0;
}

int CPlayer::GetChannelIndex(const char* name) {
    std::lock_guard lock(m_lock);
    if (name == nullptr || m_hLogin == QX_INVALID_HANDLE) return -1;
    for (size_t i = 0; i < m_arrChannel.size(); ++i) {
        if (m_arrChannel[i].CompareNoCase(name) == 0) return static_cast<int>(i);
    }
    return -1;
}

int CPlayer::GetCurrentChannelIndex() {
    std::lock_guard lock(m_lock);
    // GetChannelIndex locks again, which needs m_lock to be recursive. Holding it here keeps the
    // name's buffer unchanged during the search.
    return GetChannelIndex(m_strCurChannel.GetString());
}

QX_HANDLE CPlayer::GetPlayerHandle() {
    return m_hPlayer.load();
}

QX_HANDLE CPlayer::GetCurrentPlayerHandle() {
    return m_hPlayer.load();
}

int CPlayer::SetDrawCallback(QX_DRAW_CALLBACK callback, void* user) {
    {
        std::lock_guard lock(m_lock);
        m_pfnDraw = callback;
        m_pDrawUser = user;
    }
    // Outside the lock: the display player's lock is held while its callbacks run.
    const QX_HANDLE player = m_hPlayer.load();
    // With m_lock held, this call could wait for a frame whose callback is itself waiting for
    // m_lock.
    if (player != QX_INVALID_HANDLE) QX_PLAYER_SetDrawCallback(player, callback, user);
    return 1;
}

int CPlayer::SetYuvCallback(QX_YUV_CALLBACK callback, void* user) {
    {
        std::lock_guard lock(m_lock);
        m_pfnYuv = callback;
        m_pYuvUser = user;
    }
    // Outside the lock: the display player's lock is held while its callbacks run.
    const QX_HANDLE player = m_hPlayer.load();
    if (player != QX_INVALID_HANDLE) QX_PLAYER_SetYuvCallback(player, callback, user);
    return 1;
}

int CPlayer::ConvertSpeed(double factor) {
    // In this order, compared exactly.
    static constexpr double kFactors[] = {1, 2, 4, 8, 16, 32, 0.5, 0.25, 0.125, 0.0625, 0.03125};
    // Must stay parallel to kFactors: 0.25 is at index 7 and gives QX_PLAY_SPEED_SLOW_X4. Exact
    // comparison works because each factor is a power of two, which a double holds exactly.
    static constexpr int kCodes[] = {
        QX_PLAY_SPEED_NORMAL,   QX_PLAY_SPEED_FAST_X2,  QX_PLAY_SPEED_FAST_X4,
        QX_PLAY_SPEED_FAST_X8,  QX_PLAY_SPEED_FAST_X16, QX_PLAY_SPEED_FAST_X32,
        QX_PLAY_SPEED_SLOW_X2,  QX_PLAY_SPEED_SLOW_X4,  QX_PLAY_SPEED_SLOW_X8,
        QX_PLAY_SPEED_SLOW_X16, QX_PLAY_SPEED_SLOW_X32};
    for (size_t i = 0; i < std::size(kFactors); ++i) {
        if (factor == kFactors[i]) return kCodes[i];
    }
    return QX_PLAY_SPEED_NORMAL;
}
