// The networking library. The control half talks RTSP to the device's RTSP port: a login
// is an authenticated OPTIONS and DESCRIBE of the device's root, configuration calls are
// GET_PARAMETER / SET_PARAMETER with the text bodies of sdk/README.md, and so are PTZ and
// talk. Live streams are FFmpeg's RTSP client (internal/RtspStream). The recorder calls are
// not built yet and report QX_ERR_NOT_SUPPORTED.

#include "sdk/qx_net.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/debuglog/DebugLog.h"
#include "sdk/internal/ControlText.h"
#include "sdk/internal/LoginTarget.h"
#include "sdk/internal/ParameterText.h"
#include "sdk/internal/RtspControl.h"
#include "sdk/internal/RtspStream.h"

namespace {

// Clears the caller's variable before refusing, so an old value in it cannot pass for a newly
// opened handle.
int NoHandle(QX_HANDLE* out) {
    if (out != nullptr) *out = QX_INVALID_HANDLE;
    return QX_ERR_NOT_SUPPORTED;
}

constexpr uint16_t kDefaultRtspPort = 554;

// Read when a call works out its deadline, so a change leaves running calls alone. Relaxed order
// is enough because no other data is published along with the number.
std::atomic<uint32_t> g_timeout_ms{QX_NET_DEFAULT_TIMEOUT_MS};

// What stands behind a login handle. The table, each running call and the stream's cancel test
// hold it by shared_ptr, so a logout takes the handle away while the object lives on until the
// last of them lets go.
struct Login {
    Login(std::string base_url, std::string user_name, std::string password_text,
          std::string address_text, uint16_t port_number)
        : control(std::move(base_url), user_name, password_text),
          address(std::move(address_text)),
          port(port_number),
          user(std::move(user_name)),
          password(std::move(password_text)) {}
    // Has to stay declared ahead of `user` and `password`: members are initialised in declaration
    // order, and the constructor hands these two strings to `control` before it moves them into
    // their own members.
    qxnet::RtspControl control;
    std::string address;
    uint16_t port;
    std::string user;
    std::string password;
    // Turns true once both login requests have succeeded. The handle is visible to other threads
    // earlier than that, so stream, configuration and camera calls test this flag, while cancel
    // and logout work without it.
    std::atomic<bool> logged_in{false};
    // The stream client logs in again on its own connection.
    std::string stream_user, stream_password;
    // Both are set before the login enters the table and not changed afterwards, so they are read
    // without a lock.
    QX_NETSTAT_CALLBACK net_status = nullptr;
    void* net_user = nullptr;
};

// The mutex covers the map and the counter, not the logins themselves. Lookups return a
// shared_ptr, so network work goes on after the lock is released and one slow device does not hold
// up calls to another.
class LoginTable {
public:
    QX_HANDLE Add(std::shared_ptr<Login> login) {
        std::lock_guard lock(m_mutex);
        // The counter starts at the invalid value, so the first handle is the one after it. If the
        // numbers ever come round again, the loop steps over the invalid value and over handles
        // still in use.
        do {
            ++m_next;
        } while (m_next == QX_INVALID_HANDLE || m_logins.count(m_next) != 0);
        m_logins.emplace(m_next, std::move(login));
        return m_next;
    }
    std::shared_ptr<Login> Find(QX_HANDLE handle) {
        std::lock_guard lock(m_mutex);
        const auto it = m_logins.find(handle);
        return it == m_logins.end() ? nullptr : it->second;
    }
    std::shared_ptr<Login> Remove(QX_HANDLE handle) {
        std::lock_guard lock(m_mutex);
        const auto it = m_logins.find(handle);
        if (it == m_logins.end()) return nullptr;
        // Takes the reference out before the erase, so a login whose last holder is the caller is
        // destroyed after the lock is released.
        auto login = std::move(it->second);
        m_logins.erase(it);
        return login;
    }
    std::map<QX_HANDLE, std::shared_ptr<Login>> TakeAll() {
        std::lock_guard lock(m_mutex);
        // Empties the table in one step under the lock; the caller then cancels and destroys the
        // logins without holding it.
        return std::exchange(m_logins, {});
    }

private:
    std::mutex m_mutex;
    QX_HANDLE m_next = QX_INVALID_HANDLE;
    std::map<QX_HANDLE, std::shared_ptr<Login>> m_logins;
};

LoginTable& Logins() {
    static LoginTable table;
    return table;
}

// A fixed point in time rather than a duration, so requests that share it share one budget: with
// 5000 ms, an OPTIONS that takes 3000 ms leaves 2000 ms for the DESCRIBE.
qxnet::RtspControl::Deadline CallDeadline() {
    return std::chrono::steady_clock::now() +
           std::chrono::milliseconds(g_timeout_ms.load(std::memory_order_relaxed));
}

// A record text: NUL-terminated within its field.
std::optional<std::string> RecordText(const char* field, size_t size) {
    // The search stops at the field's end. A field filled to its last byte has no terminator and
    // gives nullopt, while a field that starts with NUL gives an empty but valid text.
    const char* end = static_cast<const char*>(std::memchr(field, '\0', size));
    if (end == nullptr) return std::nullopt;
    return std::string(field, end);
}

// The address goes into a URL, so only a host name or an IPv4 address passes: nothing a
// device or a user types can add a path, a user part or another host.
bool UsableHost(std::string_view host) {
    // 253 characters is the longest host name DNS can carry in text form.
    if (host.empty() || host.size() > 253 || host.front() == '-' || host.front() == '.')
        return false;
    for (const char c : host) {
        // Plain ASCII ranges keep the answer independent of the locale. "cam-1.local" passes;
        // "a/b", "user@host" and an IPv6 address with its colons do not.
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '.' || c == '-';
        if (!ok) return false;
    }
    return true;
}

// A channel name becomes the request's path.
bool UsableChannel(std::string_view channel) {
    for (const char c : channel) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
        if (!ok) return false;
    }
    // An empty name passes and stands for the device's root. The two dot names consist of
    // permitted characters but mean a step in a path, so they are refused as whole names.
    return channel != "." && channel != "..";
}

