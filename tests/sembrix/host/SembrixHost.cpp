// A host program built against the installed library alone, as its users build theirs. It
// drives a camera point in the documented order: create, configure, StartPreview, record
// and snapshot with the player present, StopRecord, Clear, delete. It checks the window
// messages (4, then 3), the pictures, the record and snapshot files, and the library's
// lines on the debug log channel, received by a log viewer socket of its own.
//
//   host ADDRESS USER PASSWORD      exits 0 when every check holds

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/platform/PostTarget.h"
#include "sembrix/RecordFileNaming.h"
#include "sembrix/SurveillPoint.h"

namespace {

using namespace std::chrono_literals;

int g_failures = 0;

bool Check(bool ok, const std::string& what) {
    if (!ok) {
        std::fprintf(stderr, "host: FAILED: %s\n", what.c_str());
        ++g_failures;
    }
    return ok;
}

// The host's window: keeps every message and counts the pictures.
class HostWindow : public platform::PostTarget {
public:
    bool Post(platform::WindowMessage message) override {
        std::lock_guard lock(m_lock);
        m_messages.push_back(std::move(message));
        m_changed.notify_all();
        return true;
    }
    bool Present(std::shared_ptr<const platform::VideoPicture> picture) override {
        std::lock_guard lock(m_lock);
        if (picture && picture->width > 0 && picture->height > 0 &&
            picture->rgb.size() == static_cast<size_t>(picture->width * picture->height * 3))
            ++m_pictures;
        m_changed.notify_all();
        return true;
    }
    bool WaitForPicture(std::chrono::milliseconds timeout) {
        std::unique_lock lock(m_lock);
        return m_changed.wait_for(lock, timeout, [this] { return m_pictures > 0; });
    }
    // The point status values in the order they came.
    std::vector<uintptr_t> PointStatuses() {
        std::lock_guard lock(m_lock);
        std::vector<uintptr_t> statuses;
        for (const auto& message : m_messages) {
            if (message.message == WM_SEMBRIX_POINT_STATUS) statuses.push_back(message.wParam);
        }
        return statuses;
    }
    size_t MessageCount() {
        std::lock_guard lock(m_lock);
        return m_messages.size();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<platform::WindowMessage> m_messages;
    int m_pictures = 0;
};

// A log viewer: the socket the library's debug lines go to ($LORVEX_LOG_DIR/"DT ").
class LogViewer {
public:
    explicit LogViewer(const std::string& folder) {
        ::setenv("LORVEX_LOG_DIR", folder.c_str(), 1);
        m_socket = ::socket(AF_UNIX, SOCK_DGRAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = folder + "/DT ";
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        Check(::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0,
              "bind the log viewer socket");
        timeval timeout{0, 100000};
        ::setsockopt(m_socket, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        m_thread = std::thread([this] {
            std::vector<char> buffer(70000);
            while (!m_stop) {
                const ssize_t n = ::recv(m_socket, buffer.data(), buffer.size(), 0);
                if (n <= 0) continue;
                std::lock_guard lock(m_lock);
                m_lines.emplace_back(buffer.data(), strnlen(buffer.data(), static_cast<size_t>(n)));
            }
        });
    }
    ~LogViewer() {
        m_stop = true;
        m_thread.join();
        ::close(m_socket);
    }
    bool Has(const std::string& part) {
        std::lock_guard lock(m_lock);
        for (const auto& line : m_lines) {
            if (line.find(part) != std::string::npos) return true;
        }
        return false;
    }

private:
    int m_socket = -1;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    std::mutex m_lock;
    std::vector<std::string> m_lines;
};

std::mutex g_recordLock;
std::vector<std::string> g_records;

void OnRecordStopped(CString, CString, CString, CString, CString, CString path, void*) {
    std::lock_guard lock(g_recordLock);
    g_records.push_back(path.Str());
}

long FileSize(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) ? info.st_size : -1;
}

std::string FindFile(const std::string& folder, const std::string& suffix) {
    const std::string command = "find '" + folder + "' -type f -name '*" + suffix + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    char line[4096] = {};
    std::string found;
    if (pipe != nullptr && std::fgets(line, sizeof line, pipe) != nullptr) found = line;
    if (pipe != nullptr) ::pclose(pipe);
    while (!found.empty() && found.back() == '\n') found.pop_back();
    return found;
}

template <size_t N>
void CopyText(char (&field)[N], const char* text) {
    std::snprintf(field, N, "%s", text);
}

void CameraPoint(const char* address, const char* user, const char* password,
                 const std::string& root, LogViewer& log) {
    HostWindow window;
    {
        // 1. Create.
        CSurveillPoint point;
        // 2. Configure before viewing.
        surveillpoint_info_t info{};
        CopyText(info.szDeviceName, "Gate");
        CopyText(info.szAddress, address);
        info.nPort = 554;
        CopyText(info.szUserName, user);
        CopyText(info.szPassword, password);
        point.SetDeviceInfo(&info);
        point.SetVideoWndHandle(&window);
        point.SetChannel("");
        const QX_PLAYER_ATTR attr{};
        point.SetPlayerAttr(&attr);
        Check(point.SetDrawCallback(nullptr, nullptr) == 1, "SetDrawCallback");
        Check(point.SetYuvCallback(nullptr, nullptr) == 1, "SetYuvCallback");
        point.SetMaxReconnect(3);
        point.SetStreamCheckerFlag(1);

        // 3. StartPreview: the player is made (4), then the stream runs (3).
        Check(point.StartPreview() == 1, "StartPreview");
        Check(window.WaitForPicture(15s), "a picture arrives");
        const std::vector<uintptr_t> statuses = window.PointStatuses();
        Check(!statuses.empty() && statuses.front() == kPointStatusPlayerCreated,
              "the first point status is 4 (player created)");
        bool running = false;
        for (size_t i = 1; i < statuses.size(); ++i)
            running = running || statuses[i] == kPointStatusRunning;
        Check(running, "point status 3 (running) after 4");
        Check(point.IsPlay() != 0, "IsPlay while pictures arrive");

        // 4. With the player present: record, snapshot.
        point.SetRecordStopCallback(&OnRecordStopped, nullptr);
        Check(point.SetPreRecord(1, 2) == 1, "SetPreRecord");
        Check(point.StartManualRecord(root.c_str(), RECORD_MANUAL) == 1, "StartManualRecord");
        for (int i = 0; i < 10; ++i) {
            point.CheckRecord(600, 30, 1 << 30);
            std::this_thread::sleep_for(250ms);
        }
        Check(point.IsRecording() == 1, "recording");
        Check(point.SnapPicInPath(root.c_str()) == 1, "SnapPicInPath");

        // 5. StopRecord, then Clear.
        Check(point.StopRecord() == 1, "StopRecord");
        point.Clear();
        Check(point.IsPlay() == 0, "not playing after Clear");
    }  // 6. Delete.

    {
        std::lock_guard lock(g_recordLock);
        Check(g_records.size() == 1, "one record-stop callback");
        if (!g_records.empty()) {
            const std::string& path = g_records.front();
            Check(path.rfind(root + "/manual_record/", 0) == 0 &&
                      path.find(std::string("/") + address + "-Gate/") != std::string::npos &&
                      path.size() > 11 && path.compare(path.size() - 11, 11, "-Manual.mp4") == 0,
                  "record file name " + path);
            Check(FileSize(path) > 10240, "the record holds the stream: " + path);
        }
    }
    const std::string snapshot = FindFile(root + "/snap", "-Snap.jpg");
    Check(!snapshot.empty() && FileSize(snapshot) > 0, "a snapshot under " + root + "/snap");

    const size_t after = window.MessageCount();
    std::this_thread::sleep_for(300ms);
    Check(window.MessageCount() == after, "nothing is posted after the point is deleted");

    Check(log.Has("$$@@sembrix/SurveillPoint.cpp("), "SurveillPoint lines on the log channel");
    Check(log.Has("$$@@4096$$@@play thread exit"), "\"play thread exit\" at level 4096");
    Check(log.Has("$$@@256$$@@chnidx "), "\"chnidx\" at level 256");
    Check(log.Has("$$@@sembrix/Player.cpp("), "Player lines on the log channel");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: host ADDRESS USER PASSWORD\n");
        return 2;
    }
    char work[] = "/tmp/sembrix-host.XXXXXX";
    if (::mkdtemp(work) == nullptr) return 1;
    const std::string root = std::string(work) + "/media";
    {
        LogViewer log(work);
        CameraPoint(argv[1], argv[2], argv[3], root, log);
    }
    std::system(("rm -rf '" + std::string(work) + "'").c_str());
    if (g_failures == 0) std::puts("host: ok");
    return g_failures == 0 ? 0 : 1;
}
