#pragma once
// CSurveillPoint is what a host holds for one camera channel it shows: the device
// description and viewing settings, one CRealPlayer, and a play thread that logs in, keeps
// the stream alive (lost data, reconnection, channel switch) and reports the point's state
// to the video window. Around it: PTZ, talk and audio, snapshots, records that segment
// themselves, the motion-detection grid editor and image parameters. Operations answer 0,
// an empty value or null while no player exists.
//
// Threads: the host calls the API, the play thread runs Play(), OnNetstat runs on a
// library thread. The flags the play thread polls are atomic; the channel name and the
// device description are guarded by m_stateLock; player state by the player's own lock.
// Clear() (and so the destructor) waits for the play thread and must not be called on it.
//
// A derived point overrides the virtual operations the play loop calls (PlayStream,
// CheckSwitchChannel, GetMaxReconnect ...), so its destructor calls Clear() first: the
// play thread must be gone before the derived part is.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "sdk/qx_types.h"
#include "sembrix/RealPlayer.h"
#include "sembrix/RecordFileNaming.h"
#include "sembrix/SembrixExport.h"
#include "sembrix/SembrixTypes.h"

namespace platform {
class Clock;
}

// The point status message to the video window; lParam 0, wParam one of the values below.
constexpr uint32_t WM_SEMBRIX_POINT_STATUS = 0x0C00;
constexpr uintptr_t kPointStatusFailed = 1;  // login failed, or the reconnect limit was passed
constexpr uintptr_t kPointStatusConnectionLost = 2;
constexpr uintptr_t kPointStatusRunning = 3;  // after every good pass of the play loop
constexpr uintptr_t kPointStatusPlayerCreated = 4;

// The device description a host hands to SetDeviceInfo; copied whole.
struct surveillpoint_info_t {
    char szDeviceName[96];  // used in record folder names
    char szAddress[32];     // IP address or host name
    int32_t nPort;          // camera login port (low 16 bits); the recorder stream-open port
    int32_t nLoginOption;   // 0 or 1; the play loop makes any other value 0
    char szUserName[32];
    char szPassword[32];
    uint8_t byReserved1[20];
    int32_t nKeepChannelName;  // 0: the channel name becomes an index after the first start
    uint16_t wNvrPort;         // recorder login port
    uint8_t byReserved2[2];
    int32_t nNvrChannel;  // recorder channel number
    uint8_t byReserved3[96];
};
static_assert(sizeof(surveillpoint_info_t) == 328);
static_assert(offsetof(surveillpoint_info_t, szAddress) == 96);
static_assert(offsetof(surveillpoint_info_t, nPort) == 128);
static_assert(offsetof(surveillpoint_info_t, nLoginOption) == 132);
static_assert(offsetof(surveillpoint_info_t, szUserName) == 136);
static_assert(offsetof(surveillpoint_info_t, szPassword) == 168);
static_assert(offsetof(surveillpoint_info_t, nKeepChannelName) == 220);
static_assert(offsetof(surveillpoint_info_t, wNvrPort) == 224);
static_assert(offsetof(surveillpoint_info_t, nNvrChannel) == 228);
static_assert(offsetof(surveillpoint_info_t, byReserved3) == 232);

// A rectangle in window pixels, the window's size, and a mode for 3-D positioning.
struct VIDEO_WND_REGION_T {
    int32_t nX;
    int32_t nY;
    int32_t nWidth;
    int32_t nHeight;
    int32_t nWndWidth;
    int32_t nWndHeight;
    int32_t nMode;
};
static_assert(sizeof(VIDEO_WND_REGION_T) == 28);

struct VIDEO_WND_LBUTTON_DBL_CLK_POINT_T {
    int32_t nX;
    int32_t nY;
    int32_t nWndWidth;
    int32_t nWndHeight;
};
static_assert(sizeof(VIDEO_WND_LBUTTON_DBL_CLK_POINT_T) == 16);

class SEMBRIX_EXPORT CSurveillPoint {
public:
    // The motion-detection reference frame: 22 x 18 cells of 16 x 16 pixels.
    static constexpr int kMDFrameWidth = 352;
    static constexpr int kMDFrameHeight = 288;
    static constexpr int kMDColumns = 22;
    static constexpr int kMDRows = 18;
    static constexpr int kMDGridBytes = kMDColumns * kMDRows;        // 396
    static constexpr int kMDDescChars = (kMDColumns + 1) * kMDRows;  // 414

    // Record ticks and file names read the system clock, or `clock`.
    CSurveillPoint();
    explicit CSurveillPoint(platform::Clock& clock);
    // A copy takes the settings, the device description and the motion-detection regions;
    // it has no player and no play thread of its own until its StartPreview.
    CSurveillPoint(const CSurveillPoint& other);
    CSurveillPoint& operator=(const CSurveillPoint& other);

