#include "sembrix/RealPlayer.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/debuglog/DebugLog.h"
#include "common/platform/Clock.h"
#include "sdk/qx_net.h"
#include "sdk/qx_player.h"
#include "sembrix/PreRecordMgn.h"
#include "sembrix/RecordFileNaming.h"

namespace {

constexpr int32_t kLoginValue = QX_LOGIN_VALUE;
// Leaves one byte of the 32 for the terminator.
constexpr size_t kFieldChars = 31;
constexpr char kNtpServer[] = "pool.ntp.org";

// Copies at most 31 characters; true when the text had to be cut.
bool CopyField(char (&field)[32], const CString& text) {
    // A text of 31 characters fits and gives false; one of 40 is stored as its first 31 and gives
    // true.
    const size_t n = std::min(text.Str().size(), kFieldChars);
    std::memcpy(field, text.GetString(), n);
    field[n] = '\0';
    return text.Str().size() > kFieldChars;
}

// Creates every missing folder of the path's folder part; failures are left to the open.
void MakeFolders(const std::string& path) {
    // The folder part is cut at 259 characters. A path without a separator gives an empty folder,
    // and the loop below then creates nothing.
    std::string folder = path.substr(
        0, std::min<size_t>(
               path.find_last_of("/\\") == std::string::npos ? 0 : path.find_last_of("/\\"), 259));
    // Starts at 1 so that a leading slash does not yield an empty name. For "rec/a/b.mp4" the
    // folder is "rec/a": i = 3 creates "rec" and i = 5, the end, creates "rec/a". A folder that
    // exists already just makes mkdir fail.
    for (size_t i = 1; i <= folder.size(); ++i) {
        if (i == folder.size() || folder[i] == '/' || folder[i] == '\\')
            mkdir(folder.substr(0, i).c_str(), 0755);
    }
}

// -1 for anything but a regular file: a record path naming a device is never deleted.
long FileSize(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return -1;
    return static_cast<long>(info.st_size);
}

}  // namespace

CRealPlayer::CRealPlayer() : CRealPlayer(platform::SystemClock()) {}

CRealPlayer::CRealPlayer(platform::Clock& clock)
    : m_pClock(&clock), m_dwLastData(clock.TickMs()), m_dwStart(m_dwLastData.load()) {}

// The stream was given this object as its callback user, so it has to be stopped before the
// members go.
CRealPlayer::~CRealPlayer() {
    Clear();
}

uint32_t CRealPlayer::Now() const {
    return m_pClock->TickMs();
}

int CRealPlayer::StartAlarm() {
    return 0;
}

int CRealPlayer::InitStream() {
    return 0;
}

void CRealPlayer::AddChannel() {}

int CRealPlayer::OnTalkFunc(QX_HANDLE, int32_t, const unsigned char*, uint32_t, uint64_t,
                            const tagQX_STREAM_INFO*, void*) {
    return 0;
}

// Any codec other than H.265 gets the H.264 test. The codec comes from m_info, which is filled
// when the stream starts.
bool CRealPlayer::IsKey(const unsigned char* data, uint32_t length) const {
    return m_info.nCodec == QX_CODEC_H265 ? CPreRecordMgn::IsH265KeyFrame(data, length)
                                          : CPreRecordMgn::IsH264KeyFrame(data, length);
}

// Sends the object's own reports by the same route as those of the network library, so a host sees
// one kind of event.
void CRealPlayer::RaiseStatus(QX_HANDLE handle, tagLIVE_NET_STAT status) {
    OnNetStatusFunc(handle, status, this);
}

// The caller holds m_frameLock, so HandleStream cannot be feeding the player meanwhile. The handle
// is swapped out before the close, and a second call finds nothing to close.
void CRealPlayer::CloseDisplayLocked() {
    const QX_HANDLE player = m_hPlayer.exchange(QX_INVALID_HANDLE);
    if (player != QX_INVALID_HANDLE) QX_PLAYER_Close(player);
}

