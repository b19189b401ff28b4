// Placeholder build of the video library: it opens nothing and reports
// QX_ERR_NOT_SUPPORTED.

#include "sdk/qx_player.h"

namespace {

int NoHandle(QX_HANDLE* out) {
    if (out != nullptr) *out = QX_INVALID_HANDLE;
    return QX_ERR_NOT_SUPPORTED;
}

}  // namespace

int QX_PLAYER_Open(QX_HANDLE* phPlayer, QX_HWND, const tagQX_STREAM_INFO*) {
    return NoHandle(phPlayer);
}
int QX_PLAYER_Close(QX_HANDLE) {
    return QX_ERR_NOT_SUPPORTED;
}
int QX_PLAYER_SetAttr(QX_HANDLE, const QX_PLAYER_ATTR*) {
    return QX_ERR_NOT_SUPPORTED;
}
int QX_PLAYER_InputData(QX_HANDLE, int32_t, const unsigned char*, uint32_t, uint64_t) {
    return QX_ERR_NOT_SUPPORTED;
}

int QX_PLAYER_OpenSound(QX_HANDLE) {
    return QX_ERR_NOT_SUPPORTED;
}
int QX_PLAYER_CloseSound(QX_HANDLE) {
    return QX_ERR_NOT_SUPPORTED;
}
int QX_PLAYER_Refresh(QX_HANDLE) {
    return QX_ERR_NOT_SUPPORTED;
}
int QX_PLAYER_EnableDisplay(QX_HANDLE, int32_t) {
    return QX_ERR_NOT_SUPPORTED;
}
int QX_PLAYER_GetPicSize(QX_HANDLE, uint32_t* pWidth, uint32_t* pHeight) {
    if (pWidth != nullptr) *pWidth = 0;
    if (pHeight != nullptr) *pHeight = 0;
    return QX_ERR_NOT_SUPPORTED;
}

int QX_PLAYER_Snapshot(QX_HANDLE, QX_SNAPSHOT_FORMAT_E, int32_t, QX_SNAPSHOT_CALLBACK, void*) {
    return QX_ERR_NOT_SUPPORTED;
}
int QX_PLAYER_SetZoomRect(QX_HANDLE, int32_t, int32_t, int32_t, int32_t) {
    return QX_ERR_NOT_SUPPORTED;
}
int QX_PLAYER_SetAssistWnd(QX_HANDLE, QX_HWND) {
    return QX_ERR_NOT_SUPPORTED;
}
int QX_PLAYER_SetMDGrid(QX_HANDLE, int32_t, const char*) {
    return QX_ERR_NOT_SUPPORTED;
}

int QX_PLAYER_SetDrawCallback(QX_HANDLE, QX_DRAW_CALLBACK, void*) {
    return QX_ERR_NOT_SUPPORTED;
}
int QX_PLAYER_SetYuvCallback(QX_HANDLE, QX_YUV_CALLBACK, void*) {
    return QX_ERR_NOT_SUPPORTED;
}

int QX_PLAYER_Mp4Open(QX_HANDLE* phWriter, const char*, const tagQX_STREAM_INFO*) {
    return NoHandle(phWriter);
}
int QX_PLAYER_Mp4Write(QX_HANDLE, int32_t, const unsigned char*, uint32_t, uint64_t) {
    return QX_ERR_NOT_SUPPORTED;
}
int QX_PLAYER_Mp4Close(QX_HANDLE) {
    return QX_ERR_NOT_SUPPORTED;
}
