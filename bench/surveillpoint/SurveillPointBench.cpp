// Surveillance points against camsim's cameras across the test LAN (bench/surveillpoint/
// run.sh starts it; CAMSIM_CONTROL names camsim's control channel):
//
//   --what cuts       one point, N faults in turn: a stall (the camera goes silent, its
//                     connection stays) and a drop (its stream connections are cut). Per fault
//                     the time until the point notices (its net-status callback) and the time
//                     from the camera's return to the next picture shown.
//   --what prerecord  a point with a 5 s pre-record: an alarm record before a reconnection
//                     and one 3 s after it; the pre-roll each file holds, read back with
//                     ffprobe's frame timestamps.
//   --what fleet      16 points showing sub-streams and 4 recording main streams for S
//                     seconds; then the same 20 streams on bare players (the floor: no point,
//                     no play thread). Pictures shown and frames recorded per stream against
//                     what the cameras sent in that time (25 a second), CPU and peak memory.

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "common/platform/LocalSocket.h"
#include "common/platform/PostTarget.h"
#include "sembrix/SurveillPoint.h"

namespace {

using json = nlohmann::json;
using Steady = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Turns a stream's elapsed time into the frames its camera sent, so 30 s make 750, and gives the
// last frame of a record file its own length of 0.04 s.
constexpr double kFramesPerSecond = 25.0;  // camsim's clip

// The default `end` is evaluated at each call, so with one argument this gives the age of `start`
// at the moment of the call.
double SecondsSince(Steady::time_point start, Steady::time_point end = Steady::now()) {
    return std::chrono::duration<double>(end - start).count();
}

// Opens a connection for each command, sends one line of JSON and reads one line back, with up to
// 5 s for each step. A missing variable, a failed connection or a timeout gives a null value, and
// an answer that is not JSON gives a discarded one instead of an exception. Ok() turns down both.
json Control(const json& command) {
    const char* path = std::getenv("CAMSIM_CONTROL");
    if (path == nullptr) return {};
    auto socket = platform::LocalStreamSocket::Connect(path);
    if (!socket.Valid() || !socket.SendAll(command.dump() + "\n", 5000)) return {};
    const auto line = socket.ReadLine(5000);
    return line ? json::parse(*line, nullptr, false) : json();
}

// The object test has to come first, because value() throws on a null or discarded answer, which
// is what Control() returns on failure.
bool Ok(const json& answer) {
    return answer.is_object() && answer.value("ok", false);
}

// A video window: counts the pictures shown and remembers when the last came; keeps the
// point's net-status reports with their times.
class Window : public platform::PostTarget {
public:
    bool Post(platform::WindowMessage message) override {
        if (message.message == WM_SEMBRIX_POINT_STATUS) ++m_posts;
        return true;
    }
    // A null picture or one of zero width is refused and leaves the count and the time alone, so
    // it cannot pass for a sign that the stream is back. Count and time change under one lock.
    bool Present(std::shared_ptr<const platform::VideoPicture> picture) override {
        if (!picture || picture->width == 0) return false;
        std::lock_guard lock(m_mutex);
        ++m_pictures;
        m_lastPicture = Steady::now();
        return true;
    }
    // `user` is the Window that Start() registers together with this function. The time is taken
    // here, under the lock, so the reports are stored in time order.
    static int OnNetstat(QX_HANDLE, tagLIVE_NET_STAT status, void* user) {
        auto* self = static_cast<Window*>(user);
        std::lock_guard lock(self->m_mutex);
        self->m_reports.push_back({Steady::now(), static_cast<int>(status)});
        return 0;
    }