int CRealPlayer::StartPlay(int index, const CString& user, const CString& password,
                           const CString& address, int port, int option, HWND window,
                           CString channel) {
    std::lock_guard lock(m_lock);
    if (m_bPlaying) {
        const uint32_t now = Now();
        uint32_t last = m_dwLastData.load();
        if (now < last) {  // the tick counter wrapped
            last = now;
            m_dwLastData = now;
        }
        if (now - last > 200) m_bStreaming = 0;
        if (now - last <= kNoDataRestartMs) return kPlayRunning;
        LORVEX_LOG(kLogError, "%p , %s , 长时间未收到数据了(%u, %u)", static_cast<void*>(this),
                   m_strAddress.GetString(), now, last);
        {
            std::lock_guard frame(m_frameLock);
            m_hPendingAssist = m_hAssist;
            m_hAssist = nullptr;
        }
        StopPlay();
        {
            std::lock_guard frame(m_frameLock);
            CloseDisplayLocked();
        }
        RaiseStatus(m_hLogin, LIVE_NET_STAT_NO_DATA);
    }
    m_strAddress = address;
    m_nPort = port;
    m_nOption = option;
    if (window != nullptr)
        m_hWnd = window;
    else
        LORVEX_LOG(kLogError, "CRealPlayer::StartPlay hWnd is null, is is for recording?");

    QX_NET_LOGIN_INFO info{};
    // Both fields are copied whether or not the first was cut.
    const bool user_cut = CopyField(info.szUserName, user);
    const bool password_cut = CopyField(info.szPassword, password);
    const bool cut = user_cut || password_cut;
    CopyField(info.szAddress, address);
    info.wPort = static_cast<uint16_t>(port & 0xFFFF);
    info.nLoginOption = option;
    info.nLoginValue = kLoginValue;
    info.pfnNetStatus = &CRealPlayer::OnNetStatusFunc;
    info.pUser = this;
    if (cut) LORVEX_LOG(kLogError, "Username or password is too long");

    if (m_hLogin == QX_INVALID_HANDLE) {
        std::atomic_ref<QX_HANDLE> pending(m_hLoginPending);
        const int result = QX_NET_Login(&m_hLoginPending, &info);
        const QX_HANDLE login = pending.load();
        if (result != QX_OK || login == QX_INVALID_HANDLE) {
            pending.store(QX_INVALID_HANDLE);
            LORVEX_LOG(kLogTrace, "QX_NET_Login failed");
            RaiseStatus(QX_INVALID_HANDLE, LIVE_NET_STAT_LOGIN_FAILED);
            Clear();
            return -1;
        }
        m_hLogin = login;
        pending.store(QX_INVALID_HANDLE);
    }
    if (m_arrChannel.empty()) {
        QX_CHANNEL_LIST list{};
        uint32_t length = sizeof(list);
        if (QX_NET_GetConfig(m_hLogin, "", CMD_GetChannelList, &list, &length) != QX_OK ||
            list.dwCount == 0)
            return -1;
        // Only the names delivered count, however many the device reports.
        if (list.dwCount > QX_CHANNEL_LIST_MAX)
            LORVEX_LOG(kLogError, "channel list reports %u names, reading %u", list.dwCount,
                       QX_CHANNEL_LIST_MAX);
        for (uint32_t i = 0; i < list.dwCount && i < QX_CHANNEL_LIST_MAX; ++i)
            m_arrChannel.emplace_back(
                std::string(list.szChannel[i], strnlen(list.szChannel[i], 32)));
    }
    CString chosen = channel;
    // A name is opened as the device's list spells it: hosts store names lower-cased.
    for (const CString& name : m_arrChannel) {
        if (!chosen.IsEmpty() && name.CompareNoCase(chosen) == 0) {
            chosen = name;
            break;
        }
    }
    if (chosen.IsEmpty()) {
        if (m_arrChannel.empty()) return -1;
        chosen = index >= 0 && static_cast<size_t>(index) < m_arrChannel.size()
                     ? m_arrChannel[static_cast<size_t>(index)]
                     : m_arrChannel.front();
    }
    const QX_SYSTEM_TIME clock{8, static_cast<uint32_t>(std::time(nullptr))};
    QX_NET_SetConfig(m_hLogin, "", CMD_SetSystemTime, &clock, sizeof(clock));

    if (m_hStream == QX_INVALID_HANDLE) {
        // The description is filled before the first frame, which reads it.
        QX_HANDLE stream = QX_INVALID_HANDLE;
        if (QX_NET_StartStream(&stream, m_hLogin, chosen.GetString(), 0, &OnStreamFunc, &m_info,
                               &OnStreamFunc, this) != QX_OK)
            return -1;
        m_hStream = stream;
        PublishStreamInfo();
    }
    {
        std::lock_guard frame(m_frameLock);
        CloseDisplayLocked();
    }
    m_strCurChannel = chosen;
    m_dwLastData = Now();
    m_dwStart = m_dwLastData.load();
    m_bPlaying = 1;
    return kPlayStarted;
}

