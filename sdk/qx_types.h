#pragma once
// Types shared by the device maker's network library (qx_net.h) and player library
// (qx_player.h): handles, the result convention, frame types, callbacks, records and
// command numbers.
//
// Records keep the byte layout the devices' libraries use wherever the bytes are data; a
// slot that holds a pointer (a callback or a user value) is pointer-sized, so on a 64-bit
// build such a record is larger than on a 32-bit one and the fields after the slot move.
// Zero-fill a record before use (`QX_NET_LOGIN_INFO info{};`), padding included.
// Fields not named here are reserved for the libraries' implementation.

#include <cstddef>
#include <cstdint>

namespace platform {
class PostTarget;
}

// ---------------------------------------------------------------------------------------
// Handles and results

// Logins, streams, display players and MP4 writers are 32-bit handles; 0 means none.
typedef uint32_t QX_HANDLE;
constexpr QX_HANDLE QX_INVALID_HANDLE = 0;

// The window a display player draws into and status messages go to.
typedef platform::PostTarget* QX_HWND;

// Every function returns QX_OK on success and another value on failure, unless its
// comment says otherwise.
constexpr int QX_OK = 0;
constexpr int QX_ERR_FAILED = -1;
constexpr int QX_ERR_INVALID_ARG = -2;
constexpr int QX_ERR_NOT_SUPPORTED = -3;
constexpr int QX_ERR_TIMEOUT = -4;
constexpr int QX_ERR_AUTH = -5;
constexpr int QX_ERR_CONNECT = -6;
constexpr int QX_ERR_BUFFER_TOO_SMALL = -7;
constexpr int QX_ERR_CANCELLED = -8;
constexpr int QX_ERR_BAD_HANDLE = -9;
constexpr int QX_ERR_IO = -10;

// ---------------------------------------------------------------------------------------
// Frames

// Frame types on the stream callback and in QX_PLAYER_InputData / QX_PLAYER_Mp4Write.
constexpr int32_t QX_FRAME_VIDEO = 1;
constexpr int32_t QX_FRAME_AUDIO = 2;
// Any single bit from 4 to 4096 is an alarm text (NUL-terminated in the data).
constexpr int32_t QX_FRAME_ALARM_FIRST = 4;
constexpr int32_t QX_FRAME_ALARM_LAST = 4096;

constexpr bool QX_IsAlarmFrameType(int32_t frameType) {
    return frameType >= QX_FRAME_ALARM_FIRST && frameType <= QX_FRAME_ALARM_LAST &&
           (frameType & (frameType - 1)) == 0;
}

// A video frame starts with a 4-byte start code (00 00 00 01) followed by the NAL header.
constexpr size_t QX_START_CODE_BYTES = 4;

// Codec numbers in tagQX_STREAM_INFO::nCodec.
constexpr int32_t QX_CODEC_H264 = 4;
constexpr int32_t QX_CODEC_H265 = 5;

// Audio codec numbers in tagQX_STREAM_INFO::nAudioCodec. QX_AUDIO_NONE: no audio track,
// or one the library does not name; a player then takes audio frames for G.711 mu-law.
constexpr int32_t QX_AUDIO_NONE = 0;
constexpr int32_t QX_AUDIO_G711U = 1;
constexpr int32_t QX_AUDIO_G711A = 2;
constexpr int32_t QX_AUDIO_AAC = 3;

// ---------------------------------------------------------------------------------------
// Enumerations

// Status codes of the net-status callback. The player raises 1, 4 and 5 itself; the
// library reports 2 when an established connection drops.
enum tagLIVE_NET_STAT : int32_t {
    LIVE_NET_STAT_LOGIN_FAILED = 1,
    LIVE_NET_STAT_CONNECTION_LOST = 2,
    LIVE_NET_STAT_NO_DATA = 4,  // no data for too long, or decoding failed
    LIVE_NET_STAT_STREAM_STOPPED = 5,
};

enum QX_SNAPSHOT_FORMAT_E : int32_t {
    QX_SNAPSHOT_JPEG = 0,
    QX_SNAPSHOT_BMP = 1,
};

