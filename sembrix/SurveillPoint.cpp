#include "sembrix/SurveillPoint.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>

#include "common/debuglog/DebugLog.h"
#include "common/platform/Clock.h"
#include "sdk/qx_net.h"
#include "sembrix/internal/RecordPaths.h"

namespace {

constexpr uint32_t kPassSleepMs = 10;
constexpr uint32_t kCancelRepeatMs = 50;
constexpr uint32_t kClearWaitMs = 10000;
// After the reconnect limit is passed, the next login waits this long.
constexpr uint32_t kReconnectPauseMs = 1000;

// Reconnect attempts get a deadline of their own: a camera that swallowed the requests made
// while it was away would otherwise hold the point for the SDK's whole time-out after it is
// back. Every 8th attempt in a row has none, so a camera slower than that still gets in.
constexpr uint32_t kReconnectAttemptMs = 1500;
constexpr int kAttemptsPerUnboundedOne = 8;

// Cancels the pending calls of points whose attempt is past its deadline. One thread for
// the library, started with the first deadline and never ended: points may outlive main().
class AttemptDeadlines {
public:
    static AttemptDeadlines& Instance() {
        static auto* deadlines = new AttemptDeadlines;
        return *deadlines;
    }

    void Arm(CSurveillPoint* point, uint32_t ms) {
        std::lock_guard lock(m_mutex);
        if (!m_thread.joinable()) m_thread = std::thread([this] { Run(); });
        m_entries.push_back({point, Steady::now() + std::chrono::milliseconds(ms), false});
        m_cv.notify_all();
    }
    // True when the deadline had passed and the attempt was cancelled. After it returns the
    // point is never touched again.
    bool Disarm(CSurveillPoint* point) {
        std::lock_guard lock(m_mutex);
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
            if (it->point != point) continue;
            const bool fired = it->fired;
            m_entries.erase(it);
            return fired;
        }
        return false;
    }

private:
    using Steady = std::chrono::steady_clock;
    struct Entry {
        CSurveillPoint* point;
        Steady::time_point deadline;
        bool fired;
    };

