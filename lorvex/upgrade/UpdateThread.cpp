#include "lorvex/upgrade/UpdateThread.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <span>
#include <vector>

#include "common/debuglog/DebugLog.h"
#include "common/platform/Ipv4.h"
#include "common/platform/Socket.h"
#include "lorvex/util/SystemUtil.h"

namespace upgrade {

namespace {

constexpr uint32_t kStopPollMs = 100;  // how often blocking waits look at the stop flag
constexpr uint64_t kMaxPackageBytes = 0xFFFFFFFFull;  // the query's length field

// Modification time for the resume query. The file clock has an epoch of its own, so it is
// converted to seconds since 1970; an unreadable time or an earlier one becomes 0.
uint32_t FileTime32(const std::string& path) {
    std::error_code error;
    const auto written = std::filesystem::last_write_time(path, error);
    if (error) return 0;
    const auto system = std::chrono::file_clock::to_sys(written);
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(system.time_since_epoch()).count();
    return seconds < 0 ? 0 : static_cast<uint32_t>(seconds);
}

}  // namespace

CUpdateThread::CUpdateThread(UpgradeNotify notify, std::shared_ptr<IUpgradeSdk> sdk,
                             UpgradeTask task, UpgradeTimings timings, platform::Clock& clock)
    : m_notify(std::move(notify)),
      m_sdk(std::move(sdk)),
      m_task(std::move(task)),
      m_timings(timings),
      m_clock(clock) {}

// Stop has to run here, while Run, OnStopRequest and the members they use still exist; in the base
// destructor they would be gone. LogOut comes last because Run may return on a stop with its
// session still open.
CUpdateThread::~CUpdateThread() {
    m_stopFlag = true;
    Stop();
    LogOut();
}

void CUpdateThread::OnStopRequest() {
    m_stopFlag = true;
    const uint32_t handle = std::atomic_ref<uint32_t>(m_loginHandle).load();
    if (handle != 0 && m_sdk) m_sdk->Cancel(handle);
    std::lock_guard lock(m_socketMutex);
    platform::ShutdownSocket(m_socket);
}

bool CUpdateThread::Sleep(uint32_t ms) {
    return platform::SleepUnlessStopped(m_clock, ms, m_stopFlag);
}

// Silent once a stop is requested. The primary address is given even when the Wi-Fi one is in use.
void CUpdateThread::PostStatus(int status, std::string detail) {
    if (m_stopFlag || !m_notify) return;
    m_notify({UpgradeEvent::Kind::kStatus, m_task.ip, status, 0, 0, std::move(detail)});
}

void CUpdateThread::PostProgress(const std::string& address, int percent) {
    if (m_stopFlag || !m_notify) return;
    m_notify({UpgradeEvent::Kind::kProgress, address, percent, 0, 0, {}});
}

void CUpdateThread::PostSent(uint64_t sent, uint64_t total) {
    if (m_stopFlag || !m_notify) return;
    m_notify({UpgradeEvent::Kind::kSent, m_task.ip, 0, sent, total, {}});
}

// The exchange hands a handle to one caller only, so the failure paths and the destructor may all
// call this without a double logout; 0 means no session.
void CUpdateThread::LogOut() {
    const uint32_t handle = std::atomic_ref<uint32_t>(m_loginHandle).exchange(0);
    if (handle != 0 && m_sdk) m_sdk->Logout(handle);
}

bool CUpdateThread::LoginAny() {
    // The wired address first, the Wi-Fi one when that fails or is the only one.
    for (const std::string* address : {&m_task.ip, &m_task.wifi_ip}) {
        if (address->empty() || m_stopFlag) continue;
        if (m_sdk->Login(*address, m_task.login, &m_loginHandle)) {
            // A login that shows no channel ends the search: the Wi-Fi address is not tried after
            // it. Below 0 means the query itself failed.
            const int channels = m_sdk->ChannelCount(m_loginHandle);
            if (channels > 0) return true;
            LORVEX_LOG(kLogError, "CUpdateThread %s: %s", address->c_str(),
                       channels < 0 ? "channel list query failed" : "no channel");
            LogOut();
            return false;
        }
        // Clears whatever a failed login may have left, so LogOut and OnStopRequest do not use a
        // handle without a session.
        std::atomic_ref<uint32_t>(m_loginHandle).store(0);
        LORVEX_LOG(kLogError, "CUpdateThread login to %s failed", address->c_str());
    }
    return false;
}

bool CUpdateThread::PrepareDevice(int& port) {
    port = m_sdk->UpgradePort(m_loginHandle);
    // ConnectUpgradePort narrows the port to 16 bits, where 65536 would turn into 0.
    if (port <= 0 || port > 65535) {
        LORVEX_LOG(kLogError, "CUpdateThread CMD_GetCommunicationPort Failed.");
        return false;
    }
    if (!m_sdk->StartUpgrade(m_loginHandle)) {
        LORVEX_LOG(kLogError, "CUpdateThread CMD_UpdateFile Failed.");
        return false;
    }
    return true;
}

// Each way out either posts a final status or follows a stop, after which nothing is posted.
void CUpdateThread::Run() {
    try {
        if (!util::FileExists(m_task.package_path.c_str())) {
            PostStatus(UPDATE_FILE_INVALID);
            return;
        }
        PostStatus(UPDATE_CONNECTING);
        if (!m_task.rescue) {
            if (!m_sdk || (m_task.ip.empty() && m_task.wifi_ip.empty()) || !LoginAny()) {
                if (!m_stopFlag) PostStatus(UPDATE_NOT_CONNECTED, "login refused or no channel");
                return;
            }
        }
        PostStatus(UPDATE_CONNECTED);
        PostStatus(UPDATE_UPDATING);
        std::error_code error;
        // Tested before PrepareDevice, so an oversized package never gets the device to start an
        // upgrade. A size that cannot be read passes here and is caught in TcpUpdateFile.
        const auto size = std::filesystem::file_size(m_task.package_path, error);
        if (!error && size > kMaxPackageBytes) {
            LORVEX_LOG(kLogError,
                       "CUpdateThread %s: the package has %llu bytes; 4 GiB or more "
                       "do not fit the transfer's length field",
                       m_task.package_path.c_str(), static_cast<unsigned long long>(size));
            LogOut();
            PostStatus(UPDATE_FAILED, "package of 4 GiB or more");
            return;
        }
        int port = kRescueUpgradePort;
        if (!m_task.rescue && !PrepareDevice(port)) {
            LogOut();
            PostStatus(UPDATE_FAILED, "device preparation failed");
            return;
        }
        Transfer result = TcpUpdateFile(m_task.ip, port, m_task.package_path);
        // Only a cut gets another try; no connection, a local failure or a stop ends the loop.
        // Each try opens a new connection and asks for the offset again, but the login and
        // StartUpgrade are not repeated.
        for (int retry = 1; result == Transfer::kCut && retry <= kCutRetries; ++retry) {
            LORVEX_LOG(kLogError, "Update File: transfer to %s:%d cut; retry %d of %d",
                       m_addressInUse.c_str(), port, retry, kCutRetries);
            if (!Sleep(m_timings.retry_pause_ms)) return;
            result = TcpUpdateFile(m_task.ip, port, m_task.package_path);
        }
        if (m_stopFlag || result == Transfer::kStopped) return;
        if (result != Transfer::kOk) {
            LORVEX_LOG(kLogError, "CUpdateThread TCPUpdateFile Failed.");
            LogOut();
            // The text counts the first try plus kCutRetries, so it holds for three retries and
            // must change with that constant.
            PostStatus(UPDATE_FAILED, result == Transfer::kCut            ? "transfer cut 4 times"
                                      : result == Transfer::kNoConnection ? "no connection"
                                                                          : "transfer failed");
            return;
        }
        LogOut();
        if (!m_task.wait_reboot) {
            PostStatus(UPDATE_TRANSFERRED);
            return;
        }
        RebootWatch(port);
    } catch (...) {
        LORVEX_LOG(kLogTrace, "catch CUpdateThread::Run()");
        LogOut();
        PostStatus(UPDATE_FAILED, "internal error");
    }
}

int CUpdateThread::ConnectUpgradePort(const std::string& address, int port) {
    // Each connect first waits connect_delay_ms, 5000 by default, which also sets the pace of
    // RebootWatch. A stop gives -1 like any failure, so callers look at m_stopFlag to tell them
    // apart.
    if (!Sleep(m_timings.connect_delay_ms)) return -1;
    const auto ip = platform::ParseIpv4(address);
    if (!ip) {
        LORVEX_LOG(kLogError, "Update File: Connect %s:%d Failed.", address.c_str(), port);
        return -1;
    }
    auto socket = platform::TcpSocket::Open();
    if (!socket.Valid()) return -1;
    if (!socket.Connect({*ip, static_cast<uint16_t>(port)}, m_timings.connect_timeout_ms)) {
        LORVEX_LOG(kLogError, "Update File: Connect %s:%d Failed.", address.c_str(), port);
        return -1;
    }
    // Short send waits, so a stop is seen between them; a would-block is retried.
    socket.SetSendTimeoutMs(kStopPollMs);
    return socket.Release();
}

bool CUpdateThread::SendSocketData(int fd, const uint8_t* data, size_t length) {
    if (fd < 0 || data == nullptr || length == 0) return false;
    size_t sent = 0;
    int would_block = 0;
    // Blocked waits of the send time-out count as would-block passes only after the first
    // few, so a slow but moving link is not failed by the 100 passes.
    while (!m_stopFlag && sent < length) {
        const platform::SocketIo io = platform::SendOn(
            fd, std::as_bytes(std::span<const uint8_t>(data + sent, length - sent)));
        if (io.bytes > 0) {
            sent += static_cast<size_t>(io.bytes);
            would_block = 0;
            continue;
        }
        if (io.would_block) {
            if (++would_block > kSendRetryLimit) return false;
            LORVEX_LOG(kLogError, "send would block; retrying in %u ms", m_timings.would_block_ms);
            if (!Sleep(m_timings.would_block_ms)) return true;
            continue;
        }
        LORVEX_LOG(kLogError, "CUpdateThread::SendSocketData Err = %d", io.error);
        return false;
    }
    return true;
}

bool CUpdateThread::RecvSocketData(int fd, uint8_t* buffer, size_t length) {
    if (fd < 0 || buffer == nullptr) return false;
    size_t got = 0;
    int passes = 0;
    while (got < length) {
        // One wait of select_wait_ms, in slices that look at the stop flag.
        bool readable = false;
        for (uint32_t waited = 0; waited < m_timings.select_wait_ms && !m_stopFlag;
             waited += kStopPollMs) {
            if (platform::WaitReadable(fd, std::min(kStopPollMs, m_timings.select_wait_ms))) {
                readable = true;
                break;
            }
        }
        if (m_stopFlag) return false;
        if (readable) {
            passes = 0;
            const platform::SocketIo io = platform::ReceiveOn(
                fd, std::as_writable_bytes(std::span<uint8_t>(buffer + got, length - got)));
            if (io.bytes > 0) {
                got += static_cast<size_t>(io.bytes);
                continue;
            }
            LORVEX_LOG(kLogTrace, "CIPCameraCtrl::RecvSocketData Err = %d", io.error);
            return false;
        }
        LORVEX_LOG(kLogError, "RTSP_Select Time Out");
        if (passes >= kRecvPassLimit) return false;
        ++passes;
    }
    return true;
}

// offset is written only when the device agrees to resume. A failed send, a short answer and a
// refusal all return false, which sends the caller to the plain transfer.
bool CUpdateThread::IsOpenDownloadResuming(int fd, uint32_t length, uint32_t time,
                                           uint32_t& offset) {
    const auto query = BuildResumeQuery(length, time);
    if (!SendSocketData(fd, query.data(), query.size())) return false;
    std::array<uint8_t, kAnswerBytes> buffer{};
    // A short answer is still parsed, with zeros for the bytes that never came, so the trace can
    // show it; received keeps it from being accepted.
    const bool received = RecvSocketData(fd, buffer.data(), buffer.size());
    const ResumeAnswer answer = ParseResumeAnswer(buffer);
    if (received && answer.Resumes(length)) {
        LORVEX_LOG(kLogInfo, "CIPCameraCtrl::IsOpenDownloadResuming cmd %02x len %d offset %u",
                   answer.command, answer.length, answer.offset);
        offset = answer.offset;
        return true;
    }
    LORVEX_LOG(kLogTrace, "CIPCameraCtrl::IsOpenDownloadResuming cmd %02x len %d offset %u",
               answer.command, answer.length, answer.offset);
    return false;
}

CUpdateThread::Transfer CUpdateThread::AwaitDeviceClose(int fd) {
    // No acknowledgement exists: the device closing its side after taking every byte is
    // the only sign. A device that cut us shows as a reset or bytes it never acknowledged.
    platform::ShutdownSending(fd);
    std::array<std::byte, 256> sink{};
    for (uint32_t waited = 0; waited < 2 * m_timings.select_wait_ms; waited += kStopPollMs) {
        if (m_stopFlag) return Transfer::kStopped;
        if (!platform::WaitReadable(fd, kStopPollMs)) continue;
        const platform::SocketIo io = platform::ReceiveOn(fd, sink);
        if (io.bytes > 0) continue;
        if (io.bytes < 0) return Transfer::kCut;
        const long unacknowledged = platform::UnacknowledgedBytes(fd);
        return unacknowledged > 0 ? Transfer::kCut : Transfer::kOk;
    }
    return Transfer::kOk;  // a device that keeps the connection open took it all
}

CUpdateThread::Transfer CUpdateThread::TcpUpdateFile(const std::string& address, int port,
                                                     const std::string& path) {
    auto close_socket = [this](int& fd) {
        if (fd < 0) return;
        {
            std::lock_guard lock(m_socketMutex);
            m_socket = -1;
        }
        platform::ShutdownSocket(fd);
        platform::CloseSocket(fd);
        fd = -1;
    };
    auto track = [this](int fd) {
        std::lock_guard lock(m_socketMutex);
        m_socket = fd;
        if (m_stopFlag) platform::ShutdownSocket(fd);
    };
    int fd = -1;
    try {
        m_addressInUse = address;
        fd = ConnectUpgradePort(address, port);
        if (fd < 0 && !m_stopFlag) {
            m_addressInUse = m_task.wifi_ip;
            fd = m_task.wifi_ip.empty() ? -1 : ConnectUpgradePort(m_task.wifi_ip, port);
        }
        if (m_stopFlag) {
            close_socket(fd);
            return Transfer::kStopped;
        }
        if (fd < 0) return Transfer::kNoConnection;
        track(fd);
        std::ifstream file(path, std::ios::binary);
        if (!file) {
            close_socket(fd);
            LORVEX_LOG(kLogError, "CIPCameraCtrl::TcpUpdateFile Open File Failed. [%s]",
                       path.c_str());
            return Transfer::kFailed;
        }
        std::error_code error;
        const uint64_t size = std::filesystem::file_size(path, error);
        if (error || size > kMaxPackageBytes) {
            close_socket(fd);
            return Transfer::kFailed;
        }
        const auto length = static_cast<uint32_t>(size);
        uint32_t offset = 0;
        if (IsOpenDownloadResuming(fd, length, FileTime32(path), offset)) {
            LORVEX_LOG(kLogInfo, "resume mode from offset %u", offset);
        } else {
            close_socket(fd);
            if (m_stopFlag || !Sleep(m_timings.reconnect_pause_ms)) return Transfer::kStopped;
            LORVEX_LOG(kLogInfo, "plain mode: the whole package on a new connection");
            fd = ConnectUpgradePort(address, port);
            if (m_stopFlag) {
                close_socket(fd);
                return Transfer::kStopped;
            }
            if (fd < 0) return Transfer::kNoConnection;
            m_addressInUse = address;
            track(fd);
            offset = 0;
        }
        file.seekg(static_cast<std::streamoff>(offset));
        std::vector<uint8_t> chunk(64 * kChunkBytes);
        uint64_t sent = offset;
        uint64_t reported = 0;
        PostSent(sent, length);
        while (!m_stopFlag) {
            file.read(reinterpret_cast<char*>(chunk.data()),
                      static_cast<std::streamsize>(chunk.size()));
            const auto n = static_cast<size_t>(file.gcount());
            if (n < 1) break;
            if (!SendSocketData(fd, chunk.data(), n)) {
                LORVEX_LOG(kLogError, "Update File: Send Data %s:%d Failed.",
                           m_addressInUse.c_str(), port);
                close_socket(fd);
                return m_stopFlag ? Transfer::kStopped : Transfer::kCut;
            }
            sent += n;
            if (sent - reported >= length / 100 + 1 || sent == length) {
                reported = sent;
                PostSent(sent, length);
            }
        }
        if (m_stopFlag) {
            close_socket(fd);
            return Transfer::kStopped;
        }
        if (file.bad()) {
            close_socket(fd);
            return Transfer::kFailed;
        }
        const Transfer end = AwaitDeviceClose(fd);
        close_socket(fd);
        return end;
    } catch (...) {
        LORVEX_LOG(kLogTrace, "catch CIPCameraCtrl::TcpUpdateFile");
        close_socket(fd);
        return Transfer::kFailed;
    }
}

void CUpdateThread::RebootWatch(int port) {
    // Runs on the worker's own thread, so closing the window stops and joins it.
    uint32_t elapsed = 0;
    int progress = 10;
    const std::string in_use = m_addressInUse;
    PostProgress(in_use, progress);
    auto reachable = [&](const std::string& address) {
        if (address.empty()) {
            return false;
        }
        const int fd = ConnectUpgradePort(address, port);
        if (fd < 0) return false;
        platform::ShutdownSocket(fd);
        platform::CloseSocket(fd);
        return true;
    };
    auto step = [&] {
        elapsed += m_timings.reboot_step_ms;
        progress = std::min(progress + 3, kWaitingProgressCap);
        PostProgress(in_use, progress);
        if (elapsed > m_timings.reboot_limit_ms) {
            PostStatus(UPDATE_FAILED, "the device did not come back");
            return false;
        }
        return true;
    };
    // Going down: while either address still takes connections.
    for (;;) {
        // Both addresses are tried each step, as the device may come back on either.
        const bool wired = reachable(m_task.ip);
        const bool wifi = reachable(m_task.wifi_ip);
        const bool up = wired || wifi;
        if (m_stopFlag) return;
        if (!up) break;
        if (!step()) return;
    }
    // Coming up.
    for (;;) {
        // Both addresses are tried each step, as the device may come back on either.
        const bool wired = reachable(m_task.ip);
        const bool wifi = reachable(m_task.wifi_ip);
        const bool up = wired || wifi;
        if (m_stopFlag) return;
        if (up) break;
        if (!step()) return;
    }
    PostProgress(in_use, 100);
    PostStatus(UPDATE_SUCCEEDED);
}

}  // namespace upgrade
