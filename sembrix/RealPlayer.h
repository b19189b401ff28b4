#pragma once
// CRealPlayer is the live-video engine of one surveillance point: the login to a camera,
// the live stream (or a recorder stream handed in), and the routing of every frame to the
// display player, the MP4 record and the pre-record buffer; PTZ, talk, image parameters
// and the camera clock.
//
// Host and play threads call the operations under the player's re-enterable lock. The
// stream callback runs on the SDK's thread and never takes that lock: the display player,
// the writer, the record flags and the pre-record buffer it touches are guarded by a frame
// lock of their own, held for one frame at a time. Stopping the stream waits for the
// callback in progress, so it is never done while holding the frame lock.

#include <cstdint>
#include <ctime>
#include <memory>
#include <mutex>

#include "sdk/qx_types.h"
#include "sembrix/Player.h"
#include "sembrix/SembrixExport.h"

namespace platform {
class Clock;
}
class CPreRecordMgn;

// Messages posted to the host's windows.
constexpr uint32_t WM_SEMBRIX_ALARM = 0x0BFE;
constexpr uint32_t WM_SEMBRIX_NET_STATUS = 0x0C01;
constexpr uint32_t WM_SEMBRIX_NVR_RESTART = 0x0C0C;

// Results of StartPlay / StartPlayNvr.
constexpr int kPlayStarted = 20000;
constexpr int kPlayRunning = 20001;
constexpr int kPlayNoDevice = -1001;

typedef int (*SEMBRIX_NETSTAT_CALLBACK)(QX_HANDLE handle, tagLIVE_NET_STAT status, void* user);
typedef void (*SEMBRIX_RECORD_STOP_CALLBACK)(CString address, CString channel, CString date,
                                             CString time, CString type, CString path, void* user);
typedef void (*SEMBRIX_WRITE_ERROR_CALLBACK)(void* user);

class SEMBRIX_EXPORT CRealPlayer : public CPlayer {
public:
    static constexpr uint32_t kNoDataRestartMs = 3000;
    static constexpr uint32_t kNvrNoDataRestartMs = 10000;
    static constexpr uint32_t kDisplayWithoutKeyMs = 1000;
    static constexpr long kShortRecordBytes = 10240;

    // Ticks for the no-data rules come from the system clock, or from `clock`.
    CRealPlayer();
    explicit CRealPlayer(platform::Clock& clock);
    ~CRealPlayer() override;

    int StartPlay(int index, const CString& user, const CString& password, const CString& address,
                  int port, int option, HWND window, CString channel);
    int StartPlayNvr(unsigned device, CString media, const CString& user, const CString& password,
                     const CString& address, int port, int option, HWND window);
    void StopPlay();
    void Clear();
    void CancelLogin();

    int StartRecord(const CString& path);
    int StopRecord();
    int IsRecording();
    long GetRecordFileSize();
    int SetPreRecord(int enable, int seconds);
    int PushPreRecordFrame(int video, unsigned char* data, int length, unsigned long timestamp);
    int PopPreRecordFrameToFile();

    int DealPtz(int command, int speed, int value);
    int CallPreset(int preset);
    int StartTalk(int on);
    int SetImageParam(QX_COLOR_INFO_S& color);
    int GetImageParam(QX_COLOR_INFO_S& color);
    int TimeSync();
    int GetPicSize(unsigned& width, unsigned& height);
    int SetVideoZoomRect(int left, int top, int right, int bottom);
    int IsZoomingRect();

    void SetNetstatCallback(SEMBRIX_NETSTAT_CALLBACK callback, void* user);
    void SetRecordStopCallback(SEMBRIX_RECORD_STOP_CALLBACK callback, void* user);
    void SetWriteMp4ErrorCallback(SEMBRIX_WRITE_ERROR_CALLBACK callback, void* user);
    void SetStreamCheckerFlag(int flag);
    int SetPlayerAttr(const QX_PLAYER_ATTR* attr);
    void SetMotionDetectionGrid(int show, const char* grid);
    void SetAssistWndHandle(HWND window);
    void EnablePlayer(int enable);
    int IsStreaming();
    tagQX_STREAM_INFO GetStreamInfo();
    int GetVideoWidth();
    int GetVideoHeight();
    int GetChannelCount();
    CString GetChannel();
    CString GetChannel(int index);
    CString GetCurChannel();
    QX_HANDLE GetDevHandle();
    QX_HANDLE GetStreamHandle();
    // Kept for hosts written against the first interface: they do nothing.
    int StartAlarm();
    int InitStream();
    void AddChannel();

