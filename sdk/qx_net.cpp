// Placeholder build of the networking library: start-up and clean-up succeed so that the
// programs run, every device operation reports QX_ERR_NOT_SUPPORTED and hands out no
// handle.

#include "sdk/qx_net.h"

namespace {

int NoHandle(QX_HANDLE* out) {
    if (out != nullptr) *out = QX_INVALID_HANDLE;
    return QX_ERR_NOT_SUPPORTED;
}

}  // namespace

int QX_NET_Init() {
    return QX_OK;
}
int QX_NET_Cleanup() {
    return QX_OK;
}

const char* QX_NET_GetErrorText(int result) {
    switch (result) {
        case QX_OK:
            return "success";
        case QX_ERR_FAILED:
            return "failed";
        case QX_ERR_INVALID_ARG:
            return "invalid argument";
        case QX_ERR_NOT_SUPPORTED:
            return "not supported";
        case QX_ERR_TIMEOUT:
            return "timed out";
        case QX_ERR_AUTH:
            return "authentication refused";
        case QX_ERR_CONNECT:
            return "cannot connect";
        case QX_ERR_BUFFER_TOO_SMALL:
            return "buffer too small";
        case QX_ERR_CANCELLED:
            return "cancelled";
        case QX_ERR_BAD_HANDLE:
            return "unknown handle";
        case QX_ERR_IO:
            return "input/output error";
        default:
            return "unknown error";
    }
}

int QX_NET_Login(QX_HANDLE* phLogin, const QX_NET_LOGIN_INFO*) {
    return NoHandle(phLogin);
}
int QX_NET_Logout(QX_HANDLE) {
    return QX_ERR_NOT_SUPPORTED;
}
int QX_NET_CancelLogin(QX_HANDLE) {
    return QX_ERR_NOT_SUPPORTED;
}

int QX_NET_StartStream(QX_HANDLE* phStream, QX_HANDLE, const char*, int32_t, QX_STREAM_CALLBACK,
                       tagQX_STREAM_INFO*, QX_STREAM_CALLBACK, void*) {
    return NoHandle(phStream);
}
int QX_NET_StopStream(QX_HANDLE, QX_HANDLE) {
    return QX_ERR_NOT_SUPPORTED;
}

int QX_NET_SetConfig(QX_HANDLE, const char*, uint32_t, const void*, uint32_t) {
    return QX_ERR_NOT_SUPPORTED;
}
int QX_NET_GetConfig(QX_HANDLE, const char*, uint32_t, void*, uint32_t*) {
    return QX_ERR_NOT_SUPPORTED;
}

int QX_NET_PtzControl(QX_HANDLE, uint32_t, const void*, uint32_t) {
    return QX_ERR_NOT_SUPPORTED;
}
int QX_NET_Position3D(QX_HANDLE, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {
    return QX_ERR_NOT_SUPPORTED;
}

int QX_NET_StartTalk(QX_HANDLE, QX_TALK_CALLBACK, void*) {
    return QX_ERR_NOT_SUPPORTED;
}
int QX_NET_StopTalk(QX_HANDLE) {
    return QX_ERR_NOT_SUPPORTED;
}

int NVR_NET_Login(QX_HANDLE* phDevice, const NVR_NET_LOGIN_INFO*) {
    return NoHandle(phDevice);
}
int NVR_NET_Logout(QX_HANDLE) {
    return QX_ERR_NOT_SUPPORTED;
}
int NVR_NET_CancelLogin(QX_HANDLE) {
    return QX_ERR_NOT_SUPPORTED;
}

int NVR_NET_StartStream(QX_HANDLE* phStream, QX_HANDLE, const char*, int32_t, int32_t,
                        QX_STREAM_CALLBACK, tagQX_STREAM_INFO*, QX_STREAM_CALLBACK, void*) {
    return NoHandle(phStream);
}
int NVR_NET_StopStream(QX_HANDLE, QX_HANDLE) {
    return QX_ERR_NOT_SUPPORTED;
}

int NVR_NET_GetNvrConfig(QX_HANDLE, uint32_t, const void*, uint32_t, void*, uint32_t,
                         uint32_t* pdwReturned) {
    if (pdwReturned != nullptr) *pdwReturned = 0;
    return QX_ERR_NOT_SUPPORTED;
}
int NVR_NET_SetNvrConfig(QX_HANDLE, uint32_t, const void*, uint32_t, void*, uint32_t,
                         uint32_t* pdwReturned) {
    if (pdwReturned != nullptr) *pdwReturned = 0;
    return QX_ERR_NOT_SUPPORTED;
}

int NVR_VOD_SetSpeed(QX_HANDLE, QX_HANDLE, QX_PLAY_SPEED_E) {
    return QX_ERR_NOT_SUPPORTED;
}
int NVR_VOD_SetBackSpeed(QX_HANDLE, QX_HANDLE, QX_PLAY_SPEED_E) {
    return QX_ERR_NOT_SUPPORTED;
}
int NVR_VOD_Pause(QX_HANDLE, QX_HANDLE, int32_t) {
    return QX_ERR_NOT_SUPPORTED;
}
int NVR_VOD_SetPlayPos(QX_HANDLE, QX_HANDLE, double) {
    return QX_ERR_NOT_SUPPORTED;
}
int NVR_VOD_GetPlayPos(QX_HANDLE, QX_HANDLE, double* pdSeconds) {
    if (pdSeconds != nullptr) *pdSeconds = 0.0;
    return QX_ERR_NOT_SUPPORTED;
}