int CRealPlayer::StartPlayNvr(unsigned device, CString media, const CString&, const CString&,
                              const CString& address, int port, int option, HWND window) {
    std::lock_guard lock(m_lock);
    if (m_bPlaying) {
        const uint32_t now = Now();
        if (m_nPause != 0) {
            m_dwLastData = now;
            RefreshVideo();
        }
        if (m_nStreamChecker == 0 || now - m_dwLastData.load() <= kNvrNoDataRestartMs)
            return kPlayRunning;
        LORVEX_LOG(kLogError, "%p , %s , NVR 长时间未收到数据了(%u, %u)", static_cast<void*>(this),
                   m_strAddress.GetString(), now, m_dwLastData.load());
        {
            std::lock_guard frame(m_frameLock);
            m_hPendingAssist = m_hAssist;
            m_hAssist = nullptr;
        }
        StopPlay();
        {
            std::lock_guard frame(m_frameLock);
            CloseDisplayLocked();
        }
        platform::PostTo(m_hWnd, WM_SEMBRIX_NVR_RESTART, 0, 0);
    }
    m_strAddress = address;
    m_nPort = port;
    m_nOption = option;
    m_hLogin = device;
    if (window != nullptr)
        m_hWnd = window;
    else
        LORVEX_LOG(kLogError, "CRealPlayer::StartPlayNvr hWnd is null, is is for recording?");
    if (device == 0) return kPlayNoDevice;
    m_arrChannel.assign(1, media);
    m_strCurChannel = media;
    if (m_hStream == QX_INVALID_HANDLE) {
        QX_HANDLE stream = QX_INVALID_HANDLE;
        if (NVR_NET_StartStream(&stream, device, media.GetString(), port, 0, &OnStreamFunc, &m_info,
                                &OnStreamFunc, this) != QX_OK) {
            m_hStream = QX_INVALID_HANDLE;
            LORVEX_LOG(kLogInfo, "启动NVR视频流失败%s\n", media.GetString());
            return -1;
        }
        m_hStream = stream;
        PublishStreamInfo();
    }
    m_dwLastData = Now();
    m_dwStart = m_dwLastData.load();
    m_bPlaying = 1;
    return kPlayStarted;
}

// Ends the record and the stream but keeps the login, the channel list and the open display, which
// lets a restart be quick. When nothing is playing it returns at once, so repeated calls post a
// single message.
void CRealPlayer::StopPlay() {
    std::lock_guard lock(m_lock);
    if (!m_bPlaying) return;
    m_bPlaying = 0;
    m_bStreaming = 0;
    StopRecord();
    // Waits for the callback in progress: never under the frame lock.
    const QX_HANDLE stream = m_hStream.exchange(QX_INVALID_HANDLE);
    // The object does not note which start opened the stream, so the direct stop is tried first
    // and the NVR stop when that one fails.
    if (stream != QX_INVALID_HANDLE && QX_NET_StopStream(m_hLogin, stream) != QX_OK)
        NVR_NET_StopStream(m_hLogin, stream);
    platform::PostTo(m_hWnd, WM_SEMBRIX_NET_STATUS, LIVE_NET_STAT_STREAM_STOPPED, 0);
}

// The order matters: the stream stops first so that no frame reaches the player or buffer being
// released, and the logout comes last because stopping the stream needs the login handle.
void CRealPlayer::Clear() {
    std::lock_guard lock(m_lock);
    StopPlay();
    {
        std::lock_guard frame(m_frameLock);
        CloseDisplayLocked();
        m_pPreRecord.reset();
    }
    m_arrChannel.clear();
    if (m_hLogin != QX_INVALID_HANDLE) QX_NET_Logout(m_hLogin);
    m_hLogin = QX_INVALID_HANDLE;
}