// Sorts an RTSP status into a result code. 404, 405, 451 (parameter not understood) and 501 mean
// the device lacks the thing asked for, so callers can tell that from a real failure; what is left
// over, such as 302 or 503, becomes QX_ERR_FAILED.
int StatusResult(long status) {
    if (status >= 200 && status < 300) return QX_OK;
    if (status == 401 || status == 403) return QX_ERR_AUTH;
    if (status == 404 || status == 405 || status == 451 || status == 501)
        return QX_ERR_NOT_SUPPORTED;
    return QX_ERR_FAILED;
}

int RequestStatus(Login& login, qxnet::RtspMethod method, std::string_view path,
                  std::string_view body, qxnet::RtspControl::Deadline deadline, uint64_t epoch,
                  qxnet::RtspReply& reply) {
    // A failed exchange keeps its own code, such as a time-out or a cancel, and the status is
    // judged only after a successful one. Callers still get the reply, whose status they log.
    const int result = login.control.Request(method, path, body, deadline, epoch, reply);
    return result != QX_OK ? result : StatusResult(reply.status);
}

int ChannelPath(const char* szChannel, std::string& path) {
    if (szChannel == nullptr) szChannel = "";
    // Reads at most 64 bytes, so a text without a terminator is not followed further. A length of
    // 64 means no end was found within the limit, which makes 63 characters the longest name;
    // "ch1" becomes "/ch1", and null or "" becomes "/".
    const std::string_view channel(szChannel, strnlen(szChannel, 64));
    if (channel.size() >= 64 || !UsableChannel(channel)) return QX_ERR_INVALID_ARG;
    path = "/" + std::string(channel);
    return QX_OK;
}

}  // namespace