    static int OnStreamFunc(QX_HANDLE stream, int32_t type, const unsigned char* data,
                            uint32_t length, uint64_t timestamp, const tagQX_STREAM_INFO* info,
                            void* user);
    static int OnNetStatusFunc(QX_HANDLE handle, tagLIVE_NET_STAT status, void* user);
    // Talk audio from the camera is not played: 0.
    static int OnTalkFunc(QX_HANDLE stream, int32_t type, const unsigned char* data,
                          uint32_t length, uint64_t timestamp, const tagQX_STREAM_INFO* info,
                          void* user);

protected:
    int HandleStream(QX_HANDLE stream, int32_t type, const unsigned char* data, uint32_t length,
                     uint64_t timestamp, const tagQX_STREAM_INFO* info);
    void OnAlarm(const char* text, uint32_t length);
    void OnStartRecord();
    void OnStopRecord();
    // Deletes a record shorter than kShortRecordBytes.
    void CheckRecordFileSize();

private:
    // Helpers of the implementation stay out of the exported interface.
    SEMBRIX_NO_EXPORT uint32_t Now() const;
    SEMBRIX_NO_EXPORT bool IsKey(const unsigned char* data, uint32_t length) const;
    SEMBRIX_NO_EXPORT void CloseDisplayLocked();
    SEMBRIX_NO_EXPORT int StopRecordLocked();
    SEMBRIX_NO_EXPORT void RaiseStatus(QX_HANDLE handle, tagLIVE_NET_STAT status);
    SEMBRIX_NO_EXPORT void PublishStreamInfo();

    platform::Clock* m_pClock;
    SEMBRIX_WRITE_ERROR_CALLBACK m_pfnWriteError = nullptr;
    void* m_pWriteErrorUser = nullptr;
    SEMBRIX_RECORD_STOP_CALLBACK m_pfnRecordStop = nullptr;
    void* m_pRecordStopUser = nullptr;
    int m_nEnable = 1;
    HWND m_hPendingAssist = nullptr;
    HWND m_hAssist = nullptr;
    SEMBRIX_NETSTAT_CALLBACK m_pfnNetStatus = nullptr;
    void* m_pNetStatusUser = nullptr;
    int m_nStreamChecker = 1;
    CString m_strRecordPath;
    time_t m_tRecordStart = 0;
    std::atomic<uint32_t> m_dwLastData;
    std::atomic<uint32_t> m_dwStart;

    // The SDK stores a login's handle here before it contacts the device, so CancelLogin
    // reaches a login in progress; read and written through std::atomic_ref.
    alignas(std::atomic_ref<QX_HANDLE>::required_alignment) QX_HANDLE m_hLoginPending =
        QX_INVALID_HANDLE;

    CString m_strAddress;
    int m_nPort = 0;
    int m_nOption = 0;
    std::atomic<QX_HANDLE> m_hStream{QX_INVALID_HANDLE};
    tagQX_STREAM_INFO m_info{};
    // What the host's getters read. The SDK writes m_info inside a start, which holds m_lock
    // for as long as the device takes to answer; this copy is taken once the start is done.
    std::mutex m_shownInfoLock;
    tagQX_STREAM_INFO m_shownInfo{};
    int m_bZooming = 0;
    QX_PLAYER_ATTR m_attr{};
    bool m_bHasAttr = false;
    int m_nGridShow = 0;
    CString m_strGrid;

    // Guarded by m_frameLock: what the stream callback touches.
    std::mutex m_frameLock;
    std::unique_ptr<CPreRecordMgn> m_pPreRecord;
    QX_HANDLE m_hWriter = QX_INVALID_HANDLE;
    int m_bRecording = 0;
    int m_bKeySeen = 0;
    long m_nRecordBytes = 0;
    bool m_bWriteFailed = false;
};