void CRealPlayer::CancelLogin() {
    const QX_HANDLE login = m_hLogin.load();
    const QX_HANDLE stream = m_hStream.load();
    if (!m_bPlaying && stream != QX_INVALID_HANDLE) NVR_NET_StopStream(login, stream);
    const QX_HANDLE pending = std::atomic_ref<QX_HANDLE>(m_hLoginPending).load();
    if (pending != QX_INVALID_HANDLE) QX_NET_CancelLogin(pending);
    if (login != QX_INVALID_HANDLE) QX_NET_CancelLogin(login);
}

// A registered callback replaces the window message: a status goes to one or the other, not both.
int CRealPlayer::OnNetStatusFunc(QX_HANDLE handle, tagLIVE_NET_STAT status, void* user) {
    auto* self = static_cast<CRealPlayer*>(user);
    if (self == nullptr) return 0;
    if (self->m_pfnNetStatus != nullptr)
        self->m_pfnNetStatus(handle, status, self->m_pNetStatusUser);
    else
        platform::PostTo(self->m_hWnd, WM_SEMBRIX_NET_STATUS, static_cast<uintptr_t>(status),
                         static_cast<intptr_t>(handle));
    return 0;
}

int CRealPlayer::OnStreamFunc(QX_HANDLE stream, int32_t type, const unsigned char* data,
                              uint32_t length, uint64_t timestamp, const tagQX_STREAM_INFO* info,
                              void* user) {
    if (user == nullptr) return 0;
    return static_cast<CRealPlayer*>(user)->HandleStream(stream, type, data, length, timestamp,
                                                         info);
}

int CRealPlayer::HandleStream(QX_HANDLE, int32_t type, const unsigned char* data, uint32_t length,
                              uint64_t timestamp, const tagQX_STREAM_INFO* info) {
    // Set for every kind of frame, alarms included, whereas m_dwLastData moves only for video and
    // audio. A device that sends nothing but alarms therefore still counts as silent.
    m_bStreaming = 1;
    if (QX_IsAlarmFrameType(type)) {
        OnAlarm(reinterpret_cast<const char*>(data), length);
        return 0;
    }
    if (type != QX_FRAME_VIDEO && type != QX_FRAME_AUDIO) return 0;
    const uint32_t now = Now();
    m_dwLastData = now;
    const bool video = type == QX_FRAME_VIDEO;
    SEMBRIX_WRITE_ERROR_CALLBACK write_error = nullptr;
    {
        std::lock_guard frame(m_frameLock);
        // The display opens at a video key frame, from which decoding can begin. After
        // kDisplayWithoutKeyMs any video frame will do, so a stream whose key frames are not
        // recognised does not stay dark. If opening fails, the next frame that qualifies tries
        // again.
        if (m_hPlayer == QX_INVALID_HANDLE && m_hWnd != nullptr && video &&
            (IsKey(data, length) || now - m_dwStart > kDisplayWithoutKeyMs)) {
            QX_HANDLE player = QX_INVALID_HANDLE;
            if (QX_PLAYER_Open(&player, m_hWnd, info != nullptr ? info : &m_info) == QX_OK) {
                // Settings made before a player existed are applied here, and the handle is stored
                // in m_hPlayer only afterwards, so other methods find a player already set up.
                if (m_pfnDraw != nullptr) QX_PLAYER_SetDrawCallback(player, m_pfnDraw, m_pDrawUser);
                if (m_pfnYuv != nullptr) QX_PLAYER_SetYuvCallback(player, m_pfnYuv, m_pYuvUser);
                if (m_bHasAttr) QX_PLAYER_SetAttr(player, &m_attr);
                if (m_hPendingAssist != nullptr) {
                    QX_PLAYER_SetAssistWnd(player, m_hPendingAssist);
                    m_hAssist = m_hPendingAssist;
                    m_hPendingAssist = nullptr;
                }
                if (!m_strGrid.IsEmpty())
                    QX_PLAYER_SetMDGrid(player, m_nGridShow, m_strGrid.GetString());
                m_hPlayer = player;
            }
        }
        const QX_HANDLE player = m_hPlayer.load();
        // Without a player the frame still goes on to the record. The same holds for a frame the
        // player refuses.
        if (player != QX_INVALID_HANDLE &&
            QX_PLAYER_InputData(player, type, data, length, timestamp) != QX_OK) {
            LORVEX_LOG(kLogError, "QX_PLAYER_InputData error");
            OnNetStatusFunc(QX_INVALID_HANDLE, LIVE_NET_STAT_NO_DATA, this);
        }
        if (m_bRecording) {
            if (!m_bKeySeen) {
                // Until the first key frame, frames join the pre-record buffer instead of the
                // file. With K1 P buffered at the start of a record and P P arriving before K2,
                // the file gets K1 P P P and then K2, with no gap. Without a buffer those early
                // frames are dropped.
                if (!video || !IsKey(data, length)) {
                    PushPreRecordFrame(video ? 1 : 0, const_cast<unsigned char*>(data),
                                       static_cast<int>(length),
                                       static_cast<unsigned long>(timestamp));
                    return 0;
                }
                m_bKeySeen = 1;
                // Once, at the first key frame: popped at every frame, the buffer would be
                // written again and again.
                PopPreRecordFrameToFile();
            }
            // Counts live frames only; what comes from the pre-record buffer is not added.
            m_nRecordBytes += static_cast<long>(length);
            if (QX_PLAYER_Mp4Write(m_hWriter, type, data, length, timestamp) < 0 &&
                !m_bWriteFailed) {
                // One report, and the record ends there: its file stays as far as written.
                m_bWriteFailed = true;
                // Later frames go to the buffer again. The writer stays open until StopRecord, and
                // StartRecord refuses a new record until then.
                m_bRecording = 0;
                write_error = m_pfnWriteError;
            }
        } else {
            PushPreRecordFrame(video ? 1 : 0, const_cast<unsigned char*>(data),
                               static_cast<int>(length), static_cast<unsigned long>(timestamp));
        }
    }
    // Called once the frame lock is released, so that the callback can use methods which take it,
    // such as IsRecording.
    if (write_error != nullptr) write_error(m_pWriteErrorUser);
    return 0;
}