std::optional<qxnet::LoginTarget> qxnet::FindLoginTarget(QX_HANDLE handle) {
    auto login = Logins().Find(handle);
    // A login still in progress counts as absent, so nobody gets a target whose user and password
    // the device has not yet accepted.
    if (!login || !login->logged_in.load(std::memory_order_acquire)) return std::nullopt;
    LoginTarget target{login->address, login->port, login->user, login->password, {}};
    // Holds the login, so the epoch stays readable after a logout.
    target.cancel_epoch = [login] { return login->control.CancelEpoch(); };
    return target;
}

int QX_NET_Init() {
    qxnet::EnsureClientLibrary();
    return QX_OK;
}

int QX_NET_Cleanup() {
    // The logins have already left the table, so no new call can find them. Calls still running
    // hold their own reference and are ended by the cancel.
    for (auto& [handle, login] : Logins().TakeAll()) login->control.Cancel();
    return QX_OK;
}

int QX_NET_SetTimeout(uint32_t dwMilliseconds) {
    // Zero would put each deadline at the present moment, so it is refused rather than taken as
    // "no limit".
    if (dwMilliseconds == 0) return QX_ERR_INVALID_ARG;
    g_timeout_ms.store(dwMilliseconds, std::memory_order_relaxed);
    return QX_OK;
}

// Returns string literals, so the pointer stays valid for the whole run and must not be freed.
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

int QX_NET_Login(QX_HANDLE* phLogin, const QX_NET_LOGIN_INFO* pInfo) {
    if (phLogin == nullptr) return QX_ERR_INVALID_ARG;
    // Written through atomic_ref because another thread may read the variable while this call
    // runs. Clearing it before the other checks means that each later error return leaves an
    // invalid handle.
    std::atomic_ref<QX_HANDLE>(*phLogin).store(QX_INVALID_HANDLE, std::memory_order_release);
    if (pInfo == nullptr) return QX_ERR_INVALID_ARG;
    const auto user = RecordText(pInfo->szUserName, sizeof(pInfo->szUserName));
    const auto password = RecordText(pInfo->szPassword, sizeof(pInfo->szPassword));
    const auto address = RecordText(pInfo->szAddress, sizeof(pInfo->szAddress));
    // Checked before anything is stored, so a refused record leaves no table entry, and the
    // address is fit for the URL built below.
    if (!user || !password || !address || !UsableHost(*address)) return QX_ERR_INVALID_ARG;
    const uint16_t port = pInfo->wPort != 0 ? pInfo->wPort : kDefaultRtspPort;

    const auto deadline = CallDeadline();
    auto login = std::make_shared<Login>("rtsp://" + *address + ":" + std::to_string(port), *user,
                                         *password, *address, port);
    login->stream_user = *user;
    login->stream_password = *password;
    login->net_status = pInfo->pfnNetStatus;
    login->net_user = pInfo->pUser;
    // Read before the handle becomes visible. A cancel that arrives at any moment after
    // publication then falls after this epoch and applies to both requests.
    const uint64_t epoch = login->control.CancelEpoch();
    const QX_HANDLE handle = Logins().Add(login);
    // Published before the network is touched, so another thread can cancel the login.
    std::atomic_ref<QX_HANDLE>(*phLogin).store(handle, std::memory_order_release);

    qxnet::RtspReply reply;
    int result =
        RequestStatus(*login, qxnet::RtspMethod::kOptions, "/", {}, deadline, epoch, reply);
    // Servers that leave OPTIONS open still guard the presentation.
    if (result == QX_OK)
        result =
            RequestStatus(*login, qxnet::RtspMethod::kDescribe, "/", {}, deadline, epoch, reply);
    // The table entry goes first, then the caller's variable. If a logout on another thread has
    // already removed the entry, this Remove finds nothing and changes nothing.
    if (result != QX_OK) {
        Logins().Remove(handle);
        std::atomic_ref<QX_HANDLE>(*phLogin).store(QX_INVALID_HANDLE, std::memory_order_release);
        LORVEX_LOG(kLogError, "QX_NET_Login %s:%u: %s (status %ld)", address->c_str(),
                   unsigned{port}, QX_NET_GetErrorText(result), reply.status);
        return result;
    }
    // Comparing with the login itself, not just testing for null, also covers a handle number that
    // has since been given to a different login.
    if (Logins().Find(handle) != login) {  // logged out meanwhile
        std::atomic_ref<QX_HANDLE>(*phLogin).store(QX_INVALID_HANDLE, std::memory_order_release);
        return QX_ERR_CANCELLED;
    }
    // The release store pairs with the acquire loads in the other calls, which accept the handle
    // from here on.
    login->logged_in.store(true, std::memory_order_release);
    return QX_OK;
}

