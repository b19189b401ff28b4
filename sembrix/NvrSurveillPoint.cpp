#include "sembrix/NvrSurveillPoint.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "common/debuglog/DebugLog.h"
#include "sdk/qx_net.h"

namespace {

constexpr char kLiveMedia[] = "media=0/channel=%d&level=%d";
// The user list block's reply room: a count and 9 entries.
constexpr long kUserListBytes = 1024;
constexpr uint32_t kPositionPollMs = 500;
constexpr uint32_t kPositionStopWaitMs = 5000;
constexpr uint32_t kRightConfig = NVR_RIGHT_CONFIG;
constexpr uint32_t kRightPtz = NVR_RIGHT_PTZ;
constexpr uint32_t kGuardedBlock = 0x60000010;

enum class BlockInput { kNone, kChannel, kBlock20 };

struct ReadBlock {
    uint32_t command;
    BlockInput input;
    long size;  // 0: the caller's size, no minimum
};

constexpr ReadBlock kReadBlocks[] = {
    {0x50000001, BlockInput::kNone, 132},     {0x50000002, BlockInput::kChannel, 44},
    {0x50000003, BlockInput::kNone, 28},      {0x50000004, BlockInput::kNone, 76},
    {0x50000005, BlockInput::kChannel, 128},  {0x50000006, BlockInput::kNone, 136},
    {0x50000007, BlockInput::kChannel, 196},  {0x50000009, BlockInput::kNone, 60},
    {0x50000010, BlockInput::kChannel, 8},    {0x50000011, BlockInput::kNone, 256},
    {0x50000012, BlockInput::kChannel, 1180}, {0x50000014, BlockInput::kChannel, 160},
    {0x50000017, BlockInput::kBlock20, 8},    {0x50000020, BlockInput::kNone, 0},
    {0x50000022, BlockInput::kNone, 4},       {0x50000023, BlockInput::kNone, 0},
    {0x50000028, BlockInput::kNone, 100},     {0x50000031, BlockInput::kNone, 32},
    {0x50000032, BlockInput::kChannel, 100},  {0x50000033, BlockInput::kChannel, 4},
};

struct WriteBlock {
    uint32_t command;
    long length;  // 0: any length above 0
};

constexpr WriteBlock kWriteBlocks[] = {
    {0x60000002, 44},  {0x60000003, 28},  {0x60000004, 76},  {0x60000005, 132}, {0x60000006, 136},
    {0x60000007, 200}, {0x60000009, 60},  {0x60000010, 12},  {0x60000011, 256}, {0x60000012, 1184},
    {0x60000014, 164}, {0x60000022, 4},   {0x60000025, 112}, {0x60000026, 112}, {0x60000027, 32},
    {0x60000031, 32},  {0x60000028, 100}, {0x60000032, 104}, {0x60000034, 0},
};

const ReadBlock* FindRead(long command) {
    for (const auto& block : kReadBlocks)
        if (static_cast<long>(block.command) == command) return &block;
    return nullptr;
}

const WriteBlock* FindWrite(long command) {
    for (const auto& block : kWriteBlocks)
        if (static_cast<long>(block.command) == command) return &block;
    return nullptr;
}

struct PtzAction {
    uint8_t action;
    uint8_t speed1;
    uint8_t speed2;
};

// The recorder's action and speed bytes for a PTZ command; the first matching row wins.
PtzAction NvrPtzAction(int command, int speed, int value) {
    const auto low = static_cast<uint8_t>(speed & 0xFF);
    const auto unsigned_command = static_cast<uint32_t>(command);
    if (unsigned_command == 0x4000000F) return {14, static_cast<uint8_t>(value & 0xFF), 0};
    if (unsigned_command == 0x40000010) return {static_cast<uint8_t>(value != 0 ? 15 : 16), 0, 0};
    if (value == 0) return {255, 0, 0};
    switch (unsigned_command) {
        case 0x40000001:
        case 0x40000002:
        case 0x40000003:
        case 0x40000004:
            return {static_cast<uint8_t>(unsigned_command - 0x40000001), 0, low};
        case 0x40000005:
            return {10, low, low};
        case 0x40000006:
            return {12, low, low};
        case 0x40000007:
            return {11, low, low};
        case 0x40000008:
            return {13, low, low};
        case 0x40000009:
            return {7, 0, 0};
        case 0x4000000A:
            return {6, 0, 0};
        case 0x4000000B:
            return {5, 0, 0};
        case 0x4000000C:
            return {4, 0, 0};
        case 0x4000000D:
            return {9, 0, 0};
        case 0x4000000E:
            return {8, 0, 0};
        default:
            return {0, 0, 0};
    }
}

CString FieldText(const char* field, size_t width) {
    return CString(std::string(field, strnlen(field, width)));
}

bool IsPlaybackMedia(const CString& media) {
    return media.Find("media=", 1) > 0 && media.Find("media=0") < 0;
}

// The level a live media text names, or -1.
int LiveLevel(const CString& media) {
    if (IsPlaybackMedia(media) || media.Find("media=0") < 0) return -1;
    const std::string text = media.GetString();
    const size_t at = text.find("level=");
    if (at == std::string::npos) return -1;
    // Digit by digit: the library's exports would take in std::from_chars's templates.
    int level = 0;
    size_t i = at + 6;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        if (level > 1000) return -1;
        level = level * 10 + (text[i] - '0');
    }
    if (i == at + 6 || (i < text.size() && text[i] != '&' && text[i] != '/')) return -1;
    return level;
}

