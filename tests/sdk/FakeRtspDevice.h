#pragma once
// A device's RTSP control port reduced to what the camera commands need, on loopback:
// every request gets 200 with a session (or the status set for SET_PARAMETER), and the
// SET_PARAMETER bodies are kept in order. No login is asked for.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace sdktest {

class FakeRtspDevice {
public:
    FakeRtspDevice();
    ~FakeRtspDevice();
    FakeRtspDevice(const FakeRtspDevice&) = delete;
    FakeRtspDevice& operator=(const FakeRtspDevice&) = delete;

    uint16_t Port() const { return m_port; }
    void SetParameterStatus(int status) { m_status = status; }
    std::vector<std::string> Bodies();

private:
    void Serve(int fd);

    int m_listen = -1;
    uint16_t m_port = 0;
    std::atomic<int> m_status{200};
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::vector<std::string> m_bodies;
    std::thread m_thread;
};

}  // namespace sdktest