    void Run() {
        std::unique_lock lock(m_mutex);
        for (;;) {
            auto next = Steady::time_point::max();
            const auto now = Steady::now();
            for (Entry& entry : m_entries) {
                if (entry.fired) continue;
                if (entry.deadline <= now) {
                    entry.fired = true;
                    entry.point->CancelAttempt();
                } else {
                    next = std::min(next, entry.deadline);
                }
            }
            if (next == Steady::time_point::max())
                m_cv.wait(lock);
            else
                m_cv.wait_until(lock, next);
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<Entry> m_entries;
    std::thread m_thread;
};

// The thread's callable is a type of this unit only, so that the std::thread internals
// made for it are not exported with the point.
struct PlayThreadBody {
    CSurveillPoint* point;
    void operator()() const { CSurveillPoint::_ThreadPlay(point); }
};

CString FieldText(const char* field, size_t width) {
    return CString(std::string(field, strnlen(field, width)));
}

}  // namespace

CSurveillPoint::CSurveillPoint() : CSurveillPoint(platform::SystemClock()) {}

CSurveillPoint::CSurveillPoint(platform::Clock& clock) : m_pClock(&clock) {}

CSurveillPoint::CSurveillPoint(const CSurveillPoint& other) : m_pClock(other.m_pClock) {
    CopySettingsFrom(other);
}

CSurveillPoint& CSurveillPoint::operator=(const CSurveillPoint& other) {
    if (this == &other) return *this;
    // The old player and thread are this point's own: they end here, none is taken over.
    Clear();
    m_pClock = other.m_pClock;
    CopySettingsFrom(other);
    return *this;
}

CSurveillPoint::~CSurveillPoint() {
    Clear();
}

void CSurveillPoint::CopySettingsFrom(const CSurveillPoint& other) {
    auto& source = const_cast<CSurveillPoint&>(other);
    surveillpoint_info_t info{};
    CString channel;
    SEMBRIX_NETSTAT_CALLBACK netstat = nullptr;
    void* netstat_user = nullptr;
    {
        std::lock_guard lock(source.m_stateLock);
        info = other.m_info;
        channel = other.m_strChannel;
        netstat = other.m_pfnNetstat;
        netstat_user = other.m_pNetstatUser;
    }
    {
        std::lock_guard lock(m_stateLock);
        m_info = info;
        m_strChannel = channel;
        m_pfnNetstat = netstat;
        m_pNetstatUser = netstat_user;
    }
    m_pfnDraw = other.m_pfnDraw;
    m_pDrawUser = other.m_pDrawUser;
    m_pfnYuv = other.m_pfnYuv;
    m_pYuvUser = other.m_pYuvUser;
    m_nStreamChecker = other.m_nStreamChecker.load();
    m_hMsgWnd = other.m_hMsgWnd.load();
    m_nCurChannelIndex = other.m_nCurChannelIndex.load();
    m_nReqChannelIndex = other.m_nReqChannelIndex.load();
    m_nPtzSpeed = other.m_nPtzSpeed;
    m_attr = other.m_attr;
    m_strRecordRoot = other.m_strRecordRoot;
    m_hVideoWnd = other.m_hVideoWnd.load();
    m_arrMDRegion = other.m_arrMDRegion;
    m_bCancelLoginOnClear = other.m_bCancelLoginOnClear;
    m_nMaxReconnect = other.m_nMaxReconnect.load();
    m_bPreRecord = other.m_bPreRecord.load();
    m_nPreRecordSeconds = other.m_nPreRecordSeconds.load();
}

// --- Virtual operations -----------------------------------------------------------------

void CSurveillPoint::CloseDevice() {}

int CSurveillPoint::NVRGetConfig(long, void*, long, void*, long, long*) {
    return 0;
}

int CSurveillPoint::NVRSetConfig(long, void*, long, void*, long, long*) {
    return 0;
}

int CSurveillPoint::GetChannelCount() {
    return m_pRealPlayer ? m_pRealPlayer->GetChannelCount() : 0;
}

int CSurveillPoint::VodPause(int) {
    return 0;
}

double CSurveillPoint::VodGetPlayPos() {
    return 0.0;
}

void CSurveillPoint::VodSetPlayPos(double) {}

int CSurveillPoint::VodSetSpeed(QX_PLAY_SPEED_E) {
    return 0;
}

int CSurveillPoint::VodSetBackSpeed(QX_PLAY_SPEED_E) {
    return 0;
}

int CSurveillPoint::VodSeek(int) {
    return 0;
}

void CSurveillPoint::CloseStream() {}

int CSurveillPoint::GetCurChannelIndex() {
    if (!m_pRealPlayer) return m_nCurChannelIndex;
    return m_pRealPlayer->GetCurrentChannelIndex();
}

QX_HANDLE CSurveillPoint::GetDevHandle() {
    return m_pRealPlayer ? m_pRealPlayer->GetDevHandle() : QX_INVALID_HANDLE;
}

int CSurveillPoint::IsNvrRecording() {
    return 0;
}

int CSurveillPoint::CallPreset(int preset) {
    return m_pRealPlayer && m_pRealPlayer->CallPreset(preset) == 0 ? 1 : 0;
}

int CSurveillPoint::DealPtz(int command, int speed, int value) {
    m_nPtzSpeed = speed;
    return m_pRealPlayer ? m_pRealPlayer->DealPtz(command, speed, value) : 0;
}

void CSurveillPoint::CheckSwitchChannel() {
    CRealPlayer* player = m_pRealPlayer.get();
    if (player == nullptr) return;
    const unsigned requested = m_nReqChannelIndex;
    const int count = player->GetChannelCount();
    if (static_cast<int>(requested) != player->GetCurrentChannelIndex() && count > 1 &&
        requested < static_cast<unsigned>(count) &&
        static_cast<int>(requested) != m_nCurChannelIndex) {
        player->StopPlay();
        player->RefreshVideo();
    }
}

int CSurveillPoint::IsPlayNvr() {
    return 0;
}

int CSurveillPoint::GetMaxReconnect() {
    return m_nMaxReconnect;
}

int CSurveillPoint::IsPlayback() {
    return 0;
}

int CSurveillPoint::PlayStream() {
    CRealPlayer* player = m_pRealPlayer.get();
    if (player == nullptr) return -1;
    surveillpoint_info_t info{};
    CString channel;
    {
        std::lock_guard lock(m_stateLock);
        info = m_info;
        channel = m_strChannel;
    }
    return player->StartPlay(static_cast<int>(m_nReqChannelIndex.load()),
                             FieldText(info.szUserName, sizeof(info.szUserName)),
                             FieldText(info.szPassword, sizeof(info.szPassword)),
                             FieldText(info.szAddress, sizeof(info.szAddress)), info.nPort,
                             info.nLoginOption, m_hVideoWnd, channel);
}

// --- Setup ------------------------------------------------------------------------------

void CSurveillPoint::SetDeviceInfo(const surveillpoint_info_t* info) {
    if (info == nullptr) return;
    std::lock_guard lock(m_stateLock);
    m_info = *info;
}

surveillpoint_info_t CSurveillPoint::GetDeviceInfo() {
    std::lock_guard lock(m_stateLock);
    return m_info;
}

void CSurveillPoint::SetVideoWndHandle(HWND window) {
    if (window != nullptr) m_hVideoWnd = window;
}

HWND CSurveillPoint::GetVideoWndHandle() {
    return m_hVideoWnd;
}

void CSurveillPoint::SetMsgWnd(HWND window) {
    m_hMsgWnd = window;
}

HWND CSurveillPoint::GetMsgWnd() {
    return m_hMsgWnd;
}

void CSurveillPoint::SetDevHandle(QX_HANDLE device) {
    StoreDevHandle(device);
}

QX_HANDLE CSurveillPoint::LoadDevHandle() {
    return std::atomic_ref<QX_HANDLE>(m_hDevice).load();
}

void CSurveillPoint::StoreDevHandle(QX_HANDLE device) {
    std::atomic_ref<QX_HANDLE>(m_hDevice).store(device);
}

void CSurveillPoint::SetChannel(const char* name) {
    CString lower(name);
    lower.MakeLower();
    SetChannelName(lower);
}

CString CSurveillPoint::GetChannelName() {
    std::lock_guard lock(m_stateLock);
    return m_strChannel;
}

void CSurveillPoint::SetChannelName(const CString& name) {
    std::lock_guard lock(m_stateLock);
    m_strChannel = name;
}

void CSurveillPoint::SwitchChannel(unsigned index) {
    m_nReqChannelIndex = index;
}

void CSurveillPoint::SetMaxReconnect(int limit) {
    m_nMaxReconnect = limit;
}

void CSurveillPoint::SetStreamCheckerFlag(int flag) {
    m_nStreamChecker = flag;
}

void CSurveillPoint::SetRecordPath(const CString& root) {
    m_strRecordRoot = root;
}

int CSurveillPoint::SetNetstatCallback(SEMBRIX_NETSTAT_CALLBACK callback, void* user) {
    std::lock_guard lock(m_stateLock);
    m_pfnNetstat = callback;
    m_pNetstatUser = user;
    return 1;
}

int CSurveillPoint::SetDrawCallback(QX_DRAW_CALLBACK callback, void* user) {
    m_pfnDraw = callback;
    m_pDrawUser = user;
    return 1;
}

int CSurveillPoint::SetYuvCallback(QX_YUV_CALLBACK callback, void* user) {
    m_pfnYuv = callback;
    m_pYuvUser = user;
    return 1;
}

int CSurveillPoint::SetPlayerAttr(const QX_PLAYER_ATTR* attr) {
    if (attr == nullptr) return 0;
    m_attr = *attr;
    return m_pRealPlayer ? m_pRealPlayer->SetPlayerAttr(&m_attr) : 0;
}

void CSurveillPoint::SetRecordStopCallback(SEMBRIX_RECORD_STOP_CALLBACK callback, void* user) {
    if (m_pRealPlayer) m_pRealPlayer->SetRecordStopCallback(callback, user);
}

void CSurveillPoint::SetAssistWndHandle(HWND window) {
    if (m_pRealPlayer) m_pRealPlayer->SetAssistWndHandle(window);
}

void CSurveillPoint::EnablePlayer(int enable) {
    if (m_pRealPlayer) m_pRealPlayer->EnablePlayer(enable);
}

// --- Viewing and the play loop ----------------------------------------------------------

void CSurveillPoint::PostStatus(uintptr_t status) {
    platform::PostTo(m_hVideoWnd, WM_SEMBRIX_POINT_STATUS, status, 0);
}

bool CSurveillPoint::SleepUnlessStopped(uint32_t ms) {
    std::unique_lock lock(m_loopLock);
    return !m_loopCv.wait_for(lock, std::chrono::milliseconds(ms),
                              [this] { return m_bStop.load() != 0; });
}

int CSurveillPoint::StartPreview() {
    m_bPreview = 1;
    if (m_pRealPlayer) m_pRealPlayer->EnablePlayer(1);
    if (m_bThreadRunning) return 1;
    // A thread that gave up by itself has ended; it is joined before a new one starts.
    if (m_thPlay.joinable()) m_thPlay.join();
    if (!m_pRealPlayer) {
        // The player keeps to real time: its no-data rules watch a real stream.
        auto* player = new (std::nothrow) CRealPlayer();
        if (player == nullptr) return 0;
        m_pRealPlayer.reset(player);
        player->SetDrawCallback(m_pfnDraw, m_pDrawUser);
        player->SetYuvCallback(m_pfnYuv, m_pYuvUser);
        player->SetPlayerAttr(&m_attr);
        player->SetNetstatCallback(&CSurveillPoint::OnNetstat, this);
        PostStatus(kPointStatusPlayerCreated);
    }
    m_bStop = 0;
    m_bThreadRunning = 1;
    m_thPlay = std::thread(PlayThreadBody{this});
    return 1;
}

int CSurveillPoint::StopPreview() {
    m_bPreview = 0;
    return 1;
}

void CSurveillPoint::CancelPendingCalls() {
    if (m_bCancelLoginOnClear != 0) CancelAttempt();
}

void CSurveillPoint::CancelAttempt() {
    CRealPlayer* player = m_pRealPlayer.get();
    if (player == nullptr) return;
    const QX_HANDLE device = LoadDevHandle();
    if (!player->IsPlay() && device != QX_INVALID_HANDLE) NVR_NET_CancelLogin(device);
    player->CancelLogin();
}

void CSurveillPoint::Clear() {
    if (m_thPlay.joinable() && m_thPlay.get_id() == std::this_thread::get_id()) {
        LORVEX_LOG(kLogError, "CSurveillPoint::Clear on the play thread refused");
        return;
    }
    m_bPreview = 0;
    {
        std::lock_guard lock(m_loopLock);
        m_bStop = 1;
    }
    m_loopCv.notify_all();
    if (m_thPlay.joinable()) {
        // The thread ends at its next cancellation point. A cancel that lands just before a
        // login or stream open starts misses it, so it is repeated until the thread is gone;
        // without cancelling, the SDK's own time-outs bound the wait.
        const auto start = std::chrono::steady_clock::now();
        bool warned = false;
        std::unique_lock lock(m_loopLock);
        while (m_bThreadRunning) {
            lock.unlock();
            CancelPendingCalls();
            lock.lock();
            m_loopCv.wait_for(lock, std::chrono::milliseconds(kCancelRepeatMs),
                              [this] { return m_bThreadRunning.load() == 0; });
            if (!warned && std::chrono::steady_clock::now() - start >
                               std::chrono::milliseconds(kClearWaitMs)) {
                LORVEX_LOG(kLogError, "CSurveillPoint::Clear still waiting for the play thread");
                warned = true;
            }
        }
        lock.unlock();
        m_thPlay.join();
    }
    m_bThreadRunning = 0;
    m_pRealPlayer.reset();
}

void CSurveillPoint::_ThreadPlay(CSurveillPoint* point) {
    point->Play();
    {
        std::lock_guard lock(point->m_loopLock);
        point->m_bThreadRunning = 0;
    }
    point->m_loopCv.notify_all();
}

int CSurveillPoint::OnNetstat(QX_HANDLE handle, tagLIVE_NET_STAT status, void* user) {
    auto* self = static_cast<CSurveillPoint*>(user);
    if (self == nullptr) return 0;
    self->m_nLastNetStat = static_cast<int>(status);
    SEMBRIX_NETSTAT_CALLBACK callback = nullptr;
    void* host = nullptr;
    {
        std::lock_guard lock(self->m_stateLock);
        callback = self->m_pfnNetstat;
        host = self->m_pNetstatUser;
    }
    if (callback != nullptr) callback(handle, status, host);
    return 0;
}

void CSurveillPoint::CheckNetStatus() {
    int status = m_nLastNetStat;
    if (status == LIVE_NET_STAT_LOGIN_FAILED || status == LIVE_NET_STAT_CONNECTION_LOST) {
        if (m_bReconnectReported == 0) {
            PostStatus(static_cast<uintptr_t>(status));
            m_bReconnectReported = 1;
        }
        // A newer status that arrived meanwhile stays for the next pass.
        m_nLastNetStat.compare_exchange_strong(status, -1);
    }
    // A dropped connection delivers nothing more: the player starts over at once rather than
    // after its no-data time.
    if ((status == LIVE_NET_STAT_NO_DATA || status == LIVE_NET_STAT_CONNECTION_LOST) &&
        m_pRealPlayer) {
        m_pRealPlayer->Clear();
        m_bReconnecting = 1;
        if (status == LIVE_NET_STAT_NO_DATA) m_nLastNetStat.compare_exchange_strong(status, -1);
    }
}

void CSurveillPoint::Play() {
    while (m_bStop == 0) {
        CheckNetStatus();
        if (!SleepUnlessStopped(kPassSleepMs)) break;
        CRealPlayer* player = m_pRealPlayer.get();
        if (player == nullptr) continue;
        if (m_bPreview == 0) {
            player->StopPlay();
            continue;
        }
        CheckSwitchChannel();
        {
            std::lock_guard lock(m_stateLock);
            if (m_info.nLoginOption != 0 && m_info.nLoginOption != 1) m_info.nLoginOption = 0;
        }
        const bool deadline = m_bReconnecting != 0 && m_nCutAttempts % kAttemptsPerUnboundedOne !=
                                                          kAttemptsPerUnboundedOne - 1;
        if (deadline) AttemptDeadlines::Instance().Arm(this, kReconnectAttemptMs);
        const int result = PlayStream();
        if (deadline && AttemptDeadlines::Instance().Disarm(this)) {
            LORVEX_LOG(kLogError, "reconnect attempt cut after %u ms", kReconnectAttemptMs);
            ++m_nCutAttempts;
        } else if (!deadline && m_bReconnecting != 0) {
            ++m_nCutAttempts;
        }
        if (result == kPlayStarted || result == kPlayRunning) {
            if (result == kPlayStarted) {
                m_bReconnecting = 0;
                m_nCutAttempts = 0;
            }
            PostStatus(kPointStatusRunning);
            m_bReconnectReported = 0;
            m_nFailCount = 0;
            CString name;
            {
                std::lock_guard lock(m_stateLock);
                name = m_strChannel;
                if (m_info.nKeepChannelName == 0) m_strChannel.Empty();
            }
            // A kept name goes on choosing the channel; the index follows it, or the channel
            // switch would take the name's channel for another and restart it every pass.
            if (!name.IsEmpty()) {
                const int index = player->GetChannelIndex(name);
                if (index >= 0) m_nReqChannelIndex = static_cast<unsigned>(index);
            }
            if (result == kPlayStarted) {
                LORVEX_LOG(kLogError, "chnidx %d, %d", m_nCurChannelIndex.load(),
                           static_cast<int>(m_nReqChannelIndex.load()));
                m_nCurChannelIndex = GetCurChannelIndex();
                if (m_bPreRecord != 0) player->SetPreRecord(1, m_nPreRecordSeconds);
            }
            continue;
        }
        if (m_bStop != 0) break;
        m_bReconnecting = 1;
        if (m_nFailCount > GetMaxReconnect()) {
            player->Clear();
            m_nFailCount = 0;
            PostStatus(kPointStatusFailed);
            if (GetMaxReconnect() == 0) {
                LORVEX_LOG(kLogError, "Play NVR Stream failed, break play thread");
                return;
            }
            // A device that keeps refusing is not asked again at once.
            if (!SleepUnlessStopped(kReconnectPauseMs)) break;
        } else {
            ++m_nFailCount;
        }
    }
    LORVEX_LOG(kLogInfo, "play thread exit");
}

int CSurveillPoint::IsPlay() {
    return m_pRealPlayer ? m_pRealPlayer->IsPlay() : 0;
}

int CSurveillPoint::IsStreaming() {
    return m_pRealPlayer ? m_pRealPlayer->IsStreaming() : 0;
}

int CSurveillPoint::IsPause() {
    return m_pRealPlayer ? m_pRealPlayer->IsPause() : 0;
}

int CSurveillPoint::IsRealTimeMode() {
    return m_attr.nPlayMode == 0 ? 1 : 0;
}

CRealPlayer* CSurveillPoint::GetRealPlayer() {
    return m_pRealPlayer.get();
}

QX_HANDLE CSurveillPoint::GetPlayerHandle() {
    return m_pRealPlayer ? m_pRealPlayer->GetPlayerHandle() : QX_INVALID_HANDLE;
}

QX_HANDLE CSurveillPoint::GetStreamHandle() {
    return m_pRealPlayer ? m_pRealPlayer->GetStreamHandle() : QX_INVALID_HANDLE;
}

tagQX_STREAM_INFO* CSurveillPoint::GetStreamInfo() {
    if (!m_pRealPlayer) return nullptr;
    m_streamInfo = m_pRealPlayer->GetStreamInfo();
    return &m_streamInfo;
}

int CSurveillPoint::GetVideoWidth() {
    return m_pRealPlayer ? m_pRealPlayer->GetVideoWidth() : 0;
}

int CSurveillPoint::GetVideoHeight() {
    return m_pRealPlayer ? m_pRealPlayer->GetVideoHeight() : 0;
}

// --- Channels ---------------------------------------------------------------------------

int CSurveillPoint::GetChannelIndex(const char* name) {
    return m_pRealPlayer ? m_pRealPlayer->GetChannelIndex(name) : -1;
}

CString CSurveillPoint::GetChannel() {
    return m_pRealPlayer ? m_pRealPlayer->GetChannel() : CString();
}

CString CSurveillPoint::GetChannel(int index) {
    return m_pRealPlayer ? m_pRealPlayer->GetChannel(index) : CString();
}

CString CSurveillPoint::GetCurChannel() {
    return m_pRealPlayer ? m_pRealPlayer->GetCurChannel() : CString();
}

// --- PTZ, talk, audio, image ------------------------------------------------------------

void CSurveillPoint::SetPtzControl(int) {}

int CSurveillPoint::SetBackMode(int, int) {
    return 0;
}

int CSurveillPoint::AreaZoom(VIDEO_WND_REGION_T& region) {
    CRealPlayer* player = m_pRealPlayer.get();
    if (player == nullptr) return 0;
    if (region.nWndWidth == 0 || region.nWndHeight == 0)
        return player->SetVideoZoomRect(0, 0, 0, 0);
    if (player->IsZoomingRect() != 0) return 0;
    const tagQX_STREAM_INFO info = player->GetStreamInfo();
    double scale_x = 1.0;
    double scale_y = 1.0;
    if (info.nWidth > 0 && info.nHeight > 0) {
        scale_x = static_cast<double>(info.nWidth) / region.nWndWidth;
        scale_y = static_cast<double>(info.nHeight) / region.nWndHeight;
    }
    const auto scaled = [](int64_t value, double scale) {
        return static_cast<int>(static_cast<double>(value) * scale);
    };
    return player->SetVideoZoomRect(scaled(region.nX, scale_x), scaled(region.nY, scale_y),
                                    scaled(int64_t{region.nX} + region.nWidth, scale_x),
                                    scaled(int64_t{region.nY} + region.nHeight, scale_y));
}

int CSurveillPoint::_3DPositioning(VIDEO_WND_REGION_T& region) {
    if (!m_pRealPlayer) return 0;
    return QX_NET_Position3D(m_pRealPlayer->GetDevHandle(), region.nMode, region.nWndWidth,
                             region.nWndHeight, region.nX, region.nY, region.nWidth,
                             region.nHeight) == QX_OK
               ? 1
               : 0;
}

int CSurveillPoint::_3DPositioning(VIDEO_WND_LBUTTON_DBL_CLK_POINT_T& point) {
    if (!m_pRealPlayer) return 0;
    return QX_NET_Position3D(m_pRealPlayer->GetDevHandle(), 0, point.nWndWidth, point.nWndHeight,
                             point.nX, point.nY, 0, 0) == QX_OK
               ? 1
               : 0;
}

int CSurveillPoint::StartTalk(int on) {
    if (!m_pRealPlayer) return 0;
    const int result = m_pRealPlayer->StartTalk(on);
    m_bTalk = on & result;
    return result;
}

int CSurveillPoint::IsTalk() {
    return m_bTalk;
}

int CSurveillPoint::SetAudioRender(int on) {
    if (!m_pRealPlayer) return 0;
    m_bAudioOut = on;
    return m_pRealPlayer->SetAudioRender(on);
}

int CSurveillPoint::IsAudioOut() {
    return m_bAudioOut;
}

int CSurveillPoint::SetImageParam(QX_COLOR_INFO_S& color) {
    return m_pRealPlayer ? m_pRealPlayer->SetImageParam(color) : 0;
}

int CSurveillPoint::GetImageParam(QX_COLOR_INFO_S& color) {
    return m_pRealPlayer ? m_pRealPlayer->GetImageParam(color) : 0;
}

int CSurveillPoint::TimeSync() {
    return m_pRealPlayer ? m_pRealPlayer->TimeSync() : 0;
}

// --- Records and pictures ---------------------------------------------------------------

int CSurveillPoint::SnapPic(CString path, QX_SNAPSHOT_FORMAT_E format) {
    return m_pRealPlayer ? m_pRealPlayer->SnapPic(path, format) : 0;
}

int CSurveillPoint::SnapPicInPath(CString folder) {
    if (!m_pRealPlayer) return 0;
    const surveillpoint_info_t info = GetDeviceInfo();
    const CString path =
        sembrix::FormatNewFile(folder, FieldText(info.szAddress, sizeof(info.szAddress)),
                               GetCurChannel(), RECORD_SNAPSHOT, *m_pClock);
    return SnapPic(path, QX_SNAPSHOT_JPEG);
}

int CSurveillPoint::StartRecord(CString path) {
    if (!m_pRealPlayer) return 0;
    m_dwRecordStart = m_pClock->TickMs();
    return m_pRealPlayer->StartRecord(path);
}

int CSurveillPoint::StopRecord() {
    return m_pRealPlayer ? m_pRealPlayer->StopRecord() : 0;
}

int CSurveillPoint::StartManualRecord(const CString& root, Record_Type type) {
    if (!m_pRealPlayer) return 0;
    m_strRecordRoot = root;
    if (type == RECORD_ALARM && m_nRecordType == RECORD_MANUAL) {
        m_nRecordType = RECORD_ALARM_IN_MANUAL;
        m_pRealPlayer->StopRecord();
    } else {
        m_nRecordType = type;
    }
    const surveillpoint_info_t info = GetDeviceInfo();
    const CString folder = FieldText(info.szAddress, sizeof(info.szAddress)) + "-" +
                           FieldText(info.szDeviceName, sizeof(info.szDeviceName));
    const CString path =
        sembrix::FormatNewFile(root, folder, GetCurChannel(), m_nRecordType, *m_pClock);
    return StartRecord(path);
}

void CSurveillPoint::CheckRecord(int manualSeconds, int alarmSeconds, int maxBytes) {
    CRealPlayer* player = m_pRealPlayer.get();
    if (player == nullptr) return;
    const uint32_t elapsed_ms = m_pClock->TickMs() - m_dwRecordStart;
    const bool too_big = static_cast<unsigned long>(player->GetRecordFileSize()) >
                         static_cast<unsigned long>(static_cast<uint32_t>(maxBytes));
    const auto passed = [elapsed_ms](int seconds) {
        return uint64_t{elapsed_ms} >= static_cast<uint64_t>(static_cast<uint32_t>(seconds)) * 1000;
    };
    switch (m_nRecordType) {
        case RECORD_ALARM:
            if (passed(alarmSeconds) || too_big) {
                player->StopRecord();
                m_nRecordType = -1;
            }
            break;
        case RECORD_ALARM_IN_MANUAL:
            if (passed(alarmSeconds) || too_big) player->StopRecord();
            break;
        case RECORD_MANUAL:
            if (player->IsRecording() != 0 && (passed(manualSeconds) || too_big)) {
                player->StopRecord();
                StartManualRecord(m_strRecordRoot, RECORD_MANUAL);
            }
            break;
        default:
            break;
    }
}

int CSurveillPoint::IsRecording() {
    return m_pRealPlayer ? m_pRealPlayer->IsRecording() : 0;
}

long CSurveillPoint::GetRecordFileSize() {
    return m_pRealPlayer ? m_pRealPlayer->GetRecordFileSize() : 0;
}

int CSurveillPoint::SetPreRecord(int enable, short seconds) {
    if (!m_pRealPlayer) return 0;
    const int result = m_pRealPlayer->SetPreRecord(enable, seconds);
    m_nPreRecordSeconds = seconds;
    m_bPreRecord = enable != 0 && result != 0 ? 1 : 0;
    return result;
}

CString CSurveillPoint::GetFilePath(CString path) {
    const int cut = std::max(path.ReverseFind('\\'), path.ReverseFind('/'));
    if (cut < 0) return CString();
    CString folder = path.Left(cut);
    folder.Replace("\\\\", "\\");
    folder.Replace("//", "/");
    return folder;
}

// --- Motion detection -------------------------------------------------------------------

int CSurveillPoint::AddMDRegion(VIDEO_WND_REGION_T& region) {
    if (region.nWndWidth == 0 || region.nWndHeight == 0) return 0;
    const auto across = [](int64_t value, int64_t frame, int64_t window) {
        return static_cast<int>(value * frame / window);
    };
    MDRect rect{};
    rect.left = across(region.nX, kMDFrameWidth, region.nWndWidth);
    rect.top = across(region.nY, kMDFrameHeight, region.nWndHeight);
    rect.right = rect.left + across(region.nWidth, kMDFrameWidth, region.nWndWidth);
    rect.bottom = rect.top + across(region.nHeight, kMDFrameHeight, region.nWndHeight);
    m_arrMDRegion.push_back(rect);
    ShowMDGrid(1);
    return 1;
}

void CSurveillPoint::ClearMDAreas() {
    m_arrMDRegion.clear();
    ShowMDGrid(1);
}

void CSurveillPoint::HideMDGrids() {
    ShowMDGrid(0);
}

void CSurveillPoint::ComputeMDGrid(uint8_t (&grid)[kMDGridBytes]) {
    constexpr int kCell = 16;
    constexpr int kMinOverlap = 8;
    for (int row = 0; row < kMDRows; ++row) {
        for (int column = 0; column < kMDColumns; ++column) {
            const int cell_left = column * kCell;
            const int cell_top = row * kCell;
            uint8_t marked = 0;
            for (const MDRect& r : m_arrMDRegion) {
                const int width =
                    std::min(r.right, cell_left + kCell) - std::max(r.left, cell_left);
                const int height = std::min(r.bottom, cell_top + kCell) - std::max(r.top, cell_top);
                if (width > kMinOverlap && height > kMinOverlap) {
                    marked = 1;
                    break;
                }
            }
            grid[row * kMDColumns + column] = marked;
        }
    }
}

int CSurveillPoint::GetMDGridData(char* out, int size) {
    if (out == nullptr || size < 0 || size > kMDGridBytes) return 0;
    uint8_t grid[kMDGridBytes];
    ComputeMDGrid(grid);
    std::memcpy(out, grid, static_cast<size_t>(size));
    return 1;
}

CString CSurveillPoint::GetMDDescString() {
    uint8_t grid[kMDGridBytes];
    ComputeMDGrid(grid);
    std::string text;
    text.reserve(kMDDescChars);
    for (int row = 0; row < kMDRows; ++row) {
        for (int column = 0; column < kMDColumns; ++column)
            text += static_cast<char>('0' + grid[row * kMDColumns + column]);
        text += ',';
    }
    return CString(std::move(text));
}

void CSurveillPoint::ShowMDGrid(int show) {
    if (m_pRealPlayer) m_pRealPlayer->SetMotionDetectionGrid(show, GetMDDescString());
}

void CSurveillPoint::SetMotionDetectionGrid(int show, const char* grid) {
    if (m_pRealPlayer) m_pRealPlayer->SetMotionDetectionGrid(show, grid);
}