    long Pictures() {
        std::lock_guard lock(m_mutex);
        return m_pictures;
    }
    Steady::time_point LastPicture() {
        std::lock_guard lock(m_mutex);
        return m_lastPicture;
    }
    // The first report of status 2 or 4 after `since`.
    bool LostReportAfter(Steady::time_point since, Steady::time_point& when) {
        // Reports are stored in time order, so the first match is the earliest notice after the
        // fault. Without a match `when` stays as the caller set it.
        std::lock_guard lock(m_mutex);
        for (const auto& report : m_reports) {
            if (report.when >= since && (report.status == 2 || report.status == 4)) {
                when = report.when;
                return true;
            }
        }
        return false;
    }
    long Posts() const { return m_posts; }
    // "status@seconds" of the reports after `since`.
    std::string ReportsAfter(Steady::time_point since) {
        std::lock_guard lock(m_mutex);
        std::string out;
        char text[32];
        for (const auto& report : m_reports) {
            if (report.when < since) continue;
            std::snprintf(text, sizeof(text), " %d@%.2f", report.status,
                          SecondsSince(since, report.when));
            out += text;
        }
        return out;
    }

private:
    struct Report {
        Steady::time_point when;
        int status;
    };
    // Guards the picture count, the time of the last picture and the reports, which the point's
    // callbacks write while the bench thread polls them. m_posts is atomic and stays outside it.
    std::mutex m_mutex;
    long m_pictures = 0;
    // Until the first picture this is the clock's epoch, which lies far enough back for Flowing()
    // to be false.
    Steady::time_point m_lastPicture{};
    std::vector<Report> m_reports;
    std::atomic<long> m_posts{0};
};

// The structure starts zeroed, so the fields not set here stay 0. The last part of the address is
// 129 plus the number: camera 1 ends in 130 and camera 16 in 145.
surveillpoint_info_t Camera(int number) {
    surveillpoint_info_t info{};
    std::snprintf(info.szDeviceName, sizeof(info.szDeviceName), "Cam%02d", number);
    std::snprintf(info.szAddress, sizeof(info.szAddress), "192.168.77.%d", 129 + number);
    std::strcpy(info.szUserName, "admin");
    std::strcpy(info.szPassword, "admin");
    info.nPort = 554;
    info.nKeepChannelName = 1;
    return info;
}

// The name camsim's control channel takes, with two digits: camera 1 is CAM01. It differs in case
// from the device name that Camera() sets.
std::string CameraId(int number) {
    char id[16];
    std::snprintf(id, sizeof(id), "CAM%02d", number);
    return id;
}

// Polls every 5 ms on the calling thread. The condition is tested before the clock, so one that
// already holds returns at once, and it is tested at least once whatever the timeout. Conditions
// may store results through their captures, as the wait for a lost report does with its time.
bool WaitUntil(const std::function<bool()>& condition, milliseconds timeout) {
    const auto end = Steady::now() + timeout;
    while (!condition()) {
        if (Steady::now() > end) return false;
        std::this_thread::sleep_for(milliseconds(5));
    }
    return true;
}

// Pictures keep coming: the last one is recent.
bool Flowing(Window& window) {
    // At 25 frames a second pictures come 0.04 s apart, so 0.1 s tolerates one missing picture (a
    // gap of 0.08 s) but not two in a row (0.12 s).
    return SecondsSince(window.LastPicture()) < 0.1;
}

struct Stats {
    double median = 0;
    double low = 0;
    double high = 0;
};
// Takes a copy because it sorts. With an even count the median is the mean of the middle two: 1,
// 2, 3, 10 gives 2.5. An empty list gives zeros, so a printed 0.00 beside an empty list means that
// nothing was measured.
Stats Summary(std::vector<double> values) {
    if (values.empty()) return {};
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    const double median = n % 2 != 0 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
    return {median, values.front(), values.back()};
}

std::string PrintList(const std::vector<double>& values) {
    std::string out;
    char text[32];
    for (double v : values) {
        std::snprintf(text, sizeof(text), "%s%.2f", out.empty() ? "" : " ", v);
        out += text;
    }
    return out;
}

// Plays `channel` of a camera into `window`; false when no picture came.
bool Start(CSurveillPoint& point, Window& window, int camera, const char* channel) {
    // The window, the callback and the channel are set before StartPreview(), so that the first
    // reports and pictures already have somewhere to go. Success means pictures arriving now,
    // within 15 s.
    const surveillpoint_info_t info = Camera(camera);
    point.SetDeviceInfo(&info);
    point.SetVideoWndHandle(&window);
    point.SetNetstatCallback(&Window::OnNetstat, &window);
    point.SetChannel(channel);
    point.StartPreview();
    return WaitUntil([&] { return Flowing(window); }, milliseconds(15000));
}

int RunCuts(int cuts) {
    // Declared before the point so that it is destroyed after it: the point is given its address
    // both as the video window and as the callback's user pointer.
    Window window;
    CSurveillPoint point;
    const surveillpoint_info_t info = Camera(1);
    if (!Start(point, window, 1, "sub")) {
        std::fprintf(stderr, "no picture from %s\n", info.szAddress);
        return 1;
    }
    const json device = {{"device", CameraId(1)}};
    // Seconds per fault, indexed by kind. A fault that was not noticed, or not recovered from,
    // adds no value to the list concerned and is counted in `failures` instead.
    std::vector<double> detect[2];
    std::vector<double> recover[2];
    int failures = 0;
    for (int i = 0; i < cuts; ++i) {
        const int kind = i % 2;  // 0 stall, 1 drop
        const char* name = kind == 0 ? "stall" : "drop";
        // Each fault needs a running picture to start from. If the previous one has not healed
        // within 20 s, this one is counted as failed without being caused.
        if (!WaitUntil([&] { return Flowing(window); }, milliseconds(20000))) {
            std::printf("cut %2d %-5s: the picture never came back\n", i + 1, name);
            ++failures;
            continue;
        }
        std::this_thread::sleep_for(milliseconds(2000));  // steady again
        // The handle of the stream about to be hit. A different handle later on is how a
        // reconnection is recognised.
        const QX_HANDLE stream = point.GetStreamHandle();
        std::atomic<bool> watching{true};
        // Holds clock ticks, as a time point's count. It starts at the largest time, and no
        // picture can be later than that, so the recovery wait below cannot succeed before the
        // watcher has seen the handle change.
        std::atomic<Steady::rep> renewed{Steady::time_point::max().time_since_epoch().count()};
        // Runs beside the waits below, so the change is timed to about 1 ms even while this thread
        // waits for the notice or sleeps through a stall. A change to QX_INVALID_HANDLE ends the
        // watch as well, which is why the recovery wait checks for a valid handle itself.
        std::thread watch([&] {
            // Pictures before the stream handle changes are the old stream's.
            while (watching && point.GetStreamHandle() == stream)
                std::this_thread::sleep_for(milliseconds(1));
            renewed = Steady::now().time_since_epoch().count();
        });
        // Taken before the command goes out, so the time to notice includes the exchange with
        // camsim.
        const auto fault = Steady::now();
        json command = device;
        command["cmd"] = kind == 0 ? "silence" : "cut";
        if (!Ok(Control(command))) {
            std::fprintf(stderr, "camsim refused %s\n", command.dump().c_str());
            return 1;
        }
        Steady::time_point noticed{};
        const bool seen =
            WaitUntil([&] { return window.LostReportAfter(fault, noticed); }, milliseconds(15000));
        Steady::time_point restored = fault;  // a cut camera takes the next connection at once
        // The pause grows by 0.5 s with each stall and starts over after ten: cut 1 waits 1.0 s,
        // cut 3 waits 1.5 s, cut 19 waits 5.5 s and cut 21 waits 1.0 s again. It starts once the
        // wait for the notice is over, so the camera is silent for that time as well.
        if (kind == 0) {
            // Away 1 to 5.5 s: the camera comes back at every phase of a reconnect attempt.
            std::this_thread::sleep_for(milliseconds(1000 + 500 * ((i / 2) % 10)));
            // Read before the camera is told to answer, so a picture that arrives while the
            // command is still under way already counts as later than the return.
            restored = Steady::now();
            command["cmd"] = "answer";
            Control(command);
        }
        const auto new_stream = [&] {
            return Steady::time_point(Steady::duration(renewed.load()));
        };
        const bool back = WaitUntil(
            [&] {
                // Three things must hold: the handle has changed, it is valid, and a picture came
                // after both the camera's return and the handle change. Without the last test a
                // late picture from the old stream would pass for a recovery.
                const QX_HANDLE now = point.GetStreamHandle();
                return now != stream && now != QX_INVALID_HANDLE &&
                       window.LastPicture() > std::max(restored, new_stream());
            },
            milliseconds(20000));
        // Must be cleared before the join: if the handle did not change, the watcher would
        // otherwise loop on and the join would not return.
        watching = false;
        watch.join();
        // A time of -1 marks a fault that was not noticed or not recovered from. It shows up in
        // the line for this cut but is kept out of the lists behind the medians.
        const double detect_s = seen ? SecondsSince(fault, noticed) : -1;
        const double recover_s = back ? SecondsSince(restored, window.LastPicture()) : -1;
        std::printf(
            "cut %2d %-5s: noticed after %6.2f s, picture back %6.2f s after the camera "
            "(reports:%s; stream %u -> %u at %.2f s)\n",
            i + 1, name, detect_s, recover_s, window.ReportsAfter(fault).c_str(), stream,
            point.GetStreamHandle(), SecondsSince(fault, new_stream()));
        // The wait for the notice lasts 15 s although the limit is 5 s, so a late notice is still
        // measured: one after 6.2 s enters the median and also counts as a failure.
        if (!seen || !back || detect_s > 5.0) ++failures;
        if (seen) detect[kind].push_back(detect_s);
        if (back) recover[kind].push_back(recover_s);
    }
    for (int kind = 0; kind < 2; ++kind) {
        const char* name = kind == 0 ? "stall" : "drop";
        const Stats d = Summary(detect[kind]);
        const Stats r = Summary(recover[kind]);
        std::printf("%s: noticed median %.2f s (%.2f .. %.2f) [%s]\n", name, d.median, d.low,
                    d.high, PrintList(detect[kind]).c_str());
        std::printf("%s: picture back median %.2f s (%.2f .. %.2f) [%s]\n", name, r.median, r.low,
                    r.high, PrintList(recover[kind]).c_str());
    }
    point.Clear();
    std::printf("faults not noticed within 5 s or not recovered: %d of %d\n", failures, cuts);
    return failures == 0 ? 0 : 1;
}

// Frame times of a record file, in seconds, read back with ffprobe.
std::vector<double> FrameTimes(const std::string& path) {
    // Reads packet timestamps of the first video stream, which needs no decoding. The output has
    // one bare number per line for fscanf below. If ffprobe cannot run or the file is unreadable
    // the list comes back empty, which Alarm() reports as no file and the fleet run as no frames.
    const std::string command =
        "ffprobe -v error -select_streams v:0 -show_entries packet=pts_time "
        "-of csv=p=0 '" +
        path + "'";
    std::vector<double> times;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return times;
    double t = 0;
    while (std::fscanf(pipe, "%lf", &t) == 1) times.push_back(t);
    ::pclose(pipe);
    // Packets are stored in decoding order, which can differ from display order. The span and the
    // gaps computed from these times need them ascending.
    std::sort(times.begin(), times.end());
    return times;
}

// Alarm() passes a folder and not a file name, so the record is found by difference: each file
// missing from `seen` is returned and added to it, and the next call returns just what has
// appeared since. Subfolders are searched too, and a missing root gives an empty list.
std::vector<std::filesystem::path> NewFiles(const std::filesystem::path& root,
                                            std::vector<std::filesystem::path>& seen) {
    std::vector<std::filesystem::path> fresh;
    if (!std::filesystem::exists(root)) return fresh;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        if (std::find(seen.begin(), seen.end(), entry.path()) == seen.end()) {
            seen.push_back(entry.path());
            fresh.push_back(entry.path());
        }
    }
    return fresh;
}

