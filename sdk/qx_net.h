#pragma once
// The device networking library: login, live and recorder streams, configuration, PTZ,
// talk. Every function returns QX_OK (0) on success and another value on failure; no call
// is retried inside the library. Functions are safe to call from any thread.
//
// QX_NET_Init is called once by a program before its first other call, and
// QX_NET_Cleanup at its end; the library also works when they are never called (the
// surveillance library does not call them), starting what it needs on first use.

#include <cstdint>

#include "sdk/qx_types.h"

int QX_NET_Init();
int QX_NET_Cleanup();

// Every call that waits on a device gives up after this long (QX_ERR_TIMEOUT); a login's
// requests share one such time-out. Applies to calls started afterwards.
constexpr uint32_t QX_NET_DEFAULT_TIMEOUT_MS = 5000;
int QX_NET_SetTimeout(uint32_t dwMilliseconds);

// A short English text for a result code, for log lines. Never null.
const char* QX_NET_GetErrorText(int result);

// Logs in to a camera over RTSP (wPort; 0 means 554) with the record's user and password;
// *phLogin is non-zero on success. The handle is stored in *phLogin (atomically) before the
// device is contacted, so another thread may read it and cancel; on failure it is reset to
// 0. Net-status reports for this login go to pInfo->pfnNetStatus with pInfo->pUser.
int QX_NET_Login(QX_HANDLE* phLogin, const QX_NET_LOGIN_INFO* pInfo);
// The handle is unusable afterwards; a call still running on it ends with QX_ERR_CANCELLED.
int QX_NET_Logout(QX_HANDLE hLogin);
// Aborts a login, stream open or configuration call in progress on another thread (it
// returns QX_ERR_CANCELLED); a finished login stays usable.
int QX_NET_CancelLogin(QX_HANDLE hLogin);

// Opens the live stream of `szChannel` (a name of the channel list). Fills *pInfo before it
// returns; then every frame arrives on `pfnStream`. `pfnExtra` receives the frames that
// `pfnStream` does not take (null: all go to `pfnStream`); callers pass the same function.
// `nFlags` is 0.
int QX_NET_StartStream(QX_HANDLE* phStream, QX_HANDLE hLogin, const char* szChannel, int32_t nFlags,
                       QX_STREAM_CALLBACK pfnStream, tagQX_STREAM_INFO* pInfo,
                       QX_STREAM_CALLBACK pfnExtra, void* pUser);
// No callback for the stream runs after this returns.
int QX_NET_StopStream(QX_HANDLE hLogin, QX_HANDLE hStream);

// Configuration by command number (CMD_ in qx_types.h). `szChannel` is "" for the whole
// device. For GetConfig, *pdwLength is the buffer size on entry, or 0 meaning "the size of
// the command's record" (the buffer must then hold that record); on success it is the
// number of bytes written.
int QX_NET_SetConfig(QX_HANDLE hLogin, const char* szChannel, uint32_t dwCommand,
                     const void* pBuffer, uint32_t dwLength);
int QX_NET_GetConfig(QX_HANDLE hLogin, const char* szChannel, uint32_t dwCommand, void* pBuffer,
                     uint32_t* pdwLength);

int QX_NET_PtzControl(QX_HANDLE hLogin, uint32_t dwCommand, const void* pRecord, uint32_t dwLength);
// Points the camera at a rectangle of the shown picture (window pixels).
int QX_NET_Position3D(QX_HANDLE hLogin, int32_t nMode, int32_t nWndWidth, int32_t nWndHeight,
                      int32_t x, int32_t y, int32_t nWidth, int32_t nHeight);

int QX_NET_StartTalk(QX_HANDLE hLogin, QX_TALK_CALLBACK pfnTalk, void* pUser);
int QX_NET_StopTalk(QX_HANDLE hLogin);

// ---------------------------------------------------------------------------------------
// Recorders. A recorder stream is addressed by a media text: "media=0/channel=%d&level=%d"
// for live video (level 0 main, 1 sub); other media texts select recorded video.

int NVR_NET_Login(QX_HANDLE* phDevice, const NVR_NET_LOGIN_INFO* pInfo);
int NVR_NET_Logout(QX_HANDLE hDevice);
int NVR_NET_CancelLogin(QX_HANDLE hDevice);

// As QX_NET_StartStream; `nPort` is the port the caller was configured with.
int NVR_NET_StartStream(QX_HANDLE* phStream, QX_HANDLE hDevice, const char* szMedia, int32_t nPort,
                        int32_t nFlags, QX_STREAM_CALLBACK pfnStream, tagQX_STREAM_INFO* pInfo,
                        QX_STREAM_CALLBACK pfnExtra, void* pUser);
int NVR_NET_StopStream(QX_HANDLE hDevice, QX_HANDLE hStream);

// Reads configuration block `dwCommand` into pOutput (room for dwOutputSize bytes);
// *pdwReturned receives the bytes written.
int NVR_NET_GetNvrConfig(QX_HANDLE hDevice, uint32_t dwCommand, const void* pInput,
                         uint32_t dwInputLength, void* pOutput, uint32_t dwOutputSize,
                         uint32_t* pdwReturned);
// Writes a block; the output arguments may be null and 0.
int NVR_NET_SetNvrConfig(QX_HANDLE hDevice, uint32_t dwCommand, const void* pData,
                         uint32_t dwLength, void* pOutput, uint32_t dwOutputSize,
                         uint32_t* pdwReturned);

// Playback control of a recorded-video stream.
int NVR_VOD_SetSpeed(QX_HANDLE hDevice, QX_HANDLE hStream, QX_PLAY_SPEED_E eSpeed);
int NVR_VOD_SetBackSpeed(QX_HANDLE hDevice, QX_HANDLE hStream, QX_PLAY_SPEED_E eSpeed);
int NVR_VOD_Pause(QX_HANDLE hDevice, QX_HANDLE hStream, int32_t bPause);
// Position in seconds from the start of the recording.
int NVR_VOD_SetPlayPos(QX_HANDLE hDevice, QX_HANDLE hStream, double dSeconds);
int NVR_VOD_GetPlayPos(QX_HANDLE hDevice, QX_HANDLE hStream, double* pdSeconds);
