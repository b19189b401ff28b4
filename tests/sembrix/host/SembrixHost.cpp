// A host program built against the installed library alone, as its users build theirs. It
// drives a camera point and recorder points in the documented order: create, configure,
// StartPreview, then records, snapshots and playback control with the player present,
// StopRecord, Clear, delete. It checks the window messages (4, then 3), the pictures, the
// files, and the library's lines on the debug log channel, received by a log viewer socket
// of its own.
//
//   host CAMERA USER PASSWORD RECORDER USER PASSWORD     exits 0 when every check holds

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
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/platform/PostTarget.h"
#include "sembrix/NvrSurveillPoint.h"
#include "sembrix/RecordFileNaming.h"
#include "sembrix/SurveillPoint.h"

namespace {

using namespace std::chrono_literals;

// Counts the failed checks of the whole run, and main turns it into the exit code. A plain int is
// enough because Check is called on the main thread alone; a call from the log thread or a library
// callback would need an atomic.
int g_failures = 0;

// Reports a failure and lets the run go on, so one run shows each check that fails. It hands `ok`
// back for callers that cannot continue without it, as MakeRecorderPoint does with a missing
// point.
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
    // May be entered from the library's own threads while the main thread reads the list, hence
    // the lock here and in the readers below.
    bool Post(platform::WindowMessage message) override {
        std::lock_guard lock(m_lock);
        m_messages.push_back(std::move(message));
        m_changed.notify_all();
        return true;
    }
    bool Present(std::shared_ptr<const platform::VideoPicture> picture) override {
        std::lock_guard lock(m_lock);
        // A picture counts only when its buffer holds exactly three bytes per pixel without row
        // padding: 64 x 48 must come with 9216 bytes. Anything else still returns true but leaves
        // the counter alone, so WaitForPicture times out.
        if (picture && picture->width > 0 && picture->height > 0 &&
            picture->rgb.size() == static_cast<size_t>(picture->width * picture->height * 3))
            ++m_pictures;
        m_changed.notify_all();
        return true;
    }
    bool WaitForPicture(std::chrono::milliseconds timeout) {
        std::unique_lock lock(m_lock);
        // Counting starts at the call, so a picture shown earlier does not satisfy the wait.
        // Success therefore means that pictures are still arriving, not merely that one came at
        // some time.
        const int before = m_pictures;
        return m_changed.wait_for(lock, timeout, [&] { return m_pictures > before; });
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
    // Must run before the first point is created, so that the folder is in the environment and the
    // socket is bound when the library starts to log. main keeps that order.
    explicit LogViewer(const std::string& folder) {
        ::setenv("LORVEX_LOG_DIR", folder.c_str(), 1);
        m_socket = ::socket(AF_UNIX, SOCK_DGRAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The trailing space belongs to the socket's name. The path must also fit sun_path, since
        // snprintf would cut a longer one silently; the work folder of main gives 24 characters
        // plus these 4.
        const std::string path = folder + "/DT ";
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        Check(::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0,
              "bind the log viewer socket");
        // Without a receive timeout the thread would sit in recv on a quiet channel, never look at
        // m_stop again, and the join in the destructor would hang.
        timeval timeout{0, 100000};
        ::setsockopt(m_socket, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        m_thread = std::thread([this] {
            // One datagram becomes one line. recv drops what does not fit into the buffer, so the
            // buffer is larger than a long log line should need.
            std::vector<char> buffer(70000);
            while (!m_stop) {
                const ssize_t n = ::recv(m_socket, buffer.data(), buffer.size(), 0);
                // A timeout and an error both land here and lead back to the test of m_stop.
                if (n <= 0) continue;
                std::lock_guard lock(m_lock);
                // The text may or may not end in a zero byte: strnlen stops at the first one and
                // never looks past the n bytes received.
                m_lines.emplace_back(buffer.data(), strnlen(buffer.data(), static_cast<size_t>(n)));
            }
        });
    }
    ~LogViewer() {
        // The order matters: the flag ends the loop within one receive timeout, about 100 ms, the
        // join waits for that, and the socket is closed when nobody reads from it any more.
        m_stop = true;
        m_thread.join();
        ::close(m_socket);
    }
    // Searches what has been received so far and does not wait, so a caller must leave the reader
    // thread time to take in the last lines.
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

// The stop callback is a plain function registered with a null user pointer, so its results go
// into globals. The lock covers a callback that comes from another thread than the reader's.
std::mutex g_recordLock;
std::vector<std::string> g_records;

void OnRecordStopped(CString, CString, CString, CString, CString, CString path, void*) {
    std::lock_guard lock(g_recordLock);
    g_records.push_back(path.Str());
}

long FileSize(const std::string& path) {
    // A missing path and a path that is no regular file both give -1, so the size comparisons of
    // the callers fail for them without a separate test.
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) ? info.st_size : -1;
}

std::string FindFile(const std::string& folder, const std::string& suffix) {
    // Both texts are put between single quotes in a shell command, so neither may contain a single
    // quote. The callers pass paths below the work folder and literal suffixes.
    const std::string command = "find '" + folder + "' -type f -name '*" + suffix + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    char line[4096] = {};
    std::string found;
    // Takes the first hit alone, in whatever order find reports them, so callers search folders
    // where one match is expected. No match, or a pipe that could not be opened, leaves the result
    // empty.
    if (pipe != nullptr && std::fgets(line, sizeof line, pipe) != nullptr) found = line;
    if (pipe != nullptr) ::pclose(pipe);
    while (!found.empty() && found.back() == '\n') found.pop_back();
    return found;
}

// N is deduced from the array itself, so a plain pointer as destination does not compile. Text
// that is too long is cut and still terminated: a field of 32 keeps 31 characters.
template <size_t N>
void CopyText(char (&field)[N], const char* text) {
    std::snprintf(field, N, "%s", text);
}

// Checks that the first point status is 4 (player created) and a 3 (running) follows.
void CheckStartMessages(HostWindow& window, const std::string& what) {
    // Looks at the statuses that have come so far, so it belongs after a successful wait for a
    // picture, when both messages should be there.
    const std::vector<uintptr_t> statuses = window.PointStatuses();
    Check(!statuses.empty() && statuses.front() == kPointStatusPlayerCreated,
          what + ": the first point status is 4 (player created)");
    // The search starts at the second status, so order counts: 4, 3 passes and so does 4, 5, 3,
    // while 3, 4 fails.
    bool running = false;
    for (size_t i = 1; i < statuses.size(); ++i)
        running = running || statuses[i] == kPointStatusRunning;
    Check(running, what + ": point status 3 (running) after 4");
}

void CameraPoint(const char* address, const char* user, const char* password,
                 const std::string& root, LogViewer& log) {
    // Declared outside the block of the point because the point keeps using this window until it
    // is deleted, and because the messages are counted once more after that.
    HostWindow window;
    {
        // 1. Create.
        CSurveillPoint point;
        // 2. Configure before viewing.
        surveillpoint_info_t info{};
        // The device name comes back in the record's path, where the folder ADDRESS-Gate is looked
        // for below.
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
        // The statuses are read after this wait because StartPreview may return before the stream
        // runs.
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
        // Ten rounds of 250 ms keep the recording going for about 2.5 s, which is the time the
        // stream has to fill the file beyond the size checked below. The host makes the
        // CheckRecord calls itself during that time.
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
            // Three tests on the path: it starts with the manual_record folder, has the
            // ADDRESS-Gate folder in it, and ends in "-Manual.mp4", which is 11 characters long.
            // The length is tested first because size() - 11 would wrap around for a shorter path.
            Check(path.rfind(root + "/manual_record/", 0) == 0 &&
                      path.find(std::string("/") + address + "-Gate/") != std::string::npos &&
                      path.size() > 11 && path.compare(path.size() - 11, 11, "-Manual.mp4") == 0,
                  "record file name " + path);
            Check(FileSize(path) > 10240, "the record holds the stream: " + path);
        }
    }
    const std::string snapshot = FindFile(root + "/snap", "-Snap.jpg");
    Check(!snapshot.empty() && FileSize(snapshot) > 0, "a snapshot under " + root + "/snap");

    // Taken when the point's destructor has returned. A thread that outlived the point and still
    // posted within the next 300 ms would raise the count.
    const size_t after = window.MessageCount();
    std::this_thread::sleep_for(300ms);
    Check(window.MessageCount() == after, "nothing is posted after the point is deleted");

    // The log checks come after the pause above, which also gives the viewer's thread time to
    // receive the lines written while the point was shut down.
    Check(log.Has("$$@@sembrix/SurveillPoint.cpp("), "SurveillPoint lines on the log channel");
    Check(log.Has("$$@@4096$$@@play thread exit"), "\"play thread exit\" at level 4096");
    Check(log.Has("$$@@256$$@@chnidx "), "\"chnidx\" at level 256");
    Check(log.Has("$$@@sembrix/Player.cpp("), "Player lines on the log channel");
}

// A point that the library created goes back through the library's own function, so the smart
// pointer must not use plain delete.
struct NvrDeleter {
    void operator()(CNvrSurveillPoint* point) const { DestoryNvrSurveillPoint(point); }
};
using NvrPoint = std::unique_ptr<CNvrSurveillPoint, NvrDeleter>;

NvrPoint MakeRecorderPoint(const char* address, const char* user, const char* password, int channel,
                           const std::string& media, HostWindow& window) {
    // 1. Create (recorder points come from the library).
    NvrPoint point(CreateNvrSurveillPoint());
    // The null point is returned as it is, and RecorderPoints tests for it before using either
    // point.
    if (!Check(point != nullptr, "CreateNvrSurveillPoint")) return point;
    // 2. Configure.
    surveillpoint_info_t info{};
    CopyText(info.szDeviceName, "Recorder");
    CopyText(info.szAddress, address);
    info.nPort = 554;
    info.wNvrPort = 554;
    info.nNvrChannel = channel;
    info.nKeepChannelName = 1;
    CopyText(info.szUserName, user);
    CopyText(info.szPassword, password);
    point->SetDeviceInfo(&info);
    point->SetVideoWndHandle(&window);
    point->SetMsgWnd(&window);
    point->SetChannel(media.c_str());
    point->SetMaxReconnect(3);
    point->SetStreamCheckerFlag(1);
    return point;
}

void RecorderPoints(const char* address, const char* user, const char* password,
                    const std::string& root, LogViewer& log) {
    DestoryNvrSurveillPoint(nullptr);  // does nothing

    // Each point gets its own window, since the start check wants 4 as the very first status and
    // two mixed streams of messages could hide a wrong order. Both windows outlive the points.
    HostWindow liveWindow;
    HostWindow playbackWindow;
    {
        NvrPoint live =
            MakeRecorderPoint(address, user, password, 1, "media=0/channel=1&level=1", liveWindow);
        // The library takes a text with "media=" after its first character (and without
        // "media=0") for a playback, so the channel leads.
        const long start = static_cast<long>(std::time(nullptr)) - 3600;
        NvrPoint playback =
            MakeRecorderPoint(address, user, password, 0,
                              "channel=0&media=1&start=" + std::to_string(start), playbackWindow);
        if (!live || !playback) return;
        // 3. StartPreview.
        Check(live->StartPreview() == 1 && playback->StartPreview() == 1, "recorder StartPreview");
        Check(liveWindow.WaitForPicture(15s), "a live recorder picture");
        Check(playbackWindow.WaitForPicture(15s), "a played-back recorder picture");
        CheckStartMessages(liveWindow, "recorder live");
        CheckStartMessages(playbackWindow, "recorder playback");
        Check(live->IsPlayNvr() == 1 && live->IsPlayback() == 0, "the live point is no playback");
        Check(playback->IsPlayback() == 1, "the playback point plays back");

        // 4. A record of the live channel; playback control.
        Check(live->StartManualRecord(root.c_str(), RECORD_MANUAL) == 1,
              "recorder StartManualRecord");
        Check(playback->VodSeek(600) == 1, "VodSeek");
        Check(playback->VodSetSpeed(QX_PLAY_SPEED_FAST_X2) == 1, "VodSetSpeed");
        // The position may lag behind the seek, so it is polled up to 20 times, 100 ms apart,
        // which makes two seconds at most.
        double position = playback->VodGetPlayPos();
        for (int i = 0; i < 20 && position < 600; ++i) {
            std::this_thread::sleep_for(100ms);
            position = playback->VodGetPlayPos();
        }
        // Playback runs on at double speed while the loop polls, so the position may already be a
        // little past 600. The upper bound leaves room for that and still rejects a seek that
        // landed far away.
        Check(position >= 600 && position < 700,
              "VodGetPlayPos after the seek: " + std::to_string(position));
        Check(playback->VodPause(1) == 1 && playback->IsPause() == 1, "VodPause");
        // About two seconds of live recording while the other point stays paused, so the two must
        // work independently of each other.
        for (int i = 0; i < 8; ++i) {
            live->CheckRecord(600, 30, 1 << 30);
            std::this_thread::sleep_for(250ms);
        }
        // 5. StopRecord; Clear the live point, delete the playback point as it is.
        Check(live->StopRecord() == 1, "recorder StopRecord");
        // Of the two, playback is declared last and so destroyed first, still paused and never
        // cleared. That covers deletion without a Clear as well as deletion after one.
        live->Clear();
    }  // 6. DestoryNvrSurveillPoint for both.

    // No stop callback is set for this point, so the file is searched for. The recorder's folder
    // is separate from the camera's, so the camera's record cannot be found here by mistake.
    const std::string record = FindFile(root + "/manual_record", "-Manual.mp4");
    Check(!record.empty() &&
              record.find(std::string("/") + address + "-Recorder/") != std::string::npos &&
              FileSize(record) > 10240,
          "a recorder record under " + root + "/manual_record: " + record);
    Check(log.Has("$$@@sembrix/NvrSurveillPoint.cpp("),
          "NvrSurveillPoint lines on the log channel");
    Check(log.Has("$$@@4096$$@@CNvrSurveillPoint::Login ok"),
          "\"CNvrSurveillPoint::Login ok\" at 4096");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 7) {
        std::fprintf(stderr, "usage: host CAMERA USER PASSWORD RECORDER USER PASSWORD\n");
        return 2;
    }
    // mkdtemp writes the final name over the X characters in place, so this has to be a writable
    // array.
    char work[] = "/tmp/sembrix-host.XXXXXX";
    if (::mkdtemp(work) == nullptr) return 1;
    const std::string root = std::string(work) + "/media";
    {
        // The viewer lives in a block of its own so that its thread has ended and its socket is
        // closed before the folder is removed.
        LogViewer log(work);
        CameraPoint(argv[1], argv[2], argv[3], root + "/camera", log);
        RecorderPoints(argv[4], argv[5], argv[6], root + "/recorder", log);
    }
    std::system(("rm -rf '" + std::string(work) + "'").c_str());
    if (g_failures == 0) std::puts("host: ok");
    return g_failures == 0 ? 0 : 1;
}