// `ok` stays false, with the numbers at zero, when the record did not start, when it did not leave
// exactly one new file, or when that file holds fewer than two frames.
struct AlarmFile {
    bool ok = false;
    double preroll_s = 0;  // frame time span before the alarm
    double span_s = 0;
    double largest_gap_s = 0;
    size_t frames = 0;
};

// An alarm record of `after` seconds; its pre-roll is the file's span less the time recorded.
AlarmFile Alarm(CSurveillPoint& point, const std::filesystem::path& root,
                std::vector<std::filesystem::path>& seen, double after) {
    AlarmFile result;
    const auto start = Steady::now();
    if (point.StartManualRecord(root.string(), RECORD_ALARM) != 1) return result;
    std::this_thread::sleep_for(std::chrono::duration<double>(after));
    // Read before StopRecord(), so the time spent closing the file is not taken for recorded time,
    // which would shorten the computed pre-roll.
    const double recorded = SecondsSince(start);
    point.StopRecord();
    const auto files = NewFiles(root, seen);
    // With no new file there is nothing to measure, and with several the span could not be tied to
    // one record.
    if (files.size() != 1) return result;
    const auto times = FrameTimes(files[0].string());
    if (times.size() < 2) return result;
    result.ok = true;
    result.frames = times.size();
    // Last minus first timestamp leaves out the last frame's own 0.04 s. Frames from 0 to 6.96 s
    // span 7.0 s, and with 2.0 s recorded the pre-roll is 5.0 s.
    result.span_s = times.back() - times.front() + 1.0 / kFramesPerSecond;
    result.preroll_s = result.span_s - recorded;
    // Frames normally lie 0.04 s apart. A larger gap shows a hole in the file, for instance where
    // the pre-roll reaches back across a reconnection.
    for (size_t i = 1; i < times.size(); ++i)
        result.largest_gap_s = std::max(result.largest_gap_s, times[i] - times[i - 1]);
    return result;
}

