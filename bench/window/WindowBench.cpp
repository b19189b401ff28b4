// Run it inside scripts/netns like everything that could open a socket.
// 1000 new devices reaching the main window, as the receive loop hands them over (batches of
// 64), until the list shows every row and has painted; beside the floor, a bare wxListCtrl
// in report mode filled with the same texts and painted, in the same run, alternately.

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/listctrl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "lorvex/discovery/DeviceSearch.h"
#include "lorvex/ui/wx/CLorvexDlg.h"
#include "tests/gui/XvfbServer.h"

namespace {

using Clock = std::chrono::steady_clock;

// Takes its argument by value, so sorting leaves the caller's run order alone. An even count gives
// the upper middle value, an empty list 0.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// decimals feeds each .* precision, so the same text serves times with one digit and ratios with
// two. lo and hi stay valid because Median sorts a copy.
std::string Runs(const std::vector<double>& v, const char* unit, int decimals) {
    const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
    char head[160];
    std::snprintf(head, sizeof head, "median %.*f %s (spread %.*f-%.*f):", decimals, Median(v),
                  unit, decimals, *lo, decimals, *hi);
    std::string out = head;
    for (const double x : v) {
        char one[32];
        std::snprintf(one, sizeof one, " %.*f", decimals, x);
        out += one;
    }
    return out;
}

// Everything is text, since the same strings go into the bare list's cells and into the replies
// for the window.
struct Device {
    std::string id, ip, name, kernel, server, rtsp, web, webver;
};

// Keeps the last part of the address within 1 to 250 and moves to the next block after that:
// device 0 gets 64 and 1, device 999 gets 64 + 3 = 67 and 249 + 1 = 250.
std::vector<Device> Fleet(size_t count) {
    std::vector<Device> fleet;
    for (size_t i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        fleet.push_back(
            {"SIM" + n,
             "192.168." + std::to_string(64 + i / 250) + "." + std::to_string(i % 250 + 1),
             "Camera " + n, "Linux-3.4.43", "V5.2.6.200101", "554", "80", "V1.0.9"});
    }
    return fleet;
}

// Writes a device as a search reply, one "name:value" line per field, each ended by CR LF. Its
// values are those BareList shows.
std::string ReplyText(const Device& d) {
    return "Device-Name:" + d.name + "\r\nDevice-ID:" + d.id + "\r\nDevice-IP:" + d.ip +
           "\r\nDevice-VerKernel:" + d.kernel + "\r\nDevice-VerServer:" + d.server +
           "\r\nDevice-RtspPort:" + d.rtsp + "\r\nDevice-WebPort:" + d.web +
           "\r\nDevice-VerWeb:" + d.webver + "\r\nDevice-NetType:0\r\n";
}

// Handles pending events again and again until done() holds or 30 seconds have passed. It does not
// say which of the two happened, so a caller that depends on the condition has to test it again.
void RunEventsUntil(const std::function<bool()>& done) {
    const auto end = Clock::now() + std::chrono::seconds(30);
    while (!done() && Clock::now() < end) wxTheApp->Yield(true);
}

// The floor: the same rows and texts straight into a list, one redraw.
double BareList(const std::vector<Device>& fleet) {
    // Created with new and ended with Destroy, as wxWidgets asks for top-level windows. The size
    // is the same as the real window's, so both paint an equal area.
    auto* frame = new wxFrame(nullptr, wxID_ANY, "bare", wxPoint(0, 0), wxSize(1200, 700));
    auto* list = new wxListCtrl(frame, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLC_REPORT);
    const char* titles[] = {"IP",  "ID",     "Name",    "Kernel", "Platform", "RTSP",
                            "WEB", "WebVer", "WiFi IP", "Status", "Channel",  "P2P"};
    for (int c = 0; c < 12; ++c) list->InsertColumn(c, titles[c], wxLIST_FORMAT_LEFT, 90);
    frame->Show();
    RunEventsUntil([&] { return frame->IsShownOnScreen(); });
    // Lets the first paint of the empty list finish before the clock starts.
    wxTheApp->Yield(true);
    const auto start = Clock::now();
    // Holds back painting while rows go in; Thaw then allows one redraw instead of one per change.
    list->Freeze();
    for (size_t i = 0; i < fleet.size(); ++i) {
        const Device& d = fleet[i];
        const long row = list->InsertItem(static_cast<long>(i), wxString::FromUTF8(d.ip));
        const std::string* cells[] = {&d.id,   &d.name, &d.kernel, &d.server,
                                      &d.rtsp, &d.web,  &d.webver};
        // Column 0 got the address from InsertItem, so the seven cells go to columns 1 to 7;
        // columns 8 to 11 stay empty.
        for (int c = 0; c < 7; ++c) list->SetItem(row, c + 1, wxString::FromUTF8(*cells[c]));
    }
    list->Thaw();
    // Paints at once; otherwise the time could stop with the rows inserted but not drawn.
    list->Update();
    wxTheApp->Yield(true);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    frame->Destroy();
    // Destroy only marks the frame for deletion; this gives wxWidgets the chance to delete it
    // before the next run.
    wxTheApp->Yield(true);
    return ms;
}

// The real window: the controller's search replaced by posts of the replies in batches.
double Window(const std::vector<Device>& fleet, const std::filesystem::path& folder) {
    // Each run starts without saved settings, so what one window stores at close does not change
    // the next.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    settings::CSettingsStore store(
        {folder / "Varnisk.ini", folder / "Lorvex.ini", folder / "registry.ini"}, nullptr);
    std::vector<std::string> texts;
    // Built before the clock starts: composing the replies is not part of the measurement.
    for (const auto& d : fleet) texts.push_back(ReplyText(d));
    ui::wx::CLorvexDlg* window = nullptr;
    platform::UiLoop* loop = nullptr;
    ui::wx::CLorvexDlg::Options options;
    options.system_lcid = i18n::kLcidEnglish;
    options.adjust_services = [&](ui::ControllerServices& s) {
        // The mask covers third address parts 0 to 127, so the fleet, which starts at 64 with 250
        // devices each, stays inside this network up to 64 * 250 = 16 000 devices.
        s.interfaces = [](int*) {
            return std::vector<platform::InterfaceAddress>{
                {"pc0", "192.168.64.5", "255.255.128.0"}};
        };
        // Nothing leaves the process: search, commands and queries are stubs.
        s.search = [] {};
        s.send_command = [](const std::string&, const std::string&, const std::string&) {
            return true;
        };
        s.query_command = [](const std::string&, const std::string&, const std::string&,
                             std::string&) { return false; };
        s.background_threads = false;
        // Keeps the address of the window's own loop for the posts below, so this callback must
        // have run before the first Post.
        loop = &s.ui;
    };
    window = new ui::wx::CLorvexDlg(store, options);
    window->Move(0, 0);
    window->SetSize(1200, 700);
    window->Show();
    RunEventsUntil([&] { return window->IsShownOnScreen(); });
    wxTheApp->Yield(true);
    const auto start = Clock::now();
    // 1000 replies make 15 batches of 64 and a last one of 40; std::min keeps that last one within
    // the vector.
    for (size_t first = 0; first < texts.size(); first += 64) {
        std::vector<std::string> batch(
            texts.begin() + static_cast<std::ptrdiff_t>(first),
            texts.begin() + static_cast<std::ptrdiff_t>(std::min(texts.size(), first + 64)));
        // Holds its own copy of batch, since it runs later, in RunEventsUntil, when the local one
        // is gone.
        loop->Post([window, batch] {
            discovery::OnSearchReplies(window->Controller().Table(), batch, 0);
        });
    }
    RunEventsUntil(
        [&] { return window->DeviceList().GetItemCount() == static_cast<int>(fleet.size()); });
    window->DeviceList().Update();
    wxTheApp->Yield(true);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    // Tests the count again because the wait above may have ended by its time limit. The log must
    // have at least one line per device and may have more.
    if (window->DeviceList().GetItemCount() != static_cast<int>(fleet.size()) ||
        window->LogList().GetItemCount() < static_cast<int>(fleet.size())) {
        std::fprintf(stderr, "the window did not list every device\n");
        std::exit(1);
    }
    window->Close(true);
    // A closed window is deleted later, from event handling. The wait is for that to happen while
    // store, which the window was given, still exists.
    RunEventsUntil([] { return wxTopLevelWindows.IsEmpty(); });
    return ms;
}

}  // namespace

