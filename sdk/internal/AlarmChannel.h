#pragma once
// The alarm texts of a live stream. They travel beside the stream, on a control connection
// of their own: after its login the channel asks for the device's next alarm number
// ("alarms") and then keeps one poll open ("alarms.from: N"), which the device answers when
// an alarm from N on is raised or after holding it a while. A device that does not answer
// "alarms.next" has no alarm channel; the stream plays on without one.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace qxnet {

class RtspControl;

class AlarmChannel : public std::enable_shared_from_this<AlarmChannel> {
public:
    struct Options {
        std::string base_url;  // "rtsp://host:port"
        std::string user, password;
        std::string path;  // "/channel"
        std::chrono::milliseconds timeout{5000};
        // How long a device may hold a poll; the poll's own deadline adds the time-out.
        std::chrono::milliseconds hold{10000};
    };
    // Runs on the channel's thread for each alarm: its type (a single bit, 4 ... 4096)
    // and its text.
    using Deliver = std::function<void(int32_t type, const std::string& text)>;

    static std::shared_ptr<AlarmChannel> Start(Options options, Deliver deliver);
    ~AlarmChannel();
    AlarmChannel(const AlarmChannel&) = delete;
    AlarmChannel& operator=(const AlarmChannel&) = delete;

    // No delivery runs after this returns, unless it is called from a delivery.
    void Stop();

private:
    AlarmChannel(Options options, Deliver deliver);
    void Run();
    enum class Step { kAgain, kLogin, kEnd };
    Step Poll(RtspControl& control, uint64_t epoch, uint64_t& next);
    bool Pause(std::chrono::milliseconds span);

    Options m_options;
    Deliver m_deliver;
    std::unique_ptr<RtspControl> m_control;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::thread m_thread;
};

}  // namespace qxnet