int RunPreRecord(int runs, const std::filesystem::path& root) {
    Window window;
    CSurveillPoint point;
    if (!Start(point, window, 2, "main")) return 1;
    point.SetPreRecord(1, 5);
    std::vector<std::filesystem::path> seen;
    std::vector<double> before;
    std::vector<double> after;
    int failures = 0;
    for (int run = 0; run < runs; ++run) {
        // One second longer than the 5 s pre-record set above, and repeated in each run because
        // the previous run's cut disturbed the stream.
        std::this_thread::sleep_for(milliseconds(6000));  // the buffer fills
        const AlarmFile first = Alarm(point, root, seen, 2.0);
        const QX_HANDLE stream = point.GetStreamHandle();
        Control({{"cmd", "cut"}, {"device", CameraId(2)}});
        if (!WaitUntil(
                [&] {
                    return point.GetStreamHandle() != stream &&
                           point.GetStreamHandle() != QX_INVALID_HANDLE && Flowing(window);
                },
                milliseconds(20000))) {
            std::printf("run %d: no reconnect\n", run + 1);
            ++failures;
            continue;
        }
        const auto reconnected = Steady::now();
        // Shorter than the 5 s pre-record on purpose: the new stream can have supplied about 3 s
        // by now, so a longer pre-roll must contain pictures from before the cut.
        std::this_thread::sleep_for(milliseconds(3000));
        const double since = SecondsSince(reconnected);
        const AlarmFile second = Alarm(point, root, seen, 2.0);
        std::printf(
            "run %d: before the reconnect %s pre-roll %.2f s (%zu frames, largest gap %.2f s); "
            "%.2f s after it %s pre-roll %.2f s (%zu frames, largest gap %.2f s)\n",
            run + 1, first.ok ? "" : "NO FILE", first.preroll_s, first.frames, first.largest_gap_s,
            since, second.ok ? "" : "NO FILE", second.preroll_s, second.frames,
            second.largest_gap_s);
        // Both files must exist, but limits apply just to the one after the reconnection: at least
        // 1.5 s of pre-roll and no gap over 0.5 s. The first file's pre-roll is reported for
        // comparison.
        if (!first.ok || !second.ok || second.preroll_s < 1.5 || second.largest_gap_s > 0.5)
            ++failures;
        if (first.ok) before.push_back(first.preroll_s);
        if (second.ok) after.push_back(second.preroll_s);
    }
    const Stats b = Summary(before);
    const Stats a = Summary(after);
    std::printf("pre-roll before a reconnect: median %.2f s (%.2f .. %.2f) [%s]\n", b.median, b.low,
                b.high, PrintList(before).c_str());
    std::printf("pre-roll 3 s after a reconnect: median %.2f s (%.2f .. %.2f) [%s]\n", a.median,
                a.low, a.high, PrintList(after).c_str());
    point.Clear();
    return failures == 0 ? 0 : 1;
}