int main(int argc, char** argv) {
    size_t devices = 1000;
    int runs = 7;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::string(argv[i]) == "--devices") devices = std::strtoul(argv[i + 1], nullptr, 10);
        if (std::string(argv[i]) == "--runs") runs = std::atoi(argv[i + 1]);
    }
    // A display of its own keeps the windows off the user's desktop.
    guitest::XvfbServer server;
    std::string error;
    if (!server.Start(error)) {
        std::fprintf(stderr, "cannot start a private X server: %s\n", error.c_str());
        return 1;
    }
    // Set before wxEntryStart, because GTK reads these when it starts. The fixed backend and theme
    // make runs on different desktops draw alike.
    setenv("DISPLAY", server.Display().c_str(), 1);
    setenv("GDK_BACKEND", "x11", 1);
    setenv("NO_AT_BRIDGE", "1", 1);
    setenv("GTK_THEME", "Adwaita", 1);
    // Has to precede wxEntryStart, which then uses this object. No main loop is ever started,
    // which is why events are handled through Yield.
    wxApp::SetInstance(new wxApp());
    // wxWidgets sees only the program name, so it does not meet the benchmark's own options.
    int wx_argc = 1;
    char* wx_argv[] = {argv[0], nullptr};
    if (!wxEntryStart(wx_argc, wx_argv)) return 1;
    const auto folder =
        std::filesystem::temp_directory_path() / ("window_bench." + std::to_string(::getpid()));
    const auto fleet = Fleet(devices);
    std::vector<double> bare, window, ratio;
    for (int run = 0; run < runs; ++run) {
        window.push_back(Window(fleet, folder));
        bare.push_back(BareList(fleet));
        // Divides the two times of the same run, so a slow phase of the machine touches both: 300
        // ms over 20 ms gives 15. The lower bound of 0.001 ms prevents a division by zero.
        ratio.push_back(window.back() / std::max(bare.back(), 0.001));
    }
    std::filesystem::remove_all(folder);
    std::printf("%zu new devices shown, %d runs\n", devices, runs);
    std::printf("  main window   %s\n", Runs(window, "ms", 1).c_str());
    std::printf("  bare wx list  %s\n", Runs(bare, "ms", 1).c_str());
    std::printf("  ratio         %s\n", Runs(ratio, "x", 2).c_str());
    // wxWidgets is shut down while its display still exists; Xlib ends the process when it loses
    // the server under an open connection.
    wxEntryCleanup();
    server.Stop();
    return 0;
}
