#pragma once
// CPlayer is the display side of a live view: the SDK's display player and the window it
// draws into, the channel names a device offers and the current one, the pause state, and
// the lock that the real player derived from it uses for all its state. It takes
// snapshots, switches audio output, repaints, finds channels by name and turns a playback
// speed factor into the SDK's speed code.
//
// The display player handle and the playing / streaming flags are read by host threads
// while the stream thread changes them, so they are atomic. The snapshot path has its own
// lock: the snapshot callback reads it on a library thread.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "sdk/qx_types.h"
#include "sembrix/SembrixExport.h"
#include "sembrix/SembrixTypes.h"

class SEMBRIX_EXPORT CPlayer {
public:
    CPlayer();
    virtual ~CPlayer();
    CPlayer(const CPlayer&) = delete;
    CPlayer& operator=(const CPlayer&) = delete;

    // Repaints through the display player when there is one; 1.
    virtual int RefreshVideo();
    virtual int IsPause();
    // Live video has no position or length: 0.0, and Seek does nothing (0).
    virtual double GetPlayPos();
    virtual double GetDuration();
    virtual int Seek(double position);

    // 1 when the snapshot was asked for; 0 without a display player or when the SDK
    // refused. The picture is written to `path` when it arrives; a later SnapPic before
    // then sends it to the later path.
    int SnapPic(CString path, QX_SNAPSHOT_FORMAT_E format);
    // The snapshot callback: writes the picture as the SDK produced it to the snapshot
    // path of the player in `user`. Returns 0.
    static int OnSnapShotFunc(QX_HANDLE player, QX_SNAPSHOT_FORMAT_E format,
                              const unsigned char* data, uint32_t length, void* user);

    // Opens (on non-zero) or closes the sound of the display player; 1 when accepted.
    int SetAudioRender(int on);
    void Pause(int pause);
    int IsPlay();
    int IsVisible();

    // Index of the first channel named `name`, ignoring case; -1 for null, before login
    // and when there is none.
    int GetChannelIndex(const char* name);
    int GetCurrentChannelIndex();

    QX_HANDLE GetPlayerHandle();
    QX_HANDLE GetCurrentPlayerHandle();

    // Stored (1), applied when a display player opens and to the one open now.
    int SetDrawCallback(QX_DRAW_CALLBACK callback, void* user);
    int SetYuvCallback(QX_YUV_CALLBACK callback, void* user);

    // The QX_PLAY_SPEED_E code of a speed factor (1, 2 ... 32, 1/2 ... 1/32, compared
    // exactly); any other factor is normal speed (0).
    static int ConvertSpeed(double factor);

protected:
    QX_DRAW_CALLBACK m_pfnDraw = nullptr;
    void* m_pDrawUser = nullptr;
    QX_YUV_CALLBACK m_pfnYuv = nullptr;
    void* m_pYuvUser = nullptr;
    std::vector<CString> m_arrChannel;
    // Atomic: a host thread cancels and reads it while the play thread logs in.
    std::atomic<QX_HANDLE> m_hLogin{QX_INVALID_HANDLE};
    CString m_strCurChannel;
    int m_nPause = 0;
    HWND m_hWnd = nullptr;
    std::atomic<QX_HANDLE> m_hPlayer{QX_INVALID_HANDLE};
    CString m_strSnapPath;
    std::atomic<uint8_t> m_bPlaying{0};
    std::atomic<uint8_t> m_bStreaming{0};
    // Re-enterable by its owning thread: the real player's operations call one another.
    std::recursive_mutex m_lock;

private:
    std::mutex m_snapLock;  // m_strSnapPath
};