// CPU time and clock time read together, so that two readings give the load between them.
struct Usage {
    double cpu_s;
    Steady::time_point when;
};
// User plus system time of the whole process with its threads. The ffprobe children are not
// included.
Usage Now() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return {seconds(usage.ru_utime) + seconds(usage.ru_stime), Steady::now()};
}
// On Linux this is in KiB and is the highest value since the process started; it does not fall
// when streams are closed. A second variant in the same process therefore starts from the first
// one's peak.
long PeakRssKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// One stream of the fleet: a point (or a bare player for the floor), its window, a record.
struct Stream {
    int camera = 0;
    bool record = false;
    // Placed before the point and the player, because members are destroyed in reverse order and
    // both are given this window's address.
    Window window;
    // One of these two is set, depending on the variant; the other stays null.
    std::unique_ptr<CSurveillPoint> point;
    std::unique_ptr<CRealPlayer> player;
    std::string path;
    Steady::time_point started{};
    long picturesAtStart = 0;
};

struct FleetResult {
    double cpu_percent = 0;
    long peak_rss_kb = 0;
    // Both shares start far above any real one, so the first stream's value replaces them and the
    // smallest remains.
    double worst_display = 1e9;  // shown / sent
    double worst_record = 1e9;   // recorded / sent
    bool ok = true;
};