    // Virtual operations, in this order (a derived recorder point overrides them).
    virtual void CloseDevice();
    virtual int NVRGetConfig(long command, void* input, long inputLength, void* output,
                             long outputSize, long* returned);
    virtual int NVRSetConfig(long command, void* data, long length, void* output, long outputSize,
                             long* returned);
    virtual int GetChannelCount();
    virtual int VodPause(int pause);
    virtual double VodGetPlayPos();
    virtual void VodSetPlayPos(double position);
    virtual int VodSetSpeed(QX_PLAY_SPEED_E speed);
    virtual int VodSetBackSpeed(QX_PLAY_SPEED_E speed);
    virtual int VodSeek(int seconds);
    virtual void CloseStream();
    virtual ~CSurveillPoint();
    virtual int GetCurChannelIndex();
    virtual QX_HANDLE GetDevHandle();
    virtual int IsNvrRecording();
    virtual int CallPreset(int preset);
    virtual int DealPtz(int command, int speed, int value);
    virtual void CheckSwitchChannel();
    virtual int IsPlayNvr();
    virtual int GetMaxReconnect();
    virtual int IsPlayback();
    virtual int PlayStream();

    // Setup.
    void SetDeviceInfo(const surveillpoint_info_t* info);  // null changes nothing
    surveillpoint_info_t GetDeviceInfo();
    void SetVideoWndHandle(HWND window);  // null is ignored
    HWND GetVideoWndHandle();
    void SetMsgWnd(HWND window);
    HWND GetMsgWnd();
    void SetDevHandle(QX_HANDLE device);
    void SetChannel(const char* name);  // stored lower-cased
    void SwitchChannel(unsigned index);
    void SetMaxReconnect(int limit);
    void SetStreamCheckerFlag(int flag);
    void SetRecordPath(const CString& root);
    // These three take effect for a player created afterwards; 1.
    int SetNetstatCallback(SEMBRIX_NETSTAT_CALLBACK callback, void* user);
    int SetDrawCallback(QX_DRAW_CALLBACK callback, void* user);
    int SetYuvCallback(QX_YUV_CALLBACK callback, void* user);
    int SetPlayerAttr(const QX_PLAYER_ATTR* attr);
    void SetRecordStopCallback(SEMBRIX_RECORD_STOP_CALLBACK callback, void* user);
    void SetAssistWndHandle(HWND window);
    void EnablePlayer(int enable);

    // Viewing.
    int StartPreview();
    int StopPreview();
    void Clear();
    int IsPlay();
    int IsStreaming();
    int IsPause();
    int IsRealTimeMode();
    CRealPlayer* GetRealPlayer();
    QX_HANDLE GetPlayerHandle();
    QX_HANDLE GetStreamHandle();
    // A snapshot of the player's stream description, valid until the next call; null
    // without player.
    tagQX_STREAM_INFO* GetStreamInfo();
    int GetVideoWidth();
    int GetVideoHeight();

    // Channels.
    int GetChannelIndex(const char* name);
    CString GetChannel();
    CString GetChannel(int index);
    CString GetCurChannel();

    // PTZ, talk, audio, image.
    void SetPtzControl(int control);
    int SetBackMode(int mode, int value);
    int AreaZoom(VIDEO_WND_REGION_T& region);
    int _3DPositioning(VIDEO_WND_REGION_T& region);
    int _3DPositioning(VIDEO_WND_LBUTTON_DBL_CLK_POINT_T& point);
    int StartTalk(int on);
    int IsTalk();
    int SetAudioRender(int on);
    int IsAudioOut();
    int SetImageParam(QX_COLOR_INFO_S& color);
    int GetImageParam(QX_COLOR_INFO_S& color);
    int TimeSync();

    // Records and pictures.
    int SnapPic(CString path, QX_SNAPSHOT_FORMAT_E format);
    int SnapPicInPath(CString folder);
    int StartRecord(CString path);
    int StopRecord();
    int StartManualRecord(const CString& root, Record_Type type);
    // Called periodically by the host: ends alarm records and segments manual ones.
    void CheckRecord(int manualSeconds, int alarmSeconds, int maxBytes);
    int IsRecording();
    long GetRecordFileSize();
    // Kept for the streams started later too; the player's answer for the one now.
    int SetPreRecord(int enable, short seconds);
    // The text before the last separator ("\" or "/"), doubled ones made single; empty
    // when there is none.
    CString GetFilePath(CString path);

    // Motion-detection grid editor. A region with a window width or height of 0 is
    // refused (0); an added one shows the grid (1).
    int AddMDRegion(VIDEO_WND_REGION_T& region);
    void ClearMDAreas();
    void HideMDGrids();
    // Copies the first `size` bytes (0 ... 396) of the grid, one byte per cell, row by
    // row; 0 for a null `out` or a size out of range, with nothing copied.
    int GetMDGridData(char* out, int size);
    void SetMotionDetectionGrid(int show, const char* grid);
    // Each row's 22 cell digits followed by ",": 414 characters.
    CString GetMDDescString();