int CRealPlayer::PushPreRecordFrame(int video, unsigned char* data, int length,
                                    unsigned long timestamp) {
    // Having no buffer counts as success. A negative length is turned away because the cast below
    // would make it a huge one.
    if (!m_pPreRecord || length < 0) return 1;
    return m_pPreRecord->PushAVData(video, data, static_cast<unsigned>(length),
                                    static_cast<unsigned>(timestamp & 0xFFFFFFFFu));
}

// Copies the buffer to the file but does not empty it; StopRecordLocked does that. Items before
// the first key frame, leading audio included, are skipped. Called with m_frameLock held.
int CRealPlayer::PopPreRecordFrameToFile() {
    if (!m_pPreRecord) return 1;
    bool started = false;
    m_pPreRecord->ForEachItem([&](const PreRecordItem& item) {
        if (m_hWriter == QX_INVALID_HANDLE) return false;
        if (!started && item.video != 0 && m_pPreRecord->IsKeyFrame(1, item.data, item.length))
            started = true;
        if (started)
            QX_PLAYER_Mp4Write(m_hWriter, item.video != 0 ? QX_FRAME_VIDEO : QX_FRAME_AUDIO,
                               item.data, item.length, item.timestamp);
        return true;
    });
    return 1;
}

// Any call discards the present buffer with its frames, even when the new settings are then
// refused.
int CRealPlayer::SetPreRecord(int enable, int seconds) {
    std::lock_guard lock(m_lock);
    std::lock_guard frame(m_frameLock);
    m_pPreRecord.reset();
    if (enable == 0) return 1;
    // Frame rate and picture size come from the running stream, hence the need to be playing.
    if (!m_bPlaying || seconds < 1 || seconds > 3600) return 0;
    // 10 seconds at 25 fps make a capacity of 250 frames. The frame limit is one byte for 8
    // pixels: 3840 x 2160 gives 1036800, while 1920 x 1080 gives 259200, which the buffer raises
    // to its minimum of 262144. Negative sizes count as 0, as they would turn huge when made
    // unsigned.
    const double rate = m_info.dFrameRate > 0 ? m_info.dFrameRate : 25.0;
    const auto limit = static_cast<unsigned>(std::max(0, m_info.nWidth)) *
                       static_cast<unsigned>(std::max(0, m_info.nHeight)) / 8u;
    m_pPreRecord = std::make_unique<CPreRecordMgn>(static_cast<int>(seconds * rate),
                                                   m_info.nCodec == QX_CODEC_H264 ? 1 : 0, limit);
    return m_pPreRecord ? 1 : 0;
}