FleetResult RunFleetOnce(bool points, int displays, int records, int seconds,
                         const std::filesystem::path& root) {
    // Held by pointer because a Window contains a mutex and cannot be moved, and because its
    // address must stay valid while the vector grows.
    std::vector<std::unique_ptr<Stream>> streams;
    for (int i = 0; i < displays + records; ++i) {
        auto s = std::make_unique<Stream>();
        // Displays come first, then records, and both number their cameras from 1. With 16 and 4,
        // entries 0 to 15 show cameras 1 to 16 and entries 16 to 19 record cameras 1 to 4, which
        // thus serve two streams each.
        s->record = i >= displays;
        s->camera = s->record ? i - displays + 1 : i + 1;
        streams.push_back(std::move(s));
    }
    const auto before = Now();
    for (auto& s : streams) {
        const surveillpoint_info_t info = Camera(s->camera);
        const char* channel = s->record ? "main" : "sub";
        if (points) {
            s->point = std::make_unique<CSurveillPoint>();
            s->point->SetDeviceInfo(&info);
            s->point->SetVideoWndHandle(&s->window);
            s->point->SetChannel(channel);
            s->point->StartPreview();
        } else {
            s->player = std::make_unique<CRealPlayer>();
            s->player->StartPlay(0, info.szUserName, info.szPassword, info.szAddress, info.nPort, 0,
                                 &s->window, channel);
        }
    }
    // Each stream counts from its first picture on.
    for (auto& s : streams) {
        // A stream without a picture does not stop the run. If it stays dark, its share is 0 and
        // pulls the worst value down with it.
        if (!WaitUntil([&] { return s->window.Pictures() > 0; }, milliseconds(20000))) {
            std::printf("  camera %d %s: no picture\n", s->camera, s->record ? "main" : "sub");
        }
    }
    // Read once the streams are up, so connecting does not count towards the CPU load.
    const auto start = Now();
    for (auto& s : streams) {
        // Each stream keeps its own start time, because the StartRecord() calls of the streams
        // before it take time too.
        s->started = Steady::now();
        s->picturesAtStart = s->window.Pictures();
        if (s->record) {
            // The prefix keeps the two variants' files apart when both run in one process.
            s->path = (root / (std::string(points ? "point-" : "bare-") +
                               std::to_string(s->camera) + ".mp4"))
                          .string();
            if (points)
                s->point->StartRecord(s->path);
            else
                s->player->StartRecord(s->path);
        }
    }
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    // Read before the records are stopped and ffprobe runs, so neither adds to the load or to the
    // elapsed time.
    const auto end = Now();
    FleetResult result;
    // Percent of one core: 45 s of CPU time in 30 s gives 150, so several busy threads can exceed
    // 100.
    result.cpu_percent = 100.0 * (end.cpu_s - start.cpu_s) / SecondsSince(start.when, end.when);
    for (auto& s : streams) {
        const double elapsed = SecondsSince(s->started, end.when);
        const double sent = elapsed * kFramesPerSecond;
        const double shown = static_cast<double>(s->window.Pictures() - s->picturesAtStart);
        if (s->record) {
            if (points)
                s->point->StopRecord();
            else
                s->player->StopRecord();
            // One second of frames is taken off what was sent, for the wait for a key frame. In 30
            // s, 750 frames are sent and 725 in the file count as 1.0; a record that starts sooner
            // can come out slightly above 1. The run must last longer than a second for the
            // divisor to stay positive.
            const auto frames = static_cast<double>(FrameTimes(s->path).size());
            // The record starts at the next key frame (at most 1 s in).
            result.worst_record = std::min(result.worst_record, frames / (sent - kFramesPerSecond));
        } else {
            result.worst_display = std::min(result.worst_display, shown / sent);
        }
    }
    result.peak_rss_kb = PeakRssKb();
    for (auto& s : streams) {
        if (s->point) s->point->Clear();
        if (s->player) s->player->Clear();
    }
    (void)before;
    // The worst stream decides, not the average. Over 30 s a display must show at least 713 of 750
    // frames, and a record must hold at least 689 of the 725 expected.
    result.ok = result.worst_display >= 0.95 && result.worst_record >= 0.95;
    return result;
}