// Playback speed codes of the recorder's video-on-demand calls.
enum QX_PLAY_SPEED_E : int32_t {
    QX_PLAY_SPEED_NORMAL = 0,
    QX_PLAY_SPEED_FAST_X2 = 1,
    QX_PLAY_SPEED_FAST_X4 = 2,
    QX_PLAY_SPEED_FAST_X8 = 3,
    QX_PLAY_SPEED_FAST_X16 = 4,
    QX_PLAY_SPEED_FAST_X32 = 5,
    QX_PLAY_SPEED_SLOW_X2 = 6,  // 1/2
    QX_PLAY_SPEED_SLOW_X4 = 7,  // 1/4
    QX_PLAY_SPEED_SLOW_X8 = 8,  // 1/8
    QX_PLAY_SPEED_SLOW_X16 = 9,
    QX_PLAY_SPEED_SLOW_X32 = 10,
};

// ---------------------------------------------------------------------------------------
// Records

// Filled by the stream-open calls.
struct tagQX_STREAM_INFO {
    int32_t nCodec;  // QX_CODEC_H264 or QX_CODEC_H265
    int32_t nWidth;
    int32_t nHeight;
    int32_t nAudioCodec;  // QX_AUDIO_*; 0 for hosts that fill the struct themselves
    uint8_t byReserved[512];
    double dFrameRate;
    uint8_t byReserved2[24];
};
typedef tagQX_STREAM_INFO QX_STREAM_INFO;
static_assert(sizeof(tagQX_STREAM_INFO) == 560);
static_assert(offsetof(tagQX_STREAM_INFO, nWidth) == 4);
static_assert(offsetof(tagQX_STREAM_INFO, nHeight) == 8);
static_assert(offsetof(tagQX_STREAM_INFO, nAudioCodec) == 12);
static_assert(offsetof(tagQX_STREAM_INFO, dFrameRate) == 528);

struct QX_PLAYER_ATTR {
    int32_t nParam0;
    int32_t nParam1;
    int32_t nPlayMode;  // 0: real-time display
};
static_assert(sizeof(QX_PLAYER_ATTR) == 12);

// Image parameters; commands CMD_GetColorInfo / CMD_SetColorInfo.
struct QX_COLOR_INFO_S {
    int32_t nBrightness;
    int32_t nContrast;
    int32_t nSaturation;
    int32_t nHue;
    int32_t nSharpness;
    int32_t nReserved[3];
};
static_assert(sizeof(QX_COLOR_INFO_S) == 32);

// ---------------------------------------------------------------------------------------
// Callbacks. They run on the libraries' own threads.

// Every frame of a stream. `nTimestamp` is in milliseconds. Return 0.
typedef int (*QX_STREAM_CALLBACK)(QX_HANDLE hStream, int32_t nFrameType, const unsigned char* pData,
                                  uint32_t nLength, uint64_t nTimestamp,
                                  const tagQX_STREAM_INFO* pInfo, void* pUser);
// Received talk audio; same form as the stream callback.
typedef QX_STREAM_CALLBACK QX_TALK_CALLBACK;
typedef int (*QX_NETSTAT_CALLBACK)(QX_HANDLE hLogin, tagLIVE_NET_STAT eStatus, void* pUser);
// The picture of one QX_PLAYER_Snapshot call, in the format the library produced.
typedef int (*QX_SNAPSHOT_CALLBACK)(QX_HANDLE hPlayer, QX_SNAPSHOT_FORMAT_E eFormat,
                                    const unsigned char* pData, uint32_t nLength, void* pUser);
// Before each picture is shown, for overlays: `pSurface` is the platform::VideoPicture
// about to be presented (24-bit RGB), which the callback may draw on.
typedef void (*QX_DRAW_CALLBACK)(QX_HANDLE hPlayer, void* pSurface, void* pUser);
// Each decoded picture as tightly packed I420 planes; the size is QX_PLAYER_GetPicSize.
typedef void (*QX_YUV_CALLBACK)(const uint8_t* pY, const uint8_t* pU, const uint8_t* pV,
                                void* pUser);

// ---------------------------------------------------------------------------------------
// Camera records

constexpr int32_t QX_LOGIN_VALUE = 5;