CString LiveMedia(int channel, unsigned level) {
    char text[64];
    std::snprintf(text, sizeof(text), kLiveMedia, channel, static_cast<int>(level));
    return CString(text);
}

// The thread's callable is a type of this unit only, so that the std::thread internals
// made for it are not exported with the point.
struct PositionThreadBody {
    CNvrSurveillPoint* point;
    void operator()() const { CNvrSurveillPoint::_ThreadGetPlayPos(point); }
};

}  // namespace

CNvrSurveillPoint::CNvrSurveillPoint() {
    m_nMaxReconnect = 0;
}

CNvrSurveillPoint::~CNvrSurveillPoint() {
    StopPositionThread();
    // The play thread calls this class's overrides: it ends before this part does.
    Clear();
    // Clearing the player leaves the recorder login, which is this point's.
    CloseDevice();
}

void CNvrSurveillPoint::StopPositionThread() {
    {
        std::lock_guard lock(m_posLock);
        m_bPosThreadStop = 1;
    }
    m_posCv.notify_all();
    if (!m_thPos.joinable()) return;
    // The thread sleeps on m_posCv and its one SDK call is bounded by the SDK's time-out,
    // so the wait ends; a wait past the usual bound is noted, the thread never abandoned.
    const auto start = std::chrono::steady_clock::now();
    {
        std::unique_lock lock(m_posLock);
        m_posCv.wait_for(lock, std::chrono::milliseconds(kPositionStopWaitMs),
                         [this] { return m_bPosThreadStop.load() == 2; });
    }
    if (std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(kPositionStopWaitMs))
        LORVEX_LOG(kLogError, "CNvrSurveillPoint position thread still busy, waiting");
    m_thPos.join();
}

void CNvrSurveillPoint::_ThreadGetPlayPos(CNvrSurveillPoint* point) {
    std::unique_lock lock(point->m_posLock);
    while (point->m_bPosThreadStop == 0) {
        const QX_HANDLE stream = point->m_hPosStream;
        const QX_HANDLE device = point->LoadDevHandle();
        if (stream != QX_INVALID_HANDLE && device != QX_INVALID_HANDLE) {
            lock.unlock();
            double position = 0.0;
            if (NVR_VOD_GetPlayPos(device, stream, &position) == QX_OK) point->m_dNvrPos = position;
            lock.lock();
        }
        point->m_posCv.wait_for(lock, std::chrono::milliseconds(kPositionPollMs),
                                [point] { return point->m_bPosThreadStop.load() != 0; });
    }
    point->m_bPosThreadStop = 2;  // gone
    lock.unlock();
    point->m_posCv.notify_all();
}

// --- Login and streams --------------------------------------------------------------------

int CNvrSurveillPoint::Login() {
    std::lock_guard login_lock(m_loginLock);
    if (LoadDevHandle() != QX_INVALID_HANDLE) return 1;
    LORVEX_LOG(kLogInfo, "CNvrSurveillPoint::Login");
    surveillpoint_info_t info{};
    {
        std::lock_guard lock(m_stateLock);
        info = m_info;
    }
    NVR_NET_LOGIN_INFO login{};
    std::memcpy(login.szAddress, info.szAddress, sizeof(login.szAddress) - 1);
    login.wPort = info.wNvrPort;
    login.nLoginValue = QX_LOGIN_VALUE;
    std::memcpy(login.szUserName, info.szUserName, sizeof(login.szUserName) - 1);
    std::memcpy(login.szPassword, info.szPassword, sizeof(login.szPassword) - 1);
    login.pfnNetStatus = &CNvrSurveillPoint::OnNetStatusFunc;
    login.pUser = this;
    // The SDK publishes the handle before it contacts the recorder, so Clear can cancel.
    const int result = NVR_NET_Login(&m_hDevice, &login);
    if (result != QX_OK) {
        StoreDevHandle(QX_INVALID_HANDLE);
        LORVEX_LOG(kLogInfo, "CNvrSurveillPoint::StartPreview failed (error = %d)", result);
        return 0;
    }
    LORVEX_LOG(kLogInfo, "CNvrSurveillPoint::Login ok");
    return 1;
}