int QX_NET_Logout(QX_HANDLE hLogin) {
    // Removal comes first, so no new call can pick up the login while its running calls and
    // streams are being ended. A second logout of the same handle finds nothing and reports a bad
    // handle.
    auto login = Logins().Remove(hLogin);
    if (!login) return QX_ERR_BAD_HANDLE;
    // Ends a call still running on another thread; the last holder closes the connection.
    login->control.Cancel();
    // Follows the cancel, so a stream that is still opening can already see the changed epoch
    // through its `cancelled` test.
    qxnet::LiveStreams::StopAll(hLogin);
    return QX_OK;
}

int QX_NET_CancelLogin(QX_HANDLE hLogin) {
    auto login = Logins().Find(hLogin);
    if (!login) return QX_ERR_BAD_HANDLE;
    // The login stays in the table and keeps its `logged_in` state. Later calls read a fresh
    // epoch, so this cancel does not count against them.
    login->control.Cancel();
    return QX_OK;
}

int QX_NET_StartStream(QX_HANDLE* phStream, QX_HANDLE hLogin, const char* szChannel, int32_t,
                       QX_STREAM_CALLBACK pfnStream, tagQX_STREAM_INFO* pInfo,
                       QX_STREAM_CALLBACK pfnExtra, void* pUser) {
    if (phStream == nullptr) return QX_ERR_INVALID_ARG;
    std::atomic_ref<QX_HANDLE>(*phStream).store(QX_INVALID_HANDLE, std::memory_order_release);
    if (pfnStream == nullptr || pInfo == nullptr) return QX_ERR_INVALID_ARG;
    auto login = Logins().Find(hLogin);
    if (!login || !login->logged_in.load(std::memory_order_acquire)) return QX_ERR_BAD_HANDLE;
    // Taken ahead of the remaining preparation, so a cancel during any later step of the opening
    // counts.
    const uint64_t epoch = login->control.CancelEpoch();
    std::string path;
    if (const int result = ChannelPath(szChannel, path); result != QX_OK) return result;
    qxnet::RtspStream::Options options;
    // User and password are encoded because a character such as '@' or ':' in them would otherwise
    // split the URL in the wrong place. Address and path need no encoding: UsableHost and
    // ChannelPath let no URL separators through.
    options.url = "rtsp://" + qxnet::EncodeUserInfo(login->stream_user) + ":" +
                  qxnet::EncodeUserInfo(login->stream_password) + "@" + login->address + ":" +
                  std::to_string(login->port) + path;
    options.open_timeout = std::chrono::milliseconds(g_timeout_ms.load(std::memory_order_relaxed));
    // One setting serves both limits: how long the opening may take and how long a running stream
    // may stay silent. It is copied here, so a later QX_NET_SetTimeout does not alter this
    // stream's options.
    options.stall_timeout = options.open_timeout;
    // Becomes true once a cancel has come after the epoch read above. Holding the login keeps its
    // control object readable even after a logout.
    options.cancelled = [login, epoch] { return login->control.CancelEpoch() != epoch; };
    // Copies the callback and its user pointer, so a report of a lost connection needs no access
    // to the login.
    options.on_lost = [hLogin, callback = login->net_status, user = login->net_user] {
        if (callback != nullptr) callback(hLogin, LIVE_NET_STAT_CONNECTION_LOST, user);
    };
    const int result =
        qxnet::LiveStreams::Start(hLogin, std::move(options),
                                  {QX_INVALID_HANDLE, pfnStream, pfnExtra, pUser}, phStream, pInfo);
    // Built from the login and the path, not from the stream's URL: `options` has been moved from,
    // and that URL contains the password.
    if (result != QX_OK)
        LORVEX_LOG(kLogError, "QX_NET_StartStream %s:%u%s: %s", login->address.c_str(),
                   unsigned{login->port}, path.c_str(), QX_NET_GetErrorText(result));
    return result;
}
int QX_NET_StopStream(QX_HANDLE hLogin, QX_HANDLE hStream) {
    return qxnet::LiveStreams::Stop(hLogin, hStream);
}