int CRealPlayer::StartRecord(const CString& path) {
    std::lock_guard lock(m_lock);
    {
        std::lock_guard frame(m_frameLock);
        // One record at a time: the open one must be ended by StopRecord first.
        if (m_hWriter != QX_INVALID_HANDLE) return 0;
        MakeFolders(path.Str());
        QX_HANDLE writer = QX_INVALID_HANDLE;
        const bool opened = QX_PLAYER_Mp4Open(&writer, path.GetString(), &m_info) == QX_OK;
        m_strRecordPath = path;
        m_hWriter = opened ? writer : QX_INVALID_HANDLE;
        m_bRecording = opened ? 1 : 0;
        // Makes the next key frame the start of the file and the moment when the buffer is written
        // out.
        m_bKeySeen = 0;
        m_bWriteFailed = false;
        m_nRecordBytes = 0;
    }
    // Outside the block above because IsRecording takes the frame lock itself.
    OnStartRecord();
    return IsRecording();
}

// The caller holds m_frameLock. Returns 1 only if a file was really closed, which tells StopRecord
// whether there is anything to check and report.
int CRealPlayer::StopRecordLocked() {
    m_bRecording = 0;
    m_bKeySeen = 0;
    m_nRecordBytes = 0;
    // Its frames may already be in the file just ended; kept, they would open the next record a
    // second time.
    if (m_pPreRecord) m_pPreRecord->Clear();
    if (m_hWriter == QX_INVALID_HANDLE) return 0;
    QX_PLAYER_Mp4Close(m_hWriter);
    m_hWriter = QX_INVALID_HANDLE;
    return 1;
}

int CRealPlayer::StopRecord() {
    std::lock_guard lock(m_lock);
    int closed = 0;
    {
        std::lock_guard frame(m_frameLock);
        closed = StopRecordLocked();
    }
    if (closed == 0) return 0;
    // Needs the file closed, so that its size is final, and runs without the frame lock so that
    // disk work does not hold up the stream. The host is told afterwards, so the path it receives
    // may be of a file just deleted.
    CheckRecordFileSize();
    OnStopRecord();
    return 1;
}

void CRealPlayer::CheckRecordFileSize() {
    const long size = FileSize(m_strRecordPath.Str());
    // A file of exactly kShortRecordBytes is kept, and -1, for a missing or special file, deletes
    // nothing.
    if (size >= 0 && size < kShortRecordBytes) {
        LORVEX_LOG(kLogError, "CRealPlayer: record %s too short (%ld bytes), deleted",
                   m_strRecordPath.GetString(), size);
        std::remove(m_strRecordPath.GetString());
    }
}

void CRealPlayer::OnStartRecord() {
    m_tRecordStart = std::time(nullptr);
}

// Date and time are those of the record's start, in local time, as eight and six digits.
void CRealPlayer::OnStopRecord() {
    if (m_pfnRecordStop == nullptr) return;
    char date[16] = {};
    char clock[16] = {};
    tm local{};
    localtime_r(&m_tRecordStart, &local);
    std::strftime(date, sizeof(date), "%Y%m%d", &local);
    std::strftime(clock, sizeof(clock), "%H%M%S", &local);
    m_pfnRecordStop(m_strAddress, m_strCurChannel, date, clock, FormatRecType(0), m_strRecordPath,
                    m_pRecordStopUser);
}

int CRealPlayer::IsRecording() {
    std::lock_guard frame(m_frameLock);
    return m_bRecording;
}

// Bytes of live frames handed to the writer, not the size on disk; 0 again once the record stops.
long CRealPlayer::GetRecordFileSize() {
    std::lock_guard frame(m_frameLock);
    return m_nRecordBytes;
}

