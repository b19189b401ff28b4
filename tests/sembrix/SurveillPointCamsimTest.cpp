// The surveillance point's play thread against camsim's cameras in this process, on
// loopback (run under scripts/netns): starting and stopping, channel switches, record
// segments, the status messages through refused logins and cut streams, Clear during a
// login that hangs, and copies.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "common/platform/Clock.h"
#include "sembrix/SurveillPoint.h"
#include "tests/support/CamsimHost.h"
#include "tests/support/LogCapture.h"
#include "tests/support/Sandbox.h"
#include "tests/support/VideoFixture.h"

namespace {

using json = nlohmann::json;
using std::chrono::milliseconds;
using Steady = std::chrono::steady_clock;

constexpr auto kWait = milliseconds(10000);

// The video window: records the point status messages in order, and the host's net-status
// callbacks ("n1" ...) in the same list, so their order shows.
class Window : public platform::PostTarget {
public:
    bool Post(platform::WindowMessage message) override {
        if (message.message != WM_SEMBRIX_POINT_STATUS) return true;
        Add("p" + std::to_string(message.wParam));
        return true;
    }
    void Add(const std::string& event) {
        {
            std::lock_guard lock(m_mutex);
            m_events.push_back(event);
        }
        m_cv.notify_all();
    }
    std::vector<std::string> Events() {
        std::lock_guard lock(m_mutex);
        return m_events;
    }
    // The events with repeated "p3" (one per pass of the loop) made one.
    std::vector<std::string> Collapsed() {
        std::vector<std::string> out;
        for (const std::string& e : Events()) {
            if (e != "p3" || out.empty() || out.back() != "p3") out.push_back(e);
        }
        return out;
    }
    int Count(const std::string& event) {
        const auto events = Events();
        return static_cast<int>(std::count(events.begin(), events.end(), event));
    }
    // Waits until `event` has been seen `times` times in all.
    bool WaitFor(const std::string& event, int times = 1, milliseconds timeout = kWait) {
        std::unique_lock lock(m_mutex);
        return m_cv.wait_for(lock, timeout, [&] {
            return std::count(m_events.begin(), m_events.end(), event) >= times;
        });
    }
    void Reset() {
        std::lock_guard lock(m_mutex);
        m_events.clear();
    }

