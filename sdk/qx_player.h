#pragma once
// The video library: decoding and display into a host window, snapshots, MP4 writing.
// Every function returns QX_OK (0) on success and another value on failure, unless its
// comment says otherwise.
//
// A display player decodes H.264 / H.265 frames as the stream callback delivers them, converts
// each picture once to RGB and presents the same picture to its window and assist window.
// Calls on one player may come from any thread; a call waits for a frame in progress. The
// YUV, draw and snapshot callbacks run on the thread that feeds the frame. After Close
// returns, nothing more is presented and no callback runs.

#include <cstdint>

#include "sdk/qx_types.h"

// Opens a display player for a stream described by *pInfo; pictures go to `hWnd`.
int QX_PLAYER_Open(QX_HANDLE* phPlayer, QX_HWND hWnd, const tagQX_STREAM_INFO* pInfo);
int QX_PLAYER_Close(QX_HANDLE hPlayer);
int QX_PLAYER_SetAttr(QX_HANDLE hPlayer, const QX_PLAYER_ATTR* pAttr);
// One frame as received on the stream callback. Audio frames (in the codec the info's
// nAudioCodec names; mu-law when it names none) play while sound is open and are dropped
// otherwise; a damaged frame is concealed, a long run fails.
int QX_PLAYER_InputData(QX_HANDLE hPlayer, int32_t nFrameType, const unsigned char* pData,
                        uint32_t nLength, uint64_t nTimestamp);

int QX_PLAYER_OpenSound(QX_HANDLE hPlayer);
int QX_PLAYER_CloseSound(QX_HANDLE hPlayer);
// Shows the last picture again, with the current zoom and grid.
int QX_PLAYER_Refresh(QX_HANDLE hPlayer);
// Stops or resumes drawing (decoding goes on).
int QX_PLAYER_EnableDisplay(QX_HANDLE hPlayer, int32_t bEnable);
// The decoded picture's size; QX_ERR_FAILED before the first picture.
int QX_PLAYER_GetPicSize(QX_HANDLE hPlayer, uint32_t* pWidth, uint32_t* pHeight);

// Takes the next decoded picture, whole (no zoom, no grid); it arrives on `pfnSnapshot`
// with `pUser`, JPEG through FFmpeg's encoder or BMP. `nQuality` is 1 to 100 (JPEG).
int QX_PLAYER_Snapshot(QX_HANDLE hPlayer, QX_SNAPSHOT_FORMAT_E eFormat, int32_t nQuality,
                       QX_SNAPSHOT_CALLBACK pfnSnapshot, void* pUser);
// Shows only this rectangle of the picture (picture pixels, cut to the picture) at its own
// size; all 0 shows the whole picture.
int QX_PLAYER_SetZoomRect(QX_HANDLE hPlayer, int32_t nLeft, int32_t nTop, int32_t nRight,
                          int32_t nBottom);
// A second window that shows the same pictures; null detaches it.
int QX_PLAYER_SetAssistWnd(QX_HANDLE hPlayer, QX_HWND hWnd);
// Draws the motion-detection grid over the picture: one digit per cell, rows ended by ",";
// marked cells are tinted. A null grid keeps the last one; a malformed one is refused.
int QX_PLAYER_SetMDGrid(QX_HANDLE hPlayer, int32_t bShow, const char* szGrid);

int QX_PLAYER_SetDrawCallback(QX_HANDLE hPlayer, QX_DRAW_CALLBACK pfnDraw, void* pUser);
int QX_PLAYER_SetYuvCallback(QX_HANDLE hPlayer, QX_YUV_CALLBACK pfnYuv, void* pUser);

// MP4 records: the frames remuxed (never re-encoded) into fragmented MP4, a fragment at each
// key frame and at least every second, each on disk once complete, so a record cut by a
// crash plays up to its last fragment. The file starts at the first key frame that carries
// its parameter sets; audio frames are left out. Mp4Write returns a negative value on a
// write error, and keeps doing so for that writer; 0 otherwise.
int QX_PLAYER_Mp4Open(QX_HANDLE* phWriter, const char* szPath, const tagQX_STREAM_INFO* pInfo);
int QX_PLAYER_Mp4Write(QX_HANDLE hWriter, int32_t nFrameType, const unsigned char* pData,
                       uint32_t nLength, uint64_t nTimestamp);
int QX_PLAYER_Mp4Close(QX_HANDLE hWriter);