// `variant`: "points", "bare" or both in turn; run.sh runs each in a process of its own, so
// that the peak memory is the variant's.
int RunFleet(int runs, int seconds, const std::string& variant, const std::filesystem::path& root) {
    // Indexed by `points`: 1 for points, 0 for bare players.
    std::vector<double> cpu[2], display[2], record[2], rss[2];
    int failures = 0;
    for (int run = 0; run < runs; ++run) {
        for (int points = 1; points >= 0; --points) {
            // Any other value of `variant` runs both, points first.
            if ((variant == "points" && points == 0) || (variant == "bare" && points != 0))
                continue;
            const FleetResult r = RunFleetOnce(points != 0, 16, 4, seconds, root);
            const char* name = points != 0 ? "points" : "bare players";
            std::printf(
                "run %d %-12s: CPU %.1f %% of a core, peak RSS %ld KiB, worst stream "
                "shown %.3f and recorded %.3f of the frames sent\n",
                run + 1, name, r.cpu_percent, r.peak_rss_kb, r.worst_display, r.worst_record);
            // Bare players are the yardstick, so their shortfall is printed but does not fail the
            // bench.
            if (points != 0 && !r.ok) ++failures;
            cpu[points].push_back(r.cpu_percent);
            display[points].push_back(r.worst_display);
            record[points].push_back(r.worst_record);
            rss[points].push_back(static_cast<double>(r.peak_rss_kb) / 1024.0);
        }
    }
    for (int points = 1; points >= 0; --points) {
        if (cpu[points].empty()) continue;
        const char* name = points != 0 ? "points" : "bare players";
        const Stats c = Summary(cpu[points]);
        std::printf(
            "%s: CPU median %.1f %% (%.1f .. %.1f) [%s]; peak RSS (MiB, grows over the "
            "process) [%s]; worst shown [%s]; worst recorded [%s]\n",
            name, c.median, c.low, c.high, PrintList(cpu[points]).c_str(),
            PrintList(rss[points]).c_str(), PrintList(display[points]).c_str(),
            PrintList(record[points]).c_str());
    }
    return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::string what;
    int count = 0;
    int seconds = 30;
    std::string variant = "both";
    // Options come in pairs. An unknown name is skipped together with its value, and a last option
    // without a value is ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--what") what = argv[i + 1];
        if (option == "--count") count = std::atoi(argv[i + 1]);
        if (option == "--seconds") seconds = std::atoi(argv[i + 1]);
        if (option == "--variant") variant = argv[i + 1];
    }
    // The process number keeps runs apart, as each variant may have a process of its own.
    const std::filesystem::path root = std::filesystem::temp_directory_path() /
                                       ("surveillpoint-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(root);
    // The modes return 0 or 1, so a 2 left at the end means that no mode matched, and the usage
    // text is printed.
    int status = 2;
    // A count of 0 stands for the mode's default of 20 faults, 5 runs or 3 runs. Text that is not
    // a number ends up there too, because atoi gives 0 for it.
    if (what == "cuts") status = RunCuts(count > 0 ? count : 20);
    if (what == "prerecord") status = RunPreRecord(count > 0 ? count : 5, root);
    if (what == "fleet") status = RunFleet(count > 0 ? count : 3, seconds, variant, root);
    if (status == 2)
        std::fprintf(stderr,
                     "usage: surveillpoint_bench --what cuts|prerecord|fleet [--count N] "
                     "[--seconds S] [--variant points|bare|both]\n");
    std::filesystem::remove_all(root);
    return status;
}