    static int OnNetstat(QX_HANDLE, tagLIVE_NET_STAT status, void* user) {
        static_cast<Window*>(user)->Add("n" + std::to_string(static_cast<int>(status)));
        return 0;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<std::string> m_events;
};

bool Ok(const json& answer) {
    return answer.is_object() && answer.value("ok", false);
}

bool WaitUntil(const std::function<bool()>& condition, milliseconds timeout = kWait) {
    const auto end = Steady::now() + timeout;
    while (!condition()) {
        if (Steady::now() > end) return false;
        std::this_thread::sleep_for(milliseconds(10));
    }
    return true;
}

json Camera(uint16_t port, const char* mode = "main:2,sub:1") {
    return {{"id", "CAM1"},
            {"ip", "192.168.77.10"},
            {"rtsp_port", port},
            {"mode", mode},
            {"rtsp", {{"user", "admin"}, {"password", "pw"}}}};
}

surveillpoint_info_t Info(uint16_t port, int keep_channel_name = 1) {
    surveillpoint_info_t info{};
    std::strcpy(info.szDeviceName, "Gate");
    std::strcpy(info.szAddress, "127.0.0.1");
    std::strcpy(info.szUserName, "admin");
    std::strcpy(info.szPassword, "pw");
    info.nPort = port;
    info.nKeepChannelName = keep_channel_name;
    return info;
}

class TestPoint : public CSurveillPoint {
public:
    TestPoint() = default;
    explicit TestPoint(platform::Clock& clock) : CSurveillPoint(clock) {}
    using CSurveillPoint::GetChannelName;
};

void Configure(CSurveillPoint& point, Window& window, const surveillpoint_info_t& info) {
    point.SetDeviceInfo(&info);
    point.SetVideoWndHandle(&window);
    point.SetNetstatCallback(&Window::OnNetstat, &window);
}

std::vector<std::filesystem::path> FilesUnder(const std::filesystem::path& root) {
    std::vector<std::filesystem::path> files;
    if (!std::filesystem::exists(root)) return files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (entry.is_regular_file()) files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// One camera of camsim's, a window and the log, for the tests that need nothing else.
class OneCamera : public ::testing::Test {
protected:
    const uint16_t port = testsupport::FreeTcpPort();
    testsupport::CamsimHost camsim{json{{"devices", json::array({Camera(port)})}}};
    testsupport::LogCapture log;
    Window window;

    void Start(CSurveillPoint& target) {
        Configure(target, window, Info(port));
        target.StartPreview();
    }
};

TEST_F(OneCamera, StartPreviewTwiceRunsOneThreadAndStopPreviewStopsTheStreamInAPass) {
    {
        CSurveillPoint point;
        Configure(point, window, Info(port));
        EXPECT_EQ(point.StartPreview(), 1);
        EXPECT_EQ(point.StartPreview(), 1);
        ASSERT_TRUE(window.WaitFor("p3"));
        ASSERT_TRUE(WaitUntil([&] { return point.IsStreaming() != 0; }));
        EXPECT_EQ(point.GetCurChannel().Str(), "main");

        point.StopPreview();
        EXPECT_TRUE(WaitUntil([&] { return point.IsPlay() == 0; }, milliseconds(1000)));
        const int running = window.Count("p3");
        std::this_thread::sleep_for(milliseconds(200));
        EXPECT_EQ(window.Count("p3"), running);  // nothing runs while stopped

        EXPECT_EQ(point.StartPreview(), 1);
        EXPECT_TRUE(WaitUntil([&] { return point.IsPlay() != 0; }));
        EXPECT_TRUE(window.WaitFor("p3", running + 1));
        point.Clear();
        EXPECT_EQ(point.GetRealPlayer(), nullptr);
    }
    // One player made, one thread ended.
    EXPECT_EQ(window.Count("p4"), 1);
    EXPECT_EQ(log.Count("play thread exit"), 1);
    EXPECT_EQ(window.Events().front(), "p4");
}

TEST(SurveillPointCamsim, SwitchChannelChangesTheStreamOnlyToAnotherChannelInRange) {
    struct Case {
        const char* mode;
        unsigned index;
        const char* channel;  // playing afterwards
        bool restarted;
    };
    for (const Case c :
         {Case{"main:2,sub:1", 1, "sub", true}, Case{"main:2,sub:1", 2, "main", false},
          Case{"main:2,sub:1", 0, "main", false}, Case{"main:2", 1, "main", false}}) {
        const std::string name = std::string(c.mode) + " -> " + std::to_string(c.index);
        const uint16_t port = testsupport::FreeTcpPort();
        testsupport::CamsimHost camsim(json{{"devices", json::array({Camera(port, c.mode)})}});
        Window window;
        CSurveillPoint point;
        Configure(point, window, Info(port));
        point.StartPreview();
        ASSERT_TRUE(window.WaitFor("p3")) << name;
        const QX_HANDLE stream = point.GetStreamHandle();
        point.SwitchChannel(c.index);
        if (c.restarted) {
            EXPECT_TRUE(WaitUntil([&] {
                return point.GetCurChannel().Str() == c.channel &&
                       point.GetStreamHandle() != stream &&
                       point.GetStreamHandle() != QX_INVALID_HANDLE;
            })) << name;
            EXPECT_EQ(point.GetCurChannelIndex(), static_cast<int>(c.index)) << name;
        } else {
            std::this_thread::sleep_for(milliseconds(300));
            EXPECT_EQ(point.GetStreamHandle(), stream) << name;
            EXPECT_EQ(point.GetCurChannel().Str(), c.channel) << name;
        }
        point.Clear();
    }
}

TEST(SurveillPointCamsim, MixedCaseChannelNameIsMatchedWhateverItsCaseKeptOrMadeAnIndex) {
    for (const int keep : {0, 1}) {
        const uint16_t port = testsupport::FreeTcpPort();
        testsupport::CamsimHost camsim(
            json{{"devices", json::array({Camera(port, "Main:2,Sub:1")})}});
        Window window;
        TestPoint point;
        Configure(point, window, Info(port, keep));
        point.SetChannel("SUB");
        EXPECT_EQ(point.GetChannelName().Str(), "sub");
        point.StartPreview();
        ASSERT_TRUE(window.WaitFor("p3")) << keep;
        EXPECT_EQ(point.GetCurChannel().Str(), "Sub") << keep;
        EXPECT_EQ(point.GetChannelIndex("sUb"), 1) << keep;
        // Dropped only when not kept; either way the stream runs on, not restarted.
        EXPECT_TRUE(WaitUntil([&] { return point.GetChannelName().IsEmpty() == (keep == 0); }))
            << keep;
        const QX_HANDLE stream = point.GetStreamHandle();
        std::this_thread::sleep_for(milliseconds(300));
        EXPECT_EQ(point.GetStreamHandle(), stream) << keep;
        EXPECT_EQ(point.GetCurChannelIndex(), 1) << keep;
        // A fresh login reopens the same channel, by the index or by the name.
        point.GetRealPlayer()->Clear();
        EXPECT_TRUE(WaitUntil([&] {
            return point.GetStreamHandle() != stream &&
                   point.GetStreamHandle() != QX_INVALID_HANDLE;
        })) << keep;
        EXPECT_EQ(point.GetCurChannel().Str(), "Sub") << keep;
        point.Clear();
    }
}

TEST_F(OneCamera, CameraCommandsReachTheDeviceAndPicturesTheFolder) {
    testsupport::Sandbox sandbox;
    const auto rtsp = [&] {
        const json answer = camsim.Control({{"cmd", "get"}, {"device", "CAM1"}});
        return answer.value("devices", json::array()).at(0).at("rtsp");
    };
    CSurveillPoint point;
    Start(point);
    ASSERT_TRUE(WaitUntil([&] { return point.GetPlayerHandle() != QX_INVALID_HANDLE; }));

    EXPECT_EQ(point.DealPtz(static_cast<int>(CMD_PtzFirst) + 2, 7, 3), 0);
    EXPECT_EQ(point.CallPreset(12), 1);
    EXPECT_EQ(rtsp()["ptz"], json({{"action", 3}, {"value", 3}, {"speed", 7}, {"preset", 12}}));

    VIDEO_WND_REGION_T region{10, 20, 100, 50, 640, 480, 1};
    EXPECT_EQ(point._3DPositioning(region), 1);
    EXPECT_EQ(rtsp()["position3d"], json({{"mode", 1},
                                          {"window_width", 640},
                                          {"window_height", 480},
                                          {"x", 10},
                                          {"y", 20},
                                          {"width", 100},
                                          {"height", 50}}));
    VIDEO_WND_LBUTTON_DBL_CLK_POINT_T click{30, 40, 320, 240};
    EXPECT_EQ(point._3DPositioning(click), 1);
    EXPECT_EQ(rtsp()["position3d"], json({{"mode", 0},
                                          {"window_width", 320},
                                          {"window_height", 240},
                                          {"x", 30},
                                          {"y", 40},
                                          {"width", 0},
                                          {"height", 0}}));

    EXPECT_EQ(point.StartTalk(1), 1);
    EXPECT_EQ(point.IsTalk(), 1);
    EXPECT_EQ(rtsp()["talk_enable"], 1);
    EXPECT_EQ(point.StartTalk(0), 1);
    EXPECT_EQ(point.IsTalk(), 0);
    EXPECT_EQ(rtsp()["talk_enable"], 0);

    // A zoom while zoomed is refused; a zero window size ends it.
    VIDEO_WND_REGION_T zoom{0, 0, 160, 120, 640, 480, 0};
    EXPECT_EQ(point.AreaZoom(zoom), 1);
    EXPECT_EQ(point.GetRealPlayer()->IsZoomingRect(), 1);
    EXPECT_EQ(point.AreaZoom(zoom), 0);
    VIDEO_WND_REGION_T none{0, 0, 160, 120, 0, 0, 0};
    EXPECT_EQ(point.AreaZoom(none), 1);
    EXPECT_EQ(point.GetRealPlayer()->IsZoomingRect(), 0);

    EXPECT_EQ(point.SnapPicInPath((sandbox / "pics").string()), 1);
    EXPECT_TRUE(WaitUntil([&] {
        const auto files = FilesUnder(sandbox / "pics" / "snap");
        return files.size() == 1 && files[0].extension() == ".jpg" &&
               std::filesystem::file_size(files[0]) > 0;
    }));
    point.Clear();
}

// Records on a virtual clock: the host's periodic CheckRecord sees the time it is told.
class PointRecords : public OneCamera {
protected:
    void SetUp() override {
        Start(point);
        ASSERT_TRUE(window.WaitFor("p3"));
        ASSERT_TRUE(WaitUntil([&] { return point.IsStreaming() != 0; }));
    }
    void TearDown() override { point.Clear(); }

    // Until the running record holds more than `bytes` (real time).
    void RecordMoreThan(long bytes) {
        ASSERT_TRUE(WaitUntil([&] { return point.GetRecordFileSize() > bytes; }))
            << point.GetRecordFileSize();
    }
    // The files made so far, the open one too.
    std::vector<std::string> Names(const char* folder) {
        std::vector<std::string> names;
        for (const auto& file : FilesUnder(sandbox / "rec" / folder))
            names.push_back(file.filename().string());
        return names;
    }
    // Once closed, every segment is a whole record (short ones would have been deleted).
    void ExpectWholeFiles() {
        for (const auto& file : FilesUnder(sandbox / "rec"))
            EXPECT_GE(std::filesystem::file_size(file), 10240u) << file;
    }

    // The alarm record of `alarm_s` ends at that time and not a millisecond before.
    void ExpectAlarmEndsAfter(int alarm_s) {
        clock.Advance(static_cast<uint32_t>(alarm_s) * 1000 - 1);
        point.CheckRecord(1, alarm_s, kLarge);
        EXPECT_EQ(point.IsRecording(), 1);
        clock.Advance(1);
        point.CheckRecord(1, alarm_s, kLarge);
        EXPECT_EQ(point.IsRecording(), 0);
    }

    static constexpr int kLarge = 100'000'000;
    testsupport::Sandbox sandbox;
    const CString root = (sandbox / "rec").string();
    platform::VirtualClock clock;
    CSurveillPoint point{clock};
};

TEST_F(PointRecords, ManualRecordRollsOverWhenItsTimeHasPassedOrItsSizeExceedsTheLimit) {
    ASSERT_EQ(point.StartManualRecord(root, RECORD_MANUAL), 1);
    RecordMoreThan(12000);
    clock.Advance(59999);
    point.CheckRecord(60, 30, kLarge);
    EXPECT_EQ(Names("manual_record").size(), 1u);  // still the first segment
    clock.Advance(1);
    point.CheckRecord(60, 30, kLarge);
    EXPECT_EQ(point.IsRecording(), 1);
    EXPECT_EQ(Names("manual_record").size(), 2u);

    // By size: over 20000 bytes, long before its time.
    RecordMoreThan(20000);
    clock.Advance(1000);
    point.CheckRecord(60, 30, 20000);
    EXPECT_EQ(point.IsRecording(), 1);
    RecordMoreThan(12000);
    point.CheckRecord(60, 30, kLarge);  // neither limit reached
    EXPECT_EQ(point.StopRecord(), 1);
    ExpectWholeFiles();
    const auto names = Names("manual_record");
    ASSERT_EQ(names.size(), 3u);
    for (const auto& name : names) EXPECT_NE(name.find("-Manual.mp4"), std::string::npos) << name;
    // Wall time of the virtual clock: 60 s, then 1 s between the segments.
    EXPECT_LT(names[0], names[1]);
    EXPECT_LT(names[1], names[2]);
}

TEST_F(PointRecords, AlarmDuringAManualRecordEndsItAndRecordsAsType4UntilAlarmSeconds) {
    ASSERT_EQ(point.StartManualRecord(root, RECORD_MANUAL), 1);
    RecordMoreThan(12000);
    clock.Advance(1000);
    ASSERT_EQ(point.StartManualRecord(root, RECORD_ALARM), 1);
    auto names = Names("manual_record");
    ASSERT_EQ(names.size(), 2u);  // the manual file, closed, and the alarm's
    EXPECT_NE(names[0].find("-Manual.mp4"), std::string::npos);
    EXPECT_NE(names[1].find("-Alarm.mp4"), std::string::npos) << names[1];
    RecordMoreThan(12000);
    ExpectAlarmEndsAfter(5);
    // Still type 4: no manual segment follows.
    clock.Advance(5000);
    point.CheckRecord(1, 5, kLarge);
    EXPECT_EQ(point.IsRecording(), 0);
    EXPECT_EQ(Names("manual_record").size(), 2u);
    EXPECT_EQ(Names("sche_record").size(), 0u);
    ExpectWholeFiles();
}

TEST_F(PointRecords, AlarmRecordEndsAfterAlarmSecondsOrWhenTooBig) {
    ASSERT_EQ(point.StartManualRecord(root, RECORD_ALARM), 1);
    RecordMoreThan(12000);
    ExpectAlarmEndsAfter(5);

    clock.Advance(1000);
    ASSERT_EQ(point.StartManualRecord(root, RECORD_ALARM), 1);  // a plain alarm again
    RecordMoreThan(20000);
    point.CheckRecord(1, 5, 20000);
    EXPECT_EQ(point.IsRecording(), 0);
    point.CheckRecord(1, 5, 20000);  // type -1 now: nothing starts
    EXPECT_EQ(point.IsRecording(), 0);
    ExpectWholeFiles();
    const auto names = Names("sche_record");
    ASSERT_EQ(names.size(), 2u);
    for (const auto& name : names) EXPECT_NE(name.find("-Alarm.mp4"), std::string::npos) << name;
}

TEST_F(PointRecords, PreRecordIsSetUpAgainForTheStreamAfterAReconnect) {
    ASSERT_EQ(point.SetPreRecord(1, 3), 1);
    const QX_HANDLE stream = point.GetStreamHandle();
    point.GetRealPlayer()->Clear();  // the player's state dropped, as after lost data
    ASSERT_TRUE(WaitUntil([&] {
        return point.GetStreamHandle() != stream && point.GetStreamHandle() != QX_INVALID_HANDLE &&
               point.IsStreaming() != 0;
    }));
    std::this_thread::sleep_for(milliseconds(2500));
    ASSERT_EQ(point.StartManualRecord(root, RECORD_ALARM), 1);
    std::this_thread::sleep_for(milliseconds(1000));
    ASSERT_EQ(point.StopRecord(), 1);
    const auto files = FilesUnder(sandbox / "rec" / "sche_record");
    ASSERT_EQ(files.size(), 1u);
    // From a key frame 1.5 to 2.5 s before the alarm, and the second after it.
    const testsupport::FileReadout file = testsupport::ReadVideoFile(files[0].string());
    ASSERT_TRUE(file.opened);
    EXPECT_GE(file.duration_s, 2.2);
    EXPECT_GE(file.packets, 55);
}

TEST(SurveillPointCamsim, RefusedLoginsAreReportedOnceAndTheLimitResetsTheLoginAfterItsCount) {
    const uint16_t port = testsupport::FreeTcpPort();
    json camera = Camera(port);
    camera["rtsp"]["password"] = "other";
    testsupport::CamsimHost camsim(json{{"devices", json::array({camera})}});
    {
        // A high limit: the refusal is posted once however often it repeats.
        Window window;
        CSurveillPoint point;
        Configure(point, window, Info(port));
        point.SetMaxReconnect(100);
        point.StartPreview();
        ASSERT_TRUE(window.WaitFor("n1", 6));
        EXPECT_EQ(window.Count("p1"), 1);
        point.Clear();
    }
    Window window;
    CSurveillPoint point;
    Configure(point, window, Info(port));
    point.SetMaxReconnect(1);
    point.StartPreview();
    // The third failure in a row passes the limit of 1: the player starts over, p1 again.
    ASSERT_TRUE(window.WaitFor("p1", 3));
    const std::vector<std::string> expected = {"p4", "n1", "p1", "n1", "n1",
                                               "p1", "n1", "n1", "n1", "p1"};
    auto events = window.Events();
    ASSERT_GE(events.size(), expected.size());
    events.resize(expected.size());
    EXPECT_EQ(events, expected);

    // The right password: running, and the next refusal is reported afresh.
    EXPECT_TRUE(
        Ok(camsim.Control({{"cmd", "set"},
                           {"device", "CAM1"},
                           {"state", {{"rtsp", {{"user", "admin"}, {"password", "pw"}}}}}})));
    ASSERT_TRUE(window.WaitFor("p3"));
    window.Reset();
    point.GetRealPlayer()->Clear();
    EXPECT_TRUE(
        Ok(camsim.Control({{"cmd", "set"},
                           {"device", "CAM1"},
                           {"state", {{"rtsp", {{"user", "admin"}, {"password", "x"}}}}}})));
    ASSERT_TRUE(window.WaitFor("p1"));
    point.Clear();
}

TEST_F(OneCamera, ACutStreamIsReportedOnceAndReconnects) {
    CSurveillPoint point;
    Start(point);
    ASSERT_TRUE(window.WaitFor("p3"));
    ASSERT_TRUE(WaitUntil([&] { return point.IsStreaming() != 0; }));
    const QX_HANDLE stream = point.GetStreamHandle();
    window.Reset();
    const json cut = camsim.Control({{"cmd", "cut"}, {"device", "CAM1"}});
    ASSERT_TRUE(Ok(cut)) << cut.dump();
    EXPECT_EQ(cut.value("streams", 0), 1) << cut.dump();
    ASSERT_TRUE(window.WaitFor("p2"));
    EXPECT_TRUE(WaitUntil([&] {
        return point.GetStreamHandle() != stream && point.GetStreamHandle() != QX_INVALID_HANDLE &&
               point.IsStreaming() != 0;
    })) << testing::PrintToString(window.Collapsed());
    EXPECT_EQ(window.Count("p2"), 1);
    const auto events = window.Collapsed();
    const auto lost = std::find(events.begin(), events.end(), "p2");
    EXPECT_NE(std::find(lost, events.end(), "p3"), events.end()) << testing::PrintToString(events);
    point.Clear();
}

TEST_F(OneCamera, AReconnectToACameraThatSwallowsRequestsIsCutShortAndRetried) {
    CSurveillPoint point;
    Start(point);
    ASSERT_TRUE(WaitUntil([&] { return point.IsStreaming() != 0; }));
    const QX_HANDLE stream = point.GetStreamHandle();
    ASSERT_TRUE(Ok(camsim.Control({{"cmd", "silence"}, {"device", "CAM1"}, {"what", "all"}})));
    // The login made while the camera is silent gets no answer, ever: it is cut short.
    ASSERT_TRUE(WaitUntil([&] { return log.Count("reconnect attempt cut after 1500 ms") == 1; }));
    ASSERT_TRUE(Ok(camsim.Control({{"cmd", "answer"}, {"device", "CAM1"}})));
    EXPECT_TRUE(WaitUntil([&] {
        return point.GetStreamHandle() != stream && point.GetStreamHandle() != QX_INVALID_HANDLE &&
               point.IsStreaming() != 0;
    }));
    point.Clear();
}

TEST_F(OneCamera, ClearDuringALoginThatHangsReturnsPromptly) {
    ASSERT_TRUE(Ok(camsim.Control({{"cmd", "silence"}, {"device", "CAM1"}, {"what", "all"}})));
    CSurveillPoint point;
    Start(point);
    std::this_thread::sleep_for(milliseconds(300));
    EXPECT_EQ(point.IsPlay(), 0);
    const auto start = Steady::now();
    point.Clear();
    // Well before the SDK's 5 s time-out ends the login by itself.
    EXPECT_LT(Steady::now() - start, milliseconds(2000));
    EXPECT_EQ(log.Count("play thread exit"), 1);
    EXPECT_EQ(point.GetRealPlayer(), nullptr);
}

struct ClearOnPlayThread {
    CSurveillPoint* point = nullptr;
    static int OnNetstat(QX_HANDLE, tagLIVE_NET_STAT, void* user) {
        static_cast<ClearOnPlayThread*>(user)->point->Clear();
        return 0;
    }
};

TEST(SurveillPointCamsim, ClearOnThePlayThreadIsRefusedWithALogLine) {
    const uint16_t port = testsupport::FreeTcpPort();
    json camera = Camera(port);
    camera["rtsp"]["password"] = "other";
    testsupport::CamsimHost camsim(json{{"devices", json::array({camera})}});
    testsupport::LogCapture log;
    Window window;
    CSurveillPoint point;
    ClearOnPlayThread host{&point};
    Configure(point, window, Info(port));
    point.SetNetstatCallback(&ClearOnPlayThread::OnNetstat, &host);
    point.StartPreview();
    EXPECT_TRUE(WaitUntil([&] { return log.Count("Clear on the play thread refused") >= 2; }));
    point.Clear();
    EXPECT_EQ(log.Count("play thread exit"), 1);
}

TEST_F(OneCamera, CopiesTakeTheSettingsButNeverThePlayerOrThread) {
    CSurveillPoint point;
    Configure(point, window, Info(port));
    VIDEO_WND_REGION_T region{0, 0, 16, 16, 352, 288, 0};
    point.AddMDRegion(region);
    point.StartPreview();
    ASSERT_TRUE(window.WaitFor("p3"));

    CSurveillPoint copy(point);
    CSurveillPoint assigned;
    assigned = point;
    for (CSurveillPoint* other : {&copy, &assigned}) {
        EXPECT_EQ(other->GetRealPlayer(), nullptr);
        EXPECT_EQ(other->IsPlay(), 0);
        EXPECT_STREQ(other->GetDeviceInfo().szAddress, "127.0.0.1");
        EXPECT_EQ(other->GetVideoWndHandle(), &window);
        EXPECT_EQ(other->GetMDDescString(), point.GetMDDescString());
    }
    // The copy plays on its own player, and ending it leaves the original playing.
    copy.StartPreview();
    ASSERT_TRUE(WaitUntil([&] { return copy.IsStreaming() != 0; }));
    EXPECT_NE(copy.GetRealPlayer(), point.GetRealPlayer());
    EXPECT_NE(copy.GetStreamHandle(), point.GetStreamHandle());
    copy.Clear();
    assigned = point;  // replaces nothing running
    std::this_thread::sleep_for(milliseconds(300));
    EXPECT_EQ(point.IsPlay(), 1);
    EXPECT_TRUE(WaitUntil([&] { return point.IsStreaming() != 0; }));
    point.Clear();
}

}  // namespace
