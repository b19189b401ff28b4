#pragma once
// One device's RTSP control connection: requests with authentication (Digest, or Basic
// where the server asks for it), each bounded by a deadline and ended early by Cancel().
// Requests on one connection run one at a time; Cancel() may come from any thread.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

namespace qxnet {

enum class RtspMethod { kOptions, kDescribe, kGetParameter, kSetParameter };

struct RtspReply {
    long status = 0;  // the server's status code
    std::string body;
};

class RtspControl {
public:
    using Deadline = std::chrono::steady_clock::time_point;
    // Replies with a longer body are refused: no configuration block comes close.
    static constexpr size_t kMaxBodyBytes = 64 * 1024;

    // `base_url` is "rtsp://host:port".
    RtspControl(std::string base_url, std::string user, std::string password);
    ~RtspControl();
    RtspControl(const RtspControl&) = delete;
    RtspControl& operator=(const RtspControl&) = delete;

    // Sends one request for `path` ("/" or "/<channel>") and waits for its reply. Returns
    // QX_OK with the reply (any status), QX_ERR_TIMEOUT at the deadline, QX_ERR_CANCELLED
    // when Cancel() was called after the caller read `cancel_epoch`, or another error.
    int Request(RtspMethod method, std::string_view path, std::string_view body, Deadline deadline,
                uint64_t cancel_epoch, RtspReply& reply);

    // Ends the request in progress and any that started before this call.
    void Cancel();
    uint64_t CancelEpoch() const { return m_cancel_epoch.load(std::memory_order_acquire); }

    // Whether the server has opened a session, which parameter requests need.
    bool HasSession();

private:
    struct Curl;

    std::string m_base_url;
    std::string m_user;
    std::string m_password;
    std::mutex m_call;
    std::atomic<uint64_t> m_cancel_epoch{0};
    Curl* m_curl;
};

// Starts the client library once per process; safe from any thread.
void EnsureClientLibrary();

}  // namespace qxnet