    // The player's net-status callback (library thread); `user` is the point. 0.
    static int OnNetstat(QX_HANDLE handle, tagLIVE_NET_STAT status, void* user);
    // Acts on the last net status: posts 1 or 2 once, drops the player's state on 4.
    void CheckNetStatus();
    // The play loop; returns when stop is requested or the thread gives up.
    void Play();
    static void _ThreadPlay(CSurveillPoint* point);

protected:
    struct MDRect {
        int left;
        int top;
        int right;
        int bottom;
    };

    SEMBRIX_NO_EXPORT void PostStatus(uintptr_t status);
    // Sleeps on the loop's condition variable; false when stop was requested.
    SEMBRIX_NO_EXPORT bool SleepUnlessStopped(uint32_t ms);
    // The channel name set by SetChannel (or by a derived point), under m_stateLock.
    SEMBRIX_NO_EXPORT CString GetChannelName();
    SEMBRIX_NO_EXPORT void SetChannelName(const CString& name);
    // Cancels the logins and stream opens the play thread may be waiting in (for Clear, as
    // the cancel-login-on-clear flag says).
    SEMBRIX_NO_EXPORT void CancelPendingCalls();

public:
    // Cancels them whatever that flag says: a reconnect attempt past its deadline.
    SEMBRIX_NO_EXPORT void CancelAttempt();

protected:
    SEMBRIX_NO_EXPORT void ComputeMDGrid(uint8_t (&grid)[kMDGridBytes]);
    SEMBRIX_NO_EXPORT void ShowMDGrid(int show);
    SEMBRIX_NO_EXPORT void CopySettingsFrom(const CSurveillPoint& other);
    // The device handle is a plain value so that NVR_NET_Login can be given its address;
    // the SDK stores it atomically, and every other access goes through these.
    SEMBRIX_NO_EXPORT QX_HANDLE LoadDevHandle();
    SEMBRIX_NO_EXPORT void StoreDevHandle(QX_HANDLE device);

    QX_DRAW_CALLBACK m_pfnDraw = nullptr;
    void* m_pDrawUser = nullptr;
    QX_YUV_CALLBACK m_pfnYuv = nullptr;
    void* m_pYuvUser = nullptr;
    std::atomic<int> m_nStreamChecker{1};
    std::atomic<HWND> m_hMsgWnd{nullptr};
    std::unique_ptr<CRealPlayer> m_pRealPlayer;
    std::atomic<int> m_nCurChannelIndex{0};
    std::atomic<unsigned> m_nReqChannelIndex{0};
    std::thread m_thPlay;
    std::atomic<int> m_bPreview{0};
    std::atomic<int> m_bStop{0};
    surveillpoint_info_t m_info{};  // m_stateLock
    int m_nPtzSpeed = 50;
    CString m_strChannel;  // m_stateLock
    QX_PLAYER_ATTR m_attr{};
    std::atomic<int> m_bReconnectReported{0};
    CString m_strRecordRoot;
    int m_bTalk = 0;
    int m_bAudioOut = 0;
    int m_nFailCount = 0;  // play thread only
    std::atomic<HWND> m_hVideoWnd{nullptr};
    std::atomic<int> m_nLastNetStat{-1};
    std::vector<MDRect> m_arrMDRegion;
    int m_nRecordType = -1;
    uint32_t m_dwRecordStart = 0;
    alignas(std::atomic_ref<QX_HANDLE>::required_alignment) QX_HANDLE m_hDevice = 0;
    SEMBRIX_NETSTAT_CALLBACK m_pfnNetstat = nullptr;  // m_stateLock
    void* m_pNetstatUser = nullptr;                   // m_stateLock
    int m_bCancelLoginOnClear = 1;
    std::atomic<int> m_nMaxReconnect{3};

    platform::Clock* m_pClock;
    std::mutex m_stateLock;
    // The play thread's sleeps and its end: Clear wakes the one and waits for the other.
    std::mutex m_loopLock;
    std::condition_variable m_loopCv;
    std::atomic<int> m_bThreadRunning{0};
    tagQX_STREAM_INFO m_streamInfo{};
    // The host's pre-record setting: a new stream (a reconnect, a channel switch) empties
    // the player's buffer, so the play loop sets it up again after every start.
    std::atomic<int> m_bPreRecord{0};
    std::atomic<int> m_nPreRecordSeconds{0};
    // Play thread only: a stream was lost or a start failed since the last good start, and
    // the reconnect attempts since then that had a deadline and were cut, or had none.
    int m_bReconnecting = 0;
    int m_nCutAttempts = 0;
};
