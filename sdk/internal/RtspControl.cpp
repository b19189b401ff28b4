#include "sdk/internal/RtspControl.h"

#include <curl/curl.h>

#include <algorithm>
#include <mutex>

#include "sdk/qx_types.h"

namespace qxnet {

namespace {

size_t CollectBody(char* data, size_t size, size_t count, void* user) {
    auto* body = static_cast<std::string*>(user);
    const size_t bytes = size * count;
    if (body->size() + bytes > RtspControl::kMaxBodyBytes) return 0;  // refuses the reply
    body->append(data, bytes);
    return bytes;
}

long CurlMethod(RtspMethod method) {
    switch (method) {
        case RtspMethod::kOptions:
            return CURL_RTSPREQ_OPTIONS;
        case RtspMethod::kDescribe:
            return CURL_RTSPREQ_DESCRIBE;
        case RtspMethod::kGetParameter:
            return CURL_RTSPREQ_GET_PARAMETER;
        case RtspMethod::kSetParameter:
            return CURL_RTSPREQ_SET_PARAMETER;
    }
    return CURL_RTSPREQ_OPTIONS;
}

int MapCurlError(CURLcode code) {
    switch (code) {
        case CURLE_OK:
            return QX_OK;
        case CURLE_COULDNT_CONNECT:
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_URL_MALFORMAT:
            return QX_ERR_CONNECT;
        case CURLE_OPERATION_TIMEDOUT:
            return QX_ERR_TIMEOUT;
        case CURLE_BAD_FUNCTION_ARGUMENT:
            return QX_ERR_NOT_SUPPORTED;
        default:
            return QX_ERR_IO;
    }
}

}  // namespace

struct RtspControl::Curl {
    CURL* easy = nullptr;
    CURLM* multi = nullptr;
};

void EnsureClientLibrary() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

RtspControl::RtspControl(std::string base_url, std::string user, std::string password)
    : m_base_url(std::move(base_url)),
      m_user(std::move(user)),
      m_password(std::move(password)),
      m_curl(new Curl) {
    EnsureClientLibrary();
    m_curl->easy = curl_easy_init();
    m_curl->multi = curl_multi_init();
    CURL* easy = m_curl->easy;
    if (easy == nullptr || m_curl->multi == nullptr) return;
    curl_easy_setopt(easy, CURLOPT_URL, m_base_url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "rtsp");
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(easy, CURLOPT_USERNAME, m_user.c_str());
    curl_easy_setopt(easy, CURLOPT_PASSWORD, m_password.c_str());
    // Without Basic alone in the set, the password is only ever sent the way the server
    // asks for it, and never before it asks.
    curl_easy_setopt(easy, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_DIGEST | CURLAUTH_BASIC));
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &CollectBody);
    // Otherwise an error status to a request with a body (the whole body long sent) leaves
    // the transfer hanging until the time-out instead of ending with that status.
    curl_easy_setopt(easy, CURLOPT_KEEP_SENDING_ON_ERROR, 1L);
}

RtspControl::~RtspControl() {
    if (m_curl->easy != nullptr) curl_easy_cleanup(m_curl->easy);
    if (m_curl->multi != nullptr) curl_multi_cleanup(m_curl->multi);
    delete m_curl;
}

void RtspControl::Cancel() {
    m_cancel_epoch.fetch_add(1, std::memory_order_acq_rel);
    if (m_curl->multi != nullptr) curl_multi_wakeup(m_curl->multi);
}

bool RtspControl::HasSession() {
    std::lock_guard lock(m_call);
    char* session = nullptr;
    if (m_curl->easy == nullptr) return false;
    curl_easy_getinfo(m_curl->easy, CURLINFO_RTSP_SESSION_ID, &session);
    return session != nullptr && *session != '\0';
}

int RtspControl::Request(RtspMethod method, std::string_view path, std::string_view body,
                         Deadline deadline, uint64_t cancel_epoch, RtspReply& reply) {
    reply = RtspReply{};
    if (m_curl->easy == nullptr || m_curl->multi == nullptr) return QX_ERR_FAILED;
    std::unique_lock lock(m_call);
    auto cancelled = [&] { return CancelEpoch() != cancel_epoch; };
    if (cancelled()) return QX_ERR_CANCELLED;

    CURL* easy = m_curl->easy;
    const auto remaining = [&] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   deadline - std::chrono::steady_clock::now())
            .count();
    };
    if (remaining() <= 0) return QX_ERR_TIMEOUT;
    const std::string uri = m_base_url + std::string(path);
    const std::string payload(body);
    curl_easy_setopt(easy, CURLOPT_RTSP_REQUEST, CurlMethod(method));
    curl_easy_setopt(easy, CURLOPT_RTSP_STREAM_URI, uri.c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &reply.body);
    if (method == RtspMethod::kGetParameter || method == RtspMethod::kSetParameter) {
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE, static_cast<long>(payload.size()));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, payload.c_str());
    } else {
        // A body-less request, so that an authentication round sends it again as it was.
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    }
    // The library's own limits back ours up; ours decide the result.
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(remaining() + 1000));
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(remaining() + 1000));

    if (curl_multi_add_handle(m_curl->multi, easy) != CURLM_OK) return QX_ERR_FAILED;
    int result = QX_ERR_IO;
    bool done = false;
    while (!done) {
        int running = 0;
        if (curl_multi_perform(m_curl->multi, &running) != CURLM_OK) break;
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(m_curl->multi, &queued)) {
            if (message->msg == CURLMSG_DONE && message->easy_handle == easy) {
                result = MapCurlError(message->data.result);
                done = true;
            }
        }
        if (done) break;
        if (cancelled()) {
            result = QX_ERR_CANCELLED;
            break;
        }
        const long left = static_cast<long>(remaining());
        if (left <= 0) {
            result = QX_ERR_TIMEOUT;
            break;
        }
        // Cancel() wakes the wait, and curl shortens it to its own timers: no slices.
        curl_multi_poll(m_curl->multi, nullptr, 0, static_cast<int>(left), nullptr);
    }
    if (result == QX_OK) curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &reply.status);
    // Leaving the multi handle mid-request closes the connection, so a late reply to an
    // abandoned request can never be read as the answer to the next one.
    curl_multi_remove_handle(m_curl->multi, easy);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, nullptr);
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    return result;
}

}  // namespace qxnet