void CRealPlayer::OnAlarm(const char* text, uint32_t length) {
    if (m_hWnd == nullptr || text == nullptr) return;
    std::string alarm(text, strnlen(text, length));
    const size_t date = alarm.find("DATE", 1);
    if (date != std::string::npos) {
        const size_t semicolon = alarm.find(';', date);
        if (semicolon != std::string::npos) alarm.erase(semicolon + 1);
    }
    // The message owns its copy of the text: the receiver keeps it, nothing here frees it.
    platform::PostTo(m_hWnd, WM_SEMBRIX_ALARM, reinterpret_cast<uintptr_t>(this), 0, alarm);
}

// This method and CallPreset return 0 for success and -1 for failure, unlike the 1 and 0 of the
// talk, image and time methods.
int CRealPlayer::DealPtz(int command, int speed, int value) {
    if (!m_bPlaying) return -1;
    const QX_PTZ_CONTROL record{16, value, 0, speed};
    return QX_NET_PtzControl(m_hLogin, static_cast<uint32_t>(command), &record, sizeof(record)) ==
                   QX_OK
               ? 0
               : -1;
}

int CRealPlayer::CallPreset(int preset) {
    QX_PTZ_PRESET record{};
    record.nPreset = preset;
    return QX_NET_PtzControl(m_hLogin, CMD_PtzCallPreset, &record, sizeof(record)) == QX_OK ? 0
                                                                                            : -1;
}

int CRealPlayer::StartTalk(int on) {
    const int result =
        on != 0 ? QX_NET_StartTalk(m_hLogin, &OnTalkFunc, this) : QX_NET_StopTalk(m_hLogin);
    return result == QX_OK ? 1 : 0;
}

int CRealPlayer::SetImageParam(QX_COLOR_INFO_S& color) {
    if (m_hLogin == QX_INVALID_HANDLE) return 0;
    return QX_NET_SetConfig(m_hLogin, m_strCurChannel.GetString(), CMD_SetColorInfo, &color,
                            sizeof(color)) == QX_OK
               ? 1
               : 0;
}

int CRealPlayer::GetImageParam(QX_COLOR_INFO_S& color) {
    if (m_hLogin == QX_INVALID_HANDLE) return 0;
    // Cleared first so that values from an earlier read do not remain after a failed one.
    color = QX_COLOR_INFO_S{};
    uint32_t length = 0;
    return QX_NET_GetConfig(m_hLogin, m_strCurChannel.GetString(), CMD_GetColorInfo, &color,
                            &length) == QX_OK
               ? 1
               : 0;
}

int CRealPlayer::TimeSync() {
    if (m_hLogin == QX_INVALID_HANDLE) return 0;
    QX_TIME_SYNC sync{};
    sync.dwSize = sizeof(sync);
    sync.dwSeconds = static_cast<uint32_t>(std::time(nullptr));
    sync.nParamA = 29;
    sync.nParamB = 0;
    // The record was zeroed and the copy leaves out the last byte, so the name is terminated even
    // if cut.
    std::strncpy(sync.szNtpServer, kNtpServer, sizeof(sync.szNtpServer) - 1);
    sync.nNtpPort = 123;
    sync.nParamC = 6;
    return QX_NET_SetConfig(m_hLogin, m_strCurChannel.GetString(), CMD_SetTimeSync, &sync,
                            sizeof(sync)) == QX_OK
               ? 1
               : 0;
}

// The two outputs are written only on success; on 0 they keep the caller's values.
int CRealPlayer::GetPicSize(unsigned& width, unsigned& height) {
    const QX_HANDLE player = m_hPlayer.load();
    uint32_t w = 0, h = 0;
    if (player == QX_INVALID_HANDLE || QX_PLAYER_GetPicSize(player, &w, &h) != QX_OK) return 0;
    width = w;
    height = h;
    return 1;
}

int CRealPlayer::SetVideoZoomRect(int left, int top, int right, int bottom) {
    // A rectangle with no width, right not beyond left, means no zoom. The flag follows the
    // request even when no player takes it.
    m_bZooming = right - left > 0 ? 1 : 0;
    const QX_HANDLE player = m_hPlayer.load();
    return player != QX_INVALID_HANDLE &&
                   QX_PLAYER_SetZoomRect(player, left, top, right, bottom) == QX_OK
               ? 1
               : 0;
}

int CRealPlayer::IsZoomingRect() {
    return m_bZooming;
}

