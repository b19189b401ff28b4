#pragma once
// The video library: decoding and display into a host window, snapshots, MP4 writing.
// Every function returns QX_OK (0) on success and another value on failure, unless its
// comment says otherwise.

#include <cstdint>

#include "sdk/qx_types.h"

// Opens a display player for a stream described by *pInfo; pictures go to `hWnd`.
int QX_PLAYER_Open(QX_HANDLE* phPlayer, QX_HWND hWnd, const tagQX_STREAM_INFO* pInfo);
int QX_PLAYER_Close(QX_HANDLE hPlayer);
int QX_PLAYER_SetAttr(QX_HANDLE hPlayer, const QX_PLAYER_ATTR* pAttr);
// One frame as received on the stream callback.
int QX_PLAYER_InputData(QX_HANDLE hPlayer, int32_t nFrameType, const unsigned char* pData,
                        uint32_t nLength, uint64_t nTimestamp);

int QX_PLAYER_OpenSound(QX_HANDLE hPlayer);
int QX_PLAYER_CloseSound(QX_HANDLE hPlayer);
// Shows the last picture again.
int QX_PLAYER_Refresh(QX_HANDLE hPlayer);
// Stops or resumes drawing (decoding goes on).
int QX_PLAYER_EnableDisplay(QX_HANDLE hPlayer, int32_t bEnable);
int QX_PLAYER_GetPicSize(QX_HANDLE hPlayer, uint32_t* pWidth, uint32_t* pHeight);

// Takes the next picture; it arrives on `pfnSnapshot` with `pUser`. `nQuality` is 1 to 100.
int QX_PLAYER_Snapshot(QX_HANDLE hPlayer, QX_SNAPSHOT_FORMAT_E eFormat, int32_t nQuality,
                       QX_SNAPSHOT_CALLBACK pfnSnapshot, void* pUser);
// Shows only this rectangle of the picture (picture pixels); all 0 shows the whole picture.
int QX_PLAYER_SetZoomRect(QX_HANDLE hPlayer, int32_t nLeft, int32_t nTop, int32_t nRight,
                          int32_t nBottom);
// A second window that shows the same pictures; null detaches it.
int QX_PLAYER_SetAssistWnd(QX_HANDLE hPlayer, QX_HWND hWnd);
// Draws the motion-detection grid over the picture: one digit per cell, rows ended by ",".
int QX_PLAYER_SetMDGrid(QX_HANDLE hPlayer, int32_t bShow, const char* szGrid);

int QX_PLAYER_SetDrawCallback(QX_HANDLE hPlayer, QX_DRAW_CALLBACK pfnDraw, void* pUser);
int QX_PLAYER_SetYuvCallback(QX_HANDLE hPlayer, QX_YUV_CALLBACK pfnYuv, void* pUser);

// MP4 files. Mp4Write returns a negative value on a write error, 0 or more otherwise.
int QX_PLAYER_Mp4Open(QX_HANDLE* phWriter, const char* szPath, const tagQX_STREAM_INFO* pInfo);
int QX_PLAYER_Mp4Write(QX_HANDLE hWriter, int32_t nFrameType, const unsigned char* pData,
                       uint32_t nLength, uint64_t nTimestamp);
int QX_PLAYER_Mp4Close(QX_HANDLE hWriter);