int QX_NET_SetConfig(QX_HANDLE hLogin, const char* szChannel, uint32_t dwCommand,
                     const void* pBuffer, uint32_t dwLength) {
    auto login = Logins().Find(hLogin);
    if (!login || !login->logged_in.load(std::memory_order_acquire)) return QX_ERR_BAD_HANDLE;
    const uint64_t epoch = login->control.CancelEpoch();
    const qxnet::ConfigCommand* command = qxnet::FindConfigCommand(dwCommand);
    // Each command number has one direction, so a number meant for reading is refused here in the
    // same way as an unknown one.
    if (command == nullptr || command->direction != qxnet::ConfigDirection::kSet)
        return QX_ERR_NOT_SUPPORTED;
    // A longer buffer is accepted and its tail ignored: for a 64-byte record, a length of 100
    // passes and the first 64 bytes are encoded.
    if (pBuffer == nullptr || dwLength < command->record_bytes) return QX_ERR_INVALID_ARG;
    std::string path;
    if (const int result = ChannelPath(szChannel, path); result != QX_OK) return result;
    const auto body = qxnet::EncodeSetBody(
        *command, std::span(static_cast<const uint8_t*>(pBuffer), command->record_bytes));
    if (!body) return QX_ERR_INVALID_ARG;
    // Placed after the argument checks, so a wrong record or channel is reported as such first,
    // and before the request, so this refusal costs no wait on the network.
    if (!login->control.HasSession()) return QX_ERR_NOT_SUPPORTED;
    qxnet::RtspReply reply;
    const int result = RequestStatus(*login, qxnet::RtspMethod::kSetParameter, path, *body,
                                     CallDeadline(), epoch, reply);
    if (result != QX_OK)
        LORVEX_LOG(kLogError, "QX_NET_SetConfig 0x%08X on %s: %s (status %ld)", dwCommand,
                   login->address.c_str(), QX_NET_GetErrorText(result), reply.status);
    return result;
}

int QX_NET_GetConfig(QX_HANDLE hLogin, const char* szChannel, uint32_t dwCommand, void* pBuffer,
                     uint32_t* pdwLength) {
    auto login = Logins().Find(hLogin);
    if (!login || !login->logged_in.load(std::memory_order_acquire)) return QX_ERR_BAD_HANDLE;
    const uint64_t epoch = login->control.CancelEpoch();
    const qxnet::ConfigCommand* command = qxnet::FindConfigCommand(dwCommand);
    if (command == nullptr || command->direction != qxnet::ConfigDirection::kGet)
        return QX_ERR_NOT_SUPPORTED;
    if (pBuffer == nullptr || pdwLength == nullptr) return QX_ERR_INVALID_ARG;
    // For a 128-byte record, an entry value of 0 counts as 128 and passes, 100 is too small, and
    // 200 passes and comes back as 128.
    const uint32_t room = *pdwLength == 0 ? command->record_bytes : *pdwLength;
    if (room < command->record_bytes) return QX_ERR_BUFFER_TOO_SMALL;
    std::string path;
    if (const int result = ChannelPath(szChannel, path); result != QX_OK) return result;
    if (!login->control.HasSession()) return QX_ERR_NOT_SUPPORTED;
    qxnet::RtspReply reply;
    // The request names the command's parameter group on a line of its own; the device's answer
    // carries the values that are decoded below.
    int result = RequestStatus(*login, qxnet::RtspMethod::kGetParameter, path,
                               std::string(command->group) + "\r\n", CallDeadline(), epoch, reply);
    if (result == QX_OK) {
        // Decoding goes into a separate zeroed record, so a reply that cannot be decoded leaves
        // the caller's buffer and length untouched.
        std::vector<uint8_t> record(command->record_bytes, 0);
        if (qxnet::DecodeGetReply(*command, qxnet::ParseParameters(reply.body), record)) {
            std::memcpy(pBuffer, record.data(), record.size());
            *pdwLength = command->record_bytes;
        } else {
            // The device answered with success but its text did not yield the record, which is
            // reported apart from a refusal by the device.
            result = QX_ERR_IO;
        }
    }
    if (result != QX_OK)
        LORVEX_LOG(kLogError, "QX_NET_GetConfig 0x%08X on %s: %s (status %ld)", dwCommand,
                   login->address.c_str(), QX_NET_GetErrorText(result), reply.status);
    return result;
}