void CNvrSurveillPoint::CloseDevice() {
    const QX_HANDLE device = LoadDevHandle();
    if (device != QX_INVALID_HANDLE) NVR_NET_Logout(device);
    StoreDevHandle(QX_INVALID_HANDLE);
}

int CNvrSurveillPoint::OnNetStatusFunc(QX_HANDLE, tagLIVE_NET_STAT status, void* user) {
    auto* self = static_cast<CNvrSurveillPoint*>(user);
    if (self == nullptr) return 0;
    const HWND window = self->m_hMsgWnd;
    if (window != nullptr)
        platform::PostTo(window, WM_SEMBRIX_NET_STATUS, self->LoadDevHandle(),
                         static_cast<intptr_t>(status));
    return 0;
}

CString CNvrSurveillPoint::CurrentMedia() {
    // A text the host set since the last start replaces the one in use. The base's text is
    // emptied here, so the play loop never turns it into an index.
    CString pending;
    {
        std::lock_guard lock(m_stateLock);
        pending = m_strChannel;
        m_strChannel.Empty();
    }
    std::lock_guard lock(m_mediaLock);
    if (!pending.IsEmpty()) {
        m_strMedia = pending;
        // The index follows the level the host's text plays, as a camera's index follows
        // its channel name: a later switch compares with what plays.
        const int level = LiveLevel(pending);
        if (level >= 0 && level < GetChannelCount()) {
            m_nReqChannelIndex = static_cast<unsigned>(level);
            m_nCurChannelIndex = level;
        }
    }
    return m_strMedia;
}

int CNvrSurveillPoint::PlayStream() {
    surveillpoint_info_t info{};
    {
        std::lock_guard lock(m_stateLock);
        info = m_info;
    }
    if (Login() == 0) {
        LORVEX_LOG(kLogError, "Login %s failed",
                   FieldText(info.szAddress, sizeof(info.szAddress)).GetString());
        return -1;
    }
    CRealPlayer* player = m_pRealPlayer.get();
    const QX_HANDLE device = LoadDevHandle();
    if (player == nullptr || device == QX_INVALID_HANDLE) return -1;
    player->SetStreamCheckerFlag(m_nStreamChecker);
    const CString media = CurrentMedia();
    const int result =
        player->StartPlayNvr(device, media, FieldText(info.szUserName, sizeof(info.szUserName)),
                             FieldText(info.szPassword, sizeof(info.szPassword)),
                             FieldText(info.szAddress, sizeof(info.szAddress)), info.nPort,
                             info.nLoginOption, m_hVideoWnd);
    // Only a played-back stream has a position: the recorder refuses to give one for a live
    // stream, and the position thread would ask, and log the refusal, twice a second.
    const bool playing = result == kPlayStarted || result == kPlayRunning;
    m_hPosStream =
        playing && IsPlaybackMedia(media) ? player->GetStreamHandle() : QX_INVALID_HANDLE;
    return result;
}

void CNvrSurveillPoint::CloseStream() {
    m_hPosStream = QX_INVALID_HANDLE;
    if (m_pRealPlayer) m_pRealPlayer->StopPlay();
}

void CNvrSurveillPoint::CheckSwitchChannel() {
    const unsigned requested = m_nReqChannelIndex;
    if (static_cast<int>(requested) == m_nCurChannelIndex) return;
    // The recorder has a main and a sub level only: any other would stop a working stream for
    // one that never opens (and with no reconnects allowed, end the play thread).
    if (requested >= static_cast<unsigned>(GetChannelCount())) return;
    m_hPosStream = QX_INVALID_HANDLE;
    if (m_pRealPlayer) m_pRealPlayer->StopPlay();
    int channel = 0;
    {
        std::lock_guard lock(m_stateLock);
        channel = m_info.nNvrChannel;
        m_strChannel.Empty();
    }
    {
        std::lock_guard lock(m_mediaLock);
        m_strMedia = LiveMedia(channel, requested);
    }
    // The switch is done once asked for: the next pass starts this level and stays on it.
    m_nCurChannelIndex = static_cast<int>(requested);
}