// QX_NET_Login. Texts are NUL-terminated, at most 31 characters.
struct QX_NET_LOGIN_INFO {
    char szUserName[32];
    char szPassword[32];
    char szAddress[32];
    uint16_t wPort;
    char szReserved[38];   // left empty
    int32_t nLoginOption;  // 0 or 1
    uint8_t byReserved1[4];
    int32_t nLoginValue;  // QX_LOGIN_VALUE
    QX_NETSTAT_CALLBACK pfnNetStatus;
    uint8_t byReserved2[152];
    void* pUser;  // handed back to pfnNetStatus
};
static_assert(offsetof(QX_NET_LOGIN_INFO, szPassword) == 32);
static_assert(offsetof(QX_NET_LOGIN_INFO, szAddress) == 64);
static_assert(offsetof(QX_NET_LOGIN_INFO, wPort) == 96);
static_assert(offsetof(QX_NET_LOGIN_INFO, szReserved) == 98);
static_assert(offsetof(QX_NET_LOGIN_INFO, nLoginOption) == 136);
static_assert(offsetof(QX_NET_LOGIN_INFO, nLoginValue) == 144);
static_assert(sizeof(void*) != 4 || sizeof(QX_NET_LOGIN_INFO) == 308);
static_assert(sizeof(void*) != 4 || offsetof(QX_NET_LOGIN_INFO, pUser) == 304);

// Reply of CMD_GetChannelList. It has room for QX_CHANNEL_LIST_MAX names; a larger
// count means the names beyond it were not delivered.
constexpr uint32_t QX_CHANNEL_LIST_MAX = 4;
struct QX_CHANNEL_LIST {
    uint8_t byReserved[232];
    uint32_t dwCount;
    char szChannel[QX_CHANNEL_LIST_MAX][32];
};
static_assert(offsetof(QX_CHANNEL_LIST, dwCount) == 232);
static_assert(offsetof(QX_CHANNEL_LIST, szChannel) == 236);
static_assert(sizeof(QX_CHANNEL_LIST) == 364);

// CMD_SetSystemTime.
struct QX_SYSTEM_TIME {
    uint32_t dwSize;     // 8
    uint32_t dwSeconds;  // since 1970-01-01 00:00 UTC
};
static_assert(sizeof(QX_SYSTEM_TIME) == 8);

// CMD_SetTimeSync. The meaning of the three parameters belongs to the devices; callers
// send 29, 0 and 6.
struct QX_TIME_SYNC {
    uint32_t dwSize;  // 56
    uint32_t dwSeconds;
    int32_t nParamA;
    int32_t nParamB;
    char szNtpServer[32];
    int32_t nNtpPort;  // 123
    int32_t nParamC;
};
static_assert(sizeof(QX_TIME_SYNC) == 56);
static_assert(offsetof(QX_TIME_SYNC, szNtpServer) == 16);

// Reply of CMD_GetCommunicationPort.
struct QX_COMMUNICATION_PORT {
    uint8_t byReserved[20];
    uint32_t dwUpgradePort;  // TCP port of the firmware upgrade
    uint8_t byReserved2[24];
};
static_assert(offsetof(QX_COMMUNICATION_PORT, dwUpgradePort) == 20);
static_assert(sizeof(QX_COMMUNICATION_PORT) == 48);

// QX_NET_PtzControl with a PTZ command (0x40000001 ... 0x40000010).
struct QX_PTZ_CONTROL {
    uint32_t dwSize;  // 16
    int32_t nValue;   // 0 stops the movement
    int32_t nReserved;
    int32_t nSpeed;
};
static_assert(sizeof(QX_PTZ_CONTROL) == 16);

// QX_NET_PtzControl with CMD_PtzCallPreset.
struct QX_PTZ_PRESET {
    int32_t nReserved;
    int32_t nPreset;
    uint8_t byReserved[32];
};
static_assert(sizeof(QX_PTZ_PRESET) == 40);

// ---------------------------------------------------------------------------------------
// Recorder records