// A camera command: SET_PARAMETER on the device with `body`.
static int SendControl(QX_HANDLE hLogin, const std::string& body, const char* what) {
    // Shared by the PTZ, positioning and talk calls, which differ in the body and in the name used
    // for the log line. The path is the root because these commands address the device, not a
    // channel.
    auto login = Logins().Find(hLogin);
    if (!login || !login->logged_in.load(std::memory_order_acquire)) return QX_ERR_BAD_HANDLE;
    const uint64_t epoch = login->control.CancelEpoch();
    if (!login->control.HasSession()) return QX_ERR_NOT_SUPPORTED;
    qxnet::RtspReply reply;
    const int result = RequestStatus(*login, qxnet::RtspMethod::kSetParameter, "/", body,
                                     CallDeadline(), epoch, reply);
    if (result != QX_OK)
        LORVEX_LOG(kLogError, "%s on %s: %s (status %ld)", what, login->address.c_str(),
                   QX_NET_GetErrorText(result), reply.status);
    return result;
}

int QX_NET_PtzControl(QX_HANDLE hLogin, uint32_t dwCommand, const void* pRecord,
                      uint32_t dwLength) {
    std::string body;
    // The body is encoded before the handle is looked up, so a bad command or record is reported
    // even when the login is invalid too, and nothing is sent for it.
    if (const int result = qxnet::EncodePtzBody(dwCommand, pRecord, dwLength, body);
        result != QX_OK)
        return result;
    return SendControl(hLogin, body, "QX_NET_PtzControl");
}
int QX_NET_Position3D(QX_HANDLE hLogin, int32_t nMode, int32_t nWndWidth, int32_t nWndHeight,
                      int32_t x, int32_t y, int32_t nWidth, int32_t nHeight) {
    std::string body;
    if (const int result =
            qxnet::EncodePosition3DBody(nMode, nWndWidth, nWndHeight, x, y, nWidth, nHeight, body);
        result != QX_OK)
        return result;
    return SendControl(hLogin, body, "QX_NET_Position3D");
}

// The device sends no talk audio back over this channel, so the talk callback is never
// called.
int QX_NET_StartTalk(QX_HANDLE hLogin, QX_TALK_CALLBACK, void*) {
    return SendControl(hLogin, qxnet::EncodeTalkBody(true), "QX_NET_StartTalk");
}
int QX_NET_StopTalk(QX_HANDLE hLogin) {
    return SendControl(hLogin, qxnet::EncodeTalkBody(false), "QX_NET_StopTalk");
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
    // Reports zero bytes along with the refusal, so the caller's counter does not keep a value
    // from an earlier call.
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
    // Gives the output a defined value even though the call is refused.
    if (pdSeconds != nullptr) *pdSeconds = 0.0;
    return QX_ERR_NOT_SUPPORTED;
}
