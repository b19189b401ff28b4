// The measured side of bench/video/run.py, one job per process so its CPU time and memory
// are its own:
//
//   video_bench first-picture PORT CHANNEL
//       CRealPlayer plays the camera into a window; prints the milliseconds from StartPlay
//       to the first picture the window is handed ("first_picture_ms N").
//   video_bench open PORT CHANNEL
//       The SDK's login and stream open alone, each timed.
//   video_bench record PORT CHANNEL SECONDS FILE [PRERECORD_S [RSS_LOG]]
//       CRealPlayer records without a display for SECONDS; prints the bytes recorded. With
//       RSS_LOG it writes "seconds rss_kib" every 10 s there.
//   video_bench sdk-record PORT CHANNEL FILE LOG
//       The SDK's stream into its MP4 writer until killed; after every frame the writer
//       took (from its first key frame on) it appends "index timestamp_ms" to LOG, with a
//       plain write(2), so a SIGKILL leaves the log whole.

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include "common/platform/PostTarget.h"
#include "sdk/qx_net.h"
#include "sdk/qx_player.h"
#include "sembrix/RealPlayer.h"

namespace {

using Clock = std::chrono::steady_clock;

class FirstPictureWindow : public platform::PostTarget {
public:
    bool Post(platform::WindowMessage) override { return true; }
    bool Present(std::shared_ptr<const platform::VideoPicture> picture) override {
        std::lock_guard lock(m_mutex);
        if (!m_seen && picture && picture->width > 0) {
            m_seen = true;
            m_at = Clock::now();
            m_changed.notify_all();
        }
        return true;
    }
    bool Wait(std::chrono::milliseconds limit, Clock::time_point& at) {
        std::unique_lock lock(m_mutex);
        if (!m_changed.wait_for(lock, limit, [&] { return m_seen; })) return false;
        at = m_at;
        return true;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_seen = false;
    Clock::time_point m_at;
};

long RssKib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

int FirstPicture(int port, const char* channel) {
    FirstPictureWindow window;
    CRealPlayer player;
    const auto start = Clock::now();
    if (player.StartPlay(0, "admin", "admin", "127.0.0.1", port, 0, &window, channel) !=
        kPlayStarted) {
        std::fprintf(stderr, "StartPlay failed\n");
        return 1;
    }
    const auto started = Clock::now();
    Clock::time_point at;
    if (!window.Wait(std::chrono::seconds(10), at)) {
        std::fprintf(stderr, "no picture\n");
        return 1;
    }
    std::printf("first_picture_ms %.1f start_play_ms %.1f\n",
                std::chrono::duration<double, std::milli>(at - start).count(),
                std::chrono::duration<double, std::milli>(started - start).count());
    player.Clear();
    return 0;
}

int Record(int port, const char* channel, int seconds, const char* path, int prerecord,
           const char* rss_log) {
    CRealPlayer player;
    if (player.StartPlay(0, "admin", "admin", "127.0.0.1", port, 0, nullptr, channel) !=
        kPlayStarted) {
        std::fprintf(stderr, "StartPlay failed\n");
        return 1;
    }
    if (prerecord > 0 && player.SetPreRecord(1, prerecord) != 1) {
        std::fprintf(stderr, "SetPreRecord failed\n");
        return 1;
    }
    // With a pre-record the buffer fills first, as it does before an alarm.
    if (prerecord > 0) std::this_thread::sleep_for(std::chrono::seconds(prerecord + 1));
    if (player.StartRecord(path) != 1) {
        std::fprintf(stderr, "StartRecord failed\n");
        return 1;
    }
    FILE* log = rss_log != nullptr ? std::fopen(rss_log, "w") : nullptr;
    const auto start = Clock::now();
    for (int s = 0; s < seconds; ++s) {
        if (log != nullptr && s % 10 == 0) {
            std::fprintf(log, "%d %ld\n", s, RssKib());
            std::fflush(log);
        }
        std::this_thread::sleep_until(start + std::chrono::seconds(s + 1));
    }
    const long bytes = player.GetRecordFileSize();
    player.StopRecord();
    if (log != nullptr) {
        std::fprintf(log, "%d %ld\n", seconds, RssKib());
        std::fclose(log);
    }
    player.Clear();
    std::printf("recorded_bytes %ld\n", bytes);
    return 0;
}

// camsim's camera on loopback, as run.py sets it up.
QX_NET_LOGIN_INFO LoginRecord(int port) {
    QX_NET_LOGIN_INFO info{};
    std::strcpy(info.szUserName, "admin");
    std::strcpy(info.szPassword, "admin");
    std::strcpy(info.szAddress, "127.0.0.1");
    info.wPort = static_cast<uint16_t>(port);
    info.nLoginValue = QX_LOGIN_VALUE;
    return info;
}

struct SdkRecorder {
    QX_HANDLE writer = QX_INVALID_HANDLE;
    int log = -1;
    uint64_t index = 0;
    bool started = false;
    static int OnFrame(QX_HANDLE, int32_t type, const unsigned char* data, uint32_t length,
                       uint64_t timestamp, const tagQX_STREAM_INFO*, void* user) {
        auto* self = static_cast<SdkRecorder*>(user);
        if (type != QX_FRAME_VIDEO) return 0;
        if (QX_PLAYER_Mp4Write(self->writer, type, data, length, timestamp) < 0) return 0;
        // The writer starts at a key frame with its sets (H.264 SPS first); the log too.
        if (!self->started) self->started = length > 4 && (data[4] & 0x1F) == 7;
        if (!self->started) return 0;
        char line[64];
        const int n = std::snprintf(line, sizeof(line), "%llu %llu\n",
                                    static_cast<unsigned long long>(self->index++),
                                    static_cast<unsigned long long>(timestamp));
        if (::write(self->log, line, static_cast<size_t>(n)) != n) std::abort();
        return 0;
    }
};

int SdkRecord(int port, const char* channel, const char* path, const char* log_path) {
    const QX_NET_LOGIN_INFO info = LoginRecord(port);
    QX_HANDLE login = QX_INVALID_HANDLE;
    if (QX_NET_Login(&login, &info) != QX_OK) return 1;
    SdkRecorder recorder;
    recorder.log = ::open(log_path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (recorder.log < 0) return 1;
    // The writer opens on the description the stream open fills, before the first frame.
    tagQX_STREAM_INFO stream_info{};
    static std::atomic<bool> ready{false};
    struct Gate {
        SdkRecorder* recorder;
        static int OnFrame(QX_HANDLE h, int32_t type, const unsigned char* data, uint32_t length,
                           uint64_t timestamp, const tagQX_STREAM_INFO* info, void* user) {
            if (!ready.load(std::memory_order_acquire)) return 0;
            return SdkRecorder::OnFrame(h, type, data, length, timestamp, info,
                                        static_cast<Gate*>(user)->recorder);
        }
    } gate{&recorder};
    QX_HANDLE stream = QX_INVALID_HANDLE;
    if (QX_NET_StartStream(&stream, login, channel, 0, &Gate::OnFrame, &stream_info, &Gate::OnFrame,
                           &gate) != QX_OK)
        return 1;
    if (QX_PLAYER_Mp4Open(&recorder.writer, path, &stream_info) != QX_OK) return 1;
    ready.store(true, std::memory_order_release);
    std::printf("recording\n");
    std::fflush(stdout);
    for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
}

int OnNothing(QX_HANDLE, int32_t, const unsigned char*, uint32_t, uint64_t,
              const tagQX_STREAM_INFO*, void*) {
    return 0;
}

// Where the time before the first picture goes: the login, the stream open.
int Open(int port, const char* channel) {
    const QX_NET_LOGIN_INFO info = LoginRecord(port);
    const auto start = Clock::now();
    QX_HANDLE login = QX_INVALID_HANDLE;
    if (QX_NET_Login(&login, &info) != QX_OK) return 1;
    const auto logged_in = Clock::now();
    QX_HANDLE stream = QX_INVALID_HANDLE;
    tagQX_STREAM_INFO stream_info{};
    if (QX_NET_StartStream(&stream, login, channel, 0, &OnNothing, &stream_info, &OnNothing,
                           nullptr) != QX_OK)
        return 1;
    const auto opened = Clock::now();
    std::printf("login_ms %.1f open_ms %.1f\n",
                std::chrono::duration<double, std::milli>(logged_in - start).count(),
                std::chrono::duration<double, std::milli>(opened - logged_in).count());
    QX_NET_StopStream(login, stream);
    QX_NET_Logout(login);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string job = argc > 1 ? argv[1] : "";
    if (job == "first-picture" && argc == 4) return FirstPicture(std::atoi(argv[2]), argv[3]);
    if (job == "open" && argc == 4) return Open(std::atoi(argv[2]), argv[3]);
    if (job == "record" && argc >= 6)
        return Record(std::atoi(argv[2]), argv[3], std::atoi(argv[4]), argv[5],
                      argc > 6 ? std::atoi(argv[6]) : 0, argc > 7 ? argv[7] : nullptr);
    if (job == "sdk-record" && argc == 6)
        return SdkRecord(std::atoi(argv[2]), argv[3], argv[4], argv[5]);
    std::fprintf(stderr,
                 "usage: video_bench first-picture PORT CHANNEL\n"
                 "       video_bench open PORT CHANNEL\n"
                 "       video_bench record PORT CHANNEL SECONDS FILE [PRERECORD_S [RSS_LOG]]\n"
                 "       video_bench sdk-record PORT CHANNEL FILE LOG\n");
    return 2;
}