// NVR_NET_Login. Texts are NUL-terminated, at most 31 characters.
struct NVR_NET_LOGIN_INFO {
    char szAddress[32];
    uint16_t wPort;
    uint8_t byReserved[2];
    int32_t nLoginValue;  // QX_LOGIN_VALUE
    char szUserName[32];
    char szPassword[32];
    uint8_t byReserved1[16];
    QX_NETSTAT_CALLBACK pfnNetStatus;
    uint8_t byReserved2[152];
    void* pUser;
};
static_assert(offsetof(NVR_NET_LOGIN_INFO, wPort) == 32);
static_assert(offsetof(NVR_NET_LOGIN_INFO, nLoginValue) == 36);
static_assert(offsetof(NVR_NET_LOGIN_INFO, szUserName) == 40);
static_assert(offsetof(NVR_NET_LOGIN_INFO, szPassword) == 72);
static_assert(offsetof(NVR_NET_LOGIN_INFO, pfnNetStatus) == 120);
static_assert(sizeof(void*) != 4 || sizeof(NVR_NET_LOGIN_INFO) == 280);
static_assert(sizeof(void*) != 4 || offsetof(NVR_NET_LOGIN_INFO, pUser) == 276);

// Rights bits of a recorder user.
constexpr uint32_t NVR_RIGHT_CONFIG = 0x04;  // may write block 0x60000010
constexpr uint32_t NVR_RIGHT_PTZ = 0x08;

struct NVR_USER_ENTRY {
    char szUserName[32];
    uint8_t byReserved[72];
    uint32_t dwRights;
    uint8_t byReserved2[4];
};
static_assert(offsetof(NVR_USER_ENTRY, dwRights) == 104);
static_assert(sizeof(NVR_USER_ENTRY) == 112);

// Reply of NVR_CMD_GetUserList, read into 1024 bytes; room for NVR_USER_LIST_MAX users.
constexpr uint32_t NVR_USER_LIST_MAX = 9;
struct NVR_USER_LIST {
    uint32_t dwCount;
    NVR_USER_ENTRY users[NVR_USER_LIST_MAX];
    uint8_t byReserved[12];
};
static_assert(sizeof(NVR_USER_LIST) == 1024);

// NVR_NET_SetNvrConfig with NVR_CMD_SetPtz.
struct NVR_PTZ_CONTROL {
    int32_t nChannel;
    uint8_t byAction;  // 255 stops
    uint8_t bySpeed1;
    uint8_t bySpeed2;
    uint8_t byReserved;
};
static_assert(sizeof(NVR_PTZ_CONTROL) == 8);

// ---------------------------------------------------------------------------------------
// Command numbers of QX_NET_GetConfig / QX_NET_SetConfig / QX_NET_PtzControl and of the
// recorder configuration calls.

constexpr uint32_t CMD_GetChannelList = 0x20000001;        // QX_CHANNEL_LIST, empty channel
constexpr uint32_t CMD_GetColorInfo = 0x20000012;          // QX_COLOR_INFO_S
constexpr uint32_t CMD_GetCommunicationPort = 0x20000034;  // QX_COMMUNICATION_PORT
constexpr uint32_t CMD_SetColorInfo = 0x30000012;          // QX_COLOR_INFO_S
constexpr uint32_t CMD_SetTimeSync = 0x30000039;           // QX_TIME_SYNC
constexpr uint32_t CMD_UpdateFile = 0x30000040;            // upgrade start, 1-byte buffer
constexpr uint32_t CMD_SetSystemTime = 0x30000042;         // QX_SYSTEM_TIME
// PTZ commands run from 0x40000001 to 0x40000010 with a QX_PTZ_CONTROL record.
constexpr uint32_t CMD_PtzFirst = 0x40000001;
constexpr uint32_t CMD_PtzLast = 0x40000010;
constexpr uint32_t CMD_PtzCallPreset = 0x40000011;  // QX_PTZ_PRESET

// Recorder configuration blocks: 0x5000xxxx are read, 0x6000xxxx written.
constexpr uint32_t NVR_CMD_GetUserList = 0x50000023;     // NVR_USER_LIST
constexpr uint32_t NVR_CMD_GetRecordState = 0x50000033;  // 32-bit flag, channel as input
constexpr uint32_t NVR_CMD_SetPtz = 0x60000013;          // NVR_PTZ_CONTROL