int CNvrSurveillPoint::IsPlayback() {
    if (!m_pRealPlayer) return 0;
    CString media;
    {
        std::lock_guard lock(m_stateLock);
        media = m_strChannel;
    }
    if (media.IsEmpty()) {
        std::lock_guard lock(m_mediaLock);
        media = m_strMedia;
    }
    return IsPlaybackMedia(media) ? 1 : 0;
}

int CNvrSurveillPoint::GetChannelCount() {
    return 2;
}

int CNvrSurveillPoint::GetCurChannelIndex() {
    return m_nCurChannelIndex;
}

QX_HANDLE CNvrSurveillPoint::GetDevHandle() {
    return LoadDevHandle();
}

int CNvrSurveillPoint::CallPreset(int) {
    return 0;
}

int CNvrSurveillPoint::IsPlayNvr() {
    return 1;
}

int CNvrSurveillPoint::GetMaxReconnect() {
    return m_nMaxReconnect;
}

// --- Playback -----------------------------------------------------------------------------

QX_HANDLE CNvrSurveillPoint::VodStream() {
    return m_pRealPlayer ? m_pRealPlayer->GetStreamHandle() : QX_INVALID_HANDLE;
}

int CNvrSurveillPoint::VodSetSpeed(QX_PLAY_SPEED_E speed) {
    const QX_HANDLE stream = VodStream();
    if (stream == QX_INVALID_HANDLE) return 0;
    return NVR_VOD_SetSpeed(LoadDevHandle(), stream, speed) == QX_OK ? 1 : 0;
}

int CNvrSurveillPoint::VodSetBackSpeed(QX_PLAY_SPEED_E speed) {
    const QX_HANDLE stream = VodStream();
    if (stream == QX_INVALID_HANDLE) return 0;
    LORVEX_LOG(kLogInfo, "CNvrSurveillPoint::VodSetBackSpeed");
    return NVR_VOD_SetBackSpeed(LoadDevHandle(), stream, speed) == QX_OK ? 1 : 0;
}

int CNvrSurveillPoint::VodSeek(int seconds) {
    const QX_HANDLE stream = VodStream();
    if (stream == QX_INVALID_HANDLE) return 0;
    return NVR_VOD_SetPlayPos(LoadDevHandle(), stream, static_cast<double>(seconds)) == QX_OK ? 1
                                                                                              : 0;
}

int CNvrSurveillPoint::VodPause(int pause) {
    if (!m_pRealPlayer) return 0;
    m_pRealPlayer->Pause(pause);
    const QX_HANDLE stream = VodStream();
    if (stream == QX_INVALID_HANDLE) return 0;
    return NVR_VOD_Pause(LoadDevHandle(), stream, pause) == QX_OK ? 1 : 0;
}

void CNvrSurveillPoint::VodSetPlayPos(double position) {
    m_dPosOffset = position;
}

double CNvrSurveillPoint::VodGetPlayPos() {
    {
        // Hosts may ask from several threads: one thread is started.
        std::lock_guard lock(m_posLock);
        if (!m_thPos.joinable()) {
            m_bPosThreadStop = 0;
            m_thPos = std::thread(PositionThreadBody{this});
        }
    }
    return m_dPosOffset.load() + m_dNvrPos.load();
}

// --- Configuration blocks, rights, PTZ ------------------------------------------------------

int CNvrSurveillPoint::NVRGetConfig(long command, void* input, long inputLength, void* output,
                                    long outputSize, long* returned) {
    LORVEX_LOG(kLogInfo, "CNvrSurveillPoint::NVRGetConfig");
    auto failed = [] {
        LORVEX_LOG(kLogTrace, "CNvrSurveillPoint::NVRGetConfig failed");
        return 0;
    };
    const ReadBlock* block = FindRead(command);
    if (block == nullptr || output == nullptr || returned == nullptr || outputSize < block->size ||
        outputSize < 0)
        return failed();
    int32_t channel = 0;
    uint8_t block20[20] = {};
    const void* sent = nullptr;
    uint32_t sent_length = 0;
    if (block->input == BlockInput::kChannel) {
        if (input != nullptr && inputLength == 4) std::memcpy(&channel, input, 4);
        sent = &channel;
        sent_length = 4;
    } else if (block->input == BlockInput::kBlock20) {
        if (input != nullptr && inputLength == 20) std::memcpy(block20, input, 20);
        sent = block20;
        sent_length = 20;
    }
    const auto size = static_cast<uint32_t>(block->size != 0 ? block->size : outputSize);
    uint32_t got = 0;
    if (NVR_NET_GetNvrConfig(LoadDevHandle(), block->command, sent, sent_length, output, size,
                             &got) != QX_OK)
        return failed();
    *returned = static_cast<long>(got);
    return 1;
}