// A null callback sends the reports back to the window as messages.
void CRealPlayer::SetNetstatCallback(SEMBRIX_NETSTAT_CALLBACK callback, void* user) {
    m_pfnNetStatus = callback;
    m_pNetStatusUser = user;
}

void CRealPlayer::SetRecordStopCallback(SEMBRIX_RECORD_STOP_CALLBACK callback, void* user) {
    m_pfnRecordStop = callback;
    m_pRecordStopUser = user;
}

void CRealPlayer::SetWriteMp4ErrorCallback(SEMBRIX_WRITE_ERROR_CALLBACK callback, void* user) {
    // HandleStream picks up this pointer under the same lock.
    std::lock_guard frame(m_frameLock);
    m_pfnWriteError = callback;
    m_pWriteErrorUser = user;
}

void CRealPlayer::SetStreamCheckerFlag(int flag) {
    m_nStreamChecker = flag;
}

int CRealPlayer::SetPlayerAttr(const QX_PLAYER_ATTR* attr) {
    if (attr == nullptr) return 0;
    std::lock_guard frame(m_frameLock);
    // Copied, so the caller's record may go away, and kept for players opened later.
    m_attr = *attr;
    m_bHasAttr = true;
    if (m_hPlayer != QX_INVALID_HANDLE) QX_PLAYER_SetAttr(m_hPlayer, &m_attr);
    return 1;
}

void CRealPlayer::SetMotionDetectionGrid(int show, const char* grid) {
    std::lock_guard frame(m_frameLock);
    m_nGridShow = show;
    // A null grid leaves the stored text as it was, for the next player.
    if (grid != nullptr) m_strGrid = grid;
    if (m_hPlayer != QX_INVALID_HANDLE) QX_PLAYER_SetMDGrid(m_hPlayer, show, grid);
}

void CRealPlayer::SetAssistWndHandle(HWND window) {
    std::lock_guard lock(m_lock);
    std::lock_guard frame(m_frameLock);
    // Naming the main window itself means no assist window: both the current and the waiting one
    // are dropped.
    if (window == m_hWnd) {
        if (m_hPlayer != QX_INVALID_HANDLE) QX_PLAYER_SetAssistWnd(m_hPlayer, nullptr);
        m_hAssist = nullptr;
        m_hPendingAssist = nullptr;
        return;
    }
    // If no player is open yet, the window waits here until HandleStream opens one.
    m_hPendingAssist = window;
    if (m_hPlayer != QX_INVALID_HANDLE) QX_PLAYER_SetAssistWnd(m_hPlayer, window);
}

void CRealPlayer::EnablePlayer(int enable) {
    m_nEnable = enable;
    const QX_HANDLE player = m_hPlayer.load();
    if (player != QX_INVALID_HANDLE) QX_PLAYER_EnableDisplay(player, enable);
}

int CRealPlayer::IsStreaming() {
    return m_bStreaming;
}
void CRealPlayer::PublishStreamInfo() {
    std::lock_guard shown(m_shownInfoLock);
    m_shownInfo = m_info;
}
tagQX_STREAM_INFO CRealPlayer::GetStreamInfo() {
    std::lock_guard shown(m_shownInfoLock);
    return m_shownInfo;
}
int CRealPlayer::GetVideoWidth() {
    return GetStreamInfo().nWidth;
}
int CRealPlayer::GetVideoHeight() {
    return GetStreamInfo().nHeight;
}
int CRealPlayer::GetChannelCount() {
    std::lock_guard lock(m_lock);
    return static_cast<int>(m_arrChannel.size());
}
CString CRealPlayer::GetChannel() {
    return GetCurChannel();
}
CString CRealPlayer::GetChannel(int index) {
    std::lock_guard lock(m_lock);
    return index >= 0 && static_cast<size_t>(index) < m_arrChannel.size()
               ? m_arrChannel[static_cast<size_t>(index)]
               : CString();
}
CString CRealPlayer::GetCurChannel() {
    std::lock_guard lock(m_lock);
    return m_strCurChannel;
}
QX_HANDLE CRealPlayer::GetDevHandle() {
    return m_hLogin;
}
QX_HANDLE CRealPlayer::GetStreamHandle() {
    return m_hStream;
}