void CNvrSurveillPoint::RefreshRights() {
    NVR_USER_LIST list{};
    static_assert(sizeof(list) == kUserListBytes);
    long returned = 0;
    if (NVRGetConfig(0x50000023, nullptr, 0, &list, kUserListBytes, &returned) == 0) return;
    CString user;
    {
        std::lock_guard lock(m_stateLock);
        user = FieldText(m_info.szUserName, sizeof(m_info.szUserName));
    }
    // Only the entries the reply has room for, and that it holds, are read.
    uint32_t count = list.dwCount;
    if (count > NVR_USER_LIST_MAX) {
        LORVEX_LOG(kLogError, "CNvrSurveillPoint user list reports %u users, reading %u", count,
                   NVR_USER_LIST_MAX);
        count = NVR_USER_LIST_MAX;
    }
    const auto held = returned > 4 ? static_cast<uint32_t>((returned - 4) / 112) : 0u;
    if (count > held) count = held;
    for (uint32_t i = 0; i < count; ++i) {
        const NVR_USER_ENTRY& entry = list.users[i];
        const CString name = FieldText(entry.szUserName, sizeof(entry.szUserName));
        if (name == user) {
            m_nUserRights = static_cast<int>(entry.dwRights);
            LORVEX_LOG(kLogInfo, "user = %s,  auth = %d", name.GetString(), m_nUserRights.load());
        }
    }
}

int CNvrSurveillPoint::NVRSetConfig(long command, void* data, long length, void*, long, long*) {
    RefreshRights();
    auto failed = [] {
        LORVEX_LOG(kLogTrace, "CNvrSurveillPoint::NVRSetConfig failed");
        return 0;
    };
    const WriteBlock* block = FindWrite(command);
    if (block == nullptr) return failed();
    if (block->command == kGuardedBlock &&
        (static_cast<uint32_t>(m_nUserRights.load()) & kRightConfig) == 0)
        return 0;
    if (data == nullptr || (block->length == 0 ? length <= 0 : length != block->length))
        return failed();
    if (NVR_NET_SetNvrConfig(LoadDevHandle(), block->command, data, static_cast<uint32_t>(length),
                             nullptr, 0, nullptr) != QX_OK)
        return failed();
    return 1;
}

int CNvrSurveillPoint::DealPtz(int command, int speed, int value) {
    m_nPtzSpeed = speed;
    RefreshRights();
    if ((static_cast<uint32_t>(m_nUserRights.load()) & kRightPtz) == 0) return 0;
    const PtzAction action = NvrPtzAction(command, speed, value);
    NVR_PTZ_CONTROL ptz{};
    {
        std::lock_guard lock(m_stateLock);
        ptz.nChannel = m_info.nNvrChannel;
    }
    ptz.byAction = action.action;
    ptz.bySpeed1 = action.speed1;
    ptz.bySpeed2 = action.speed2;
    if (NVR_NET_SetNvrConfig(LoadDevHandle(), NVR_CMD_SetPtz, &ptz, sizeof(ptz), nullptr, 0,
                             nullptr) != QX_OK) {
        LORVEX_LOG(kLogInfo, "NVR ptz failed");
        return 0;
    }
    return 1;
}

int CNvrSurveillPoint::IsNvrRecording() {
    const QX_HANDLE device = LoadDevHandle();
    if (device == QX_INVALID_HANDLE) return 0;
    int32_t channel = 0;
    {
        std::lock_guard lock(m_stateLock);
        channel = m_info.nNvrChannel;
    }
    int32_t recording = 0;
    long returned = 0;
    if (NVRGetConfig(static_cast<long>(NVR_CMD_GetRecordState), &channel, 4, &recording, 4,
                     &returned) == 0)
        return 0;
    return recording;
}

CNvrSurveillPoint* CreateNvrSurveillPoint() {
    return new (std::nothrow) CNvrSurveillPoint();
}

void DestoryNvrSurveillPoint(CNvrSurveillPoint* point) {
    delete point;
}
