// The real main window on the test LAN: camsim's fleet is discovered and listed, operations
// run through the real menu and dialogs and reach camsim, a silent device times out, the
// language switch relabels everything, a header sort keeps records with their rows, and
// closing saves the settings and ends every thread. Screenshots go to <build>/screenshots.

#include <dirent.h>
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/menu.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/toolbar.h>
#include <wx/weakref.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/platform/Ipv4.h"
#include "common/platform/Process.h"
#include "common/platform/UserNotice.h"
#include "lorvex/i18n/LangMan.h"
#include "lorvex/i18n/MessageTable.h"
#include "lorvex/ui/CommandIds.h"
#include "lorvex/ui/EnableDialog.h"
#include "lorvex/ui/wx/AboutDlg.h"
#include "lorvex/ui/wx/CEnableDlg.h"
#include "lorvex/ui/wx/CLorvexDialog.h"
#include "lorvex/ui/wx/CLorvexDlg.h"
#include "lorvex/ui/wx/CP2PPageDlg.h"
#include "lorvex/ui/wx/CRowButton.h"
#include "lorvex/ui/wx/ScreenCapture.h"
#include "lorvex/ui/wx/WxCommandIds.h"
#include "lorvex/ui/wx/WxText.h"
#include "tests/gui/GuiSupport.h"
#include "tests/net/support/Camsim.h"
#include "tests/support/Sandbox.h"

namespace ui::wx {
namespace {

using guitest::AnswerModalDialog;
using guitest::SaveFramePicture;

using nlohmann::json;
using testsupport::CamsimControl;

// The number of devices camsim shows once its faults are cleared and the devices restored. The
// tests wait for exactly this count, so a device added to the fleet has to be counted here.
constexpr int kFleetSize = 9;

// The columns a user sees after confirming the style dialog once, plus Name and ports.
constexpr std::array<int, 10> kShownColumns = {0, 1, 2, 4, 6, 7, 9, 10, 11, 24};

// Threads of this process that run our code: they carry the program's name, where GLib's
// own helpers (gmain, gdbus, pool-…) carry theirs.
int OwnThreadCount() {
    // Yields an empty name if the file cannot be opened, as when a thread ends between the
    // directory listing and the read; such a thread is then not counted.
    auto read_name = [](const std::string& path) {
        std::ifstream in(path);
        std::string name;
        std::getline(in, name);
        return name;
    };
    // A new Linux thread inherits the name of the one that creates it, so threads that do not
    // rename themselves match this one. The calling thread counts too.
    const std::string own = read_name("/proc/self/comm");
    int count = 0;
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (const dirent* entry = readdir(tasks)) {
            if (entry->d_name[0] == '.') continue;
            if (read_name(std::string("/proc/self/task/") + entry->d_name + "/comm") == own)
                ++count;
        }
        closedir(tasks);
    }
    return count;
}

// "Build Version: Mmm dd yyyy hh:mm:ss", the day blank-padded.
bool IsBuildStamp(const std::string& text) {
    // The pattern is matched character by character: `A` stands for a capital, `a` for a small
    // letter, `0` for a digit, and anything else for itself. The length is compared first, so the
    // loop below stays inside the text.
    const std::string prefix = "Build Version: ";
    const std::string pattern = "Aaa 00 0000 00:00:00";
    if (text.size() != prefix.size() + pattern.size() ||
        text.compare(0, prefix.size(), prefix) != 0)
        return false;
    for (size_t i = 0; i < pattern.size(); ++i) {
        // The character functions are undefined for negative values, which a plain char can have
        // for bytes above 127.
        const unsigned char c = static_cast<unsigned char>(text[prefix.size() + i]);
        const char p = pattern[i];
        // Index 4 is the tens digit of the day, the one place where a blank may stand for a digit:
        // "Apr  5 2018" passes as well as "Apr 25 2018".
        const bool ok = p == 'A'   ? std::isupper(c) != 0
                        : p == 'a' ? std::islower(c) != 0
                        : p == '0' ? std::isdigit(c) != 0 || (i == 4 && c == ' ')
                                   : c == static_cast<unsigned char>(p);
        if (!ok) return false;
    }
    return true;
}

// Gives each test a main window with settings in a sandbox of its own and a camsim brought back to
// its normal state. A test calls `Open`, usually waits for the fleet, and then acts through the
// same events that menus and headers send. `TearDown` closes the window if the test has not done
// so.
class MainWindowGuiTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // GTK starts helpers of its own with the first window; the thread counts below must
        // not see them come.
        auto* warm_up = new wxFrame(nullptr, wxID_ANY, "warm-up");
        // A toolbar and a report list, as in the main window, so that whatever GTK sets up for
        // them is already there.
        warm_up->CreateToolBar();
        new wxListCtrl(warm_up, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLC_REPORT);
        warm_up->Show();
        SettleWindows();
        // `Destroy` only schedules the deletion of a top-level window; the events processed next
        // carry it out.
        warm_up->Destroy();
        SettleWindows();
    }

    MainWindowGuiTest()
        : m_store(settings::SettingsLocations{m_sandbox / "Varnisk.ini", m_sandbox / "Lorvex.ini",
                                              m_sandbox / "registry.ini"},
                  nullptr) {}

    // A failed ASSERT here skips the test's body but not `TearDown`, which therefore has to cope
    // with a window that was never opened.
    void SetUp() override {
        ASSERT_EQ(testsupport::Env("LORVEX_TESTLAN"), "1") << "run me through tests/net/testlan";
        // Faults are cleared twice because the requests differ: the first names no device, the
        // second addresses them all. The restore then undoes what a test before this one has
        // silenced.
        ASSERT_TRUE(CamsimControl({{"cmd", "faults"}, {"clear", true}}).value("ok", false));
        ASSERT_TRUE(CamsimControl({{"cmd", "faults"}, {"clear", true}, {"device", "*"}})
                        .value("ok", false));
        ASSERT_TRUE(CamsimControl({{"cmd", "restore"}, {"device", "*"}}).value("ok", false));
        // Written before `Open`, so the window finds the columns when it starts. Column 24, for
        // instance, gives the line DEV_LIST_IDX_VISIBLE_24=1.
        std::string ini = "[Varnisk]\r\n";
        for (const int k : kShownColumns)
            ini += "DEV_LIST_IDX_VISIBLE_" + std::to_string(k) + "=1\r\n";
        m_sandbox.Write("Varnisk.ini", ini);
        // The test's name goes into camsim's log as a mark; `CommandsSinceMark` ignores what
        // stands before it, so commands from other tests do not count.
        m_mark =
            std::string("test-") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        CamsimControl({{"cmd", "mark"}, {"text", m_mark}});
        // Taken before the window exists: the exit test expects the count to come back to this
        // number.
        m_threadsBefore = OwnThreadCount();
    }

    void TearDown() override {
        // The weak reference turns null when the window is destroyed, so this also holds after a
        // test that closed it.
        if (m_window) {
            m_window->Close();
            // The window is deleted by later events. They have to run here, since it refers to the
            // store and its URL callback to this fixture.
            guitest::RunEventsUntil([this] { return !m_window; });
        }
        // The language manager is shared by the whole process: without this a test that ends in
        // another language would pass it on to the next.
        guitest::UseLanguage(guitest::kEnglish);
    }

    // The language is fixed to English whatever the system uses, and links are collected in
    // `m_opened` instead of being opened. wxWidgets owns the window; the fixture merely watches
    // it.
    CLorvexDlg& Open() {
        CLorvexDlg::Options options;
        options.system_lcid = i18n::kLcidEnglish;
        options.open_url = [this](const std::string& url) { m_opened.push_back(url); };
        m_window = new CLorvexDlg(m_store, options);
        m_window->Move(0, 0);
        m_window->Show();
        return *m_window;
    }

    // Waits until every device of the fleet is listed.
    bool WaitForFleet(int count = kFleetSize) {
        return guitest::RunEventsUntil(
            [&] { return m_window->DeviceList().GetItemCount() == count; }, 10'000);
    }

    std::string Cell(int row, int logical) const { return m_window->CellText(row, logical); }
    // Finds the row by the ID it shows, or gives -1. A sort, a removal or a language switch can
    // move rows, so look the row up again instead of keeping the number.
    int RowOf(const std::string& id) const {
        for (int row = 0; row < m_window->DeviceList().GetItemCount(); ++row)
            if (Cell(row, kColumnId) == id) return row;
        return -1;
    }
    std::vector<std::string> Column(int logical) const {
        std::vector<std::string> cells;
        for (int row = 0; row < m_window->DeviceList().GetItemCount(); ++row)
            cells.push_back(Cell(row, logical));
        return cells;
    }
    std::vector<std::string> LogLines() const {
        std::vector<std::string> lines;
        for (long row = 0; row < m_window->LogList().GetItemCount(); ++row)
            lines.push_back(FromWx(m_window->LogList().GetItemText(row, 1)));
        return lines;
    }
    // Takes the logical column number and translates it to the position on display, which the list
    // control expects. The mask has to ask for the text, or `GetColumn` does not fill it in.
    std::string HeaderOf(int logical) const {
        wxListItem column;
        column.SetMask(wxLIST_MASK_TEXT);
        m_window->DeviceList().GetColumn(
            m_window->Controller().ColumnPos()[static_cast<size_t>(logical)], column);
        return FromWx(column.GetText());
    }
    std::string Label(int id) const { return FromWx(m_window->Control(id)->GetLabel()); }

    // A menu command as the menu delivers it.
    void Menu(int command) {
        // The event is handled within this call. If the command opens a modal dialog, the call
        // returns only after that dialog has closed, so its answer has to be arranged beforehand.
        wxCommandEvent event(wxEVT_MENU, ToWxId(command));
        event.SetEventObject(m_window);
        m_window->ProcessWindowEvent(event);
    }
    void ClickHeader(int logical) {
        wxListEvent event(wxEVT_LIST_COL_CLICK, dlg102::kDeviceList);
        // A real click reports the position on display, so the logical number is translated here
        // too.
        event.SetColumn(m_window->Controller().ColumnPos()[static_cast<size_t>(logical)]);
        event.SetEventObject(&m_window->DeviceList());
        m_window->DeviceList().GetEventHandler()->ProcessEvent(event);
    }
    void Tick(const std::vector<std::string>& ids) {
        for (const auto& id : ids) {
            // An ASSERT in a helper leaves the helper alone: the failure is recorded, the
            // remaining IDs stay unticked and the test goes on.
            ASSERT_GE(RowOf(id), 0) << id << " is not listed";
            m_window->DeviceList().CheckItem(RowOf(id), true);
        }
    }
    // Runs an enable-dialog operation with its box ticked, answered in the real dialog.
    void RunEnableOperation(int command) {
        // Arranged before the command, because `Menu` blocks in the dialog's modal loop. If the
        // box is missing, the ASSERT leaves this closure only and OK is pressed all the same.
        AnswerModalDialog(wxID_OK, [](wxDialog& dialog) {
            auto* box = dynamic_cast<wxCheckBox*>(dialog.FindWindow(EnableDialog::kEnableCtrl));
            ASSERT_NE(box, nullptr);
            box->SetValue(true);
        });
        Menu(command);
    }

    // Commands camsim received since this test began, once `expected` of them are in its
    // log, and a moment longer for any extra.
    std::vector<json> CommandsSinceMark(const std::string& command, size_t expected) const {
        // Reads the whole log anew at each call. Lines count from the mark of this test onwards,
        // and the command text has to match in full.
        const auto received = [&] {
            std::vector<json> found;
            bool after = false;
            for (auto& line : testsupport::CamsimLog()) {
                if (line.value("dir", "") == "mark" && line.value("text", "") == m_mark)
                    after = true;
                if (after && line.value("dir", "") == "in" && line.value("command", "") == command)
                    found.push_back(std::move(line));
            }
            return found;
        };
        // A time-out is no failure here: the caller gets what has arrived and compares the number
        // itself.
        guitest::RunEventsUntil([&] { return received().size() >= expected; }, 3000);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        return received();
    }
    // A set hides a command that was sent twice. The tests therefore compare the number of lines
    // as well: the right IDs and the right count together mean one command per device.
    static std::set<std::string> Ids(const std::vector<json>& lines) {
        std::set<std::string> ids;
        for (const auto& line : lines) ids.insert(line.value("id", ""));
        return ids;
    }

    // The sandbox has to stand before the store, whose constructor takes its paths from it.
    testsupport::Sandbox m_sandbox;
    settings::CSettingsStore m_store;
    wxWeakRef<CLorvexDlg> m_window;
    std::vector<std::string> m_opened;
    std::string m_mark;
    int m_threadsBefore = 0;
};

TEST_F(MainWindowGuiTest, ListsTheFleetInAddressOrderAndSetsDhcpOnThreeTickedDevices) {
    Open();
    ASSERT_TRUE(WaitForFleet()) << m_window->DeviceList().GetItemCount() << " devices listed";
    EXPECT_EQ(FromWx(m_window->GetTitle()), "Quennix(Easy Version)");
    EXPECT_EQ(Label(ctrl::kDeviceCount), std::to_string(kFleetSize));

    // Wired addresses in numeric order (a device known by its Wi-Fi address only has none).
    std::vector<uint32_t> addresses;
    for (const auto& ip : Column(kColumnIp))
        if (!ip.empty()) addresses.push_back(platform::ParseIpv4(ip).value_or(0));
    EXPECT_TRUE(std::is_sorted(addresses.begin(), addresses.end()));
    EXPECT_LT(RowOf("ROOF-9"), RowOf("ROOF-10"));
    EXPECT_EQ(Cell(RowOf("GATE"), kColumnName), "Kapı 北门");
    EXPECT_EQ(Cell(RowOf("WIFI"), kColumnWifiIp), "192.168.77.240");

    const std::vector<std::string> ticked = {"ROOF-9", "GATE", "HALL"};
    Tick(ticked);
    for (const auto& id : ticked)
        EXPECT_TRUE((m_window->DeviceList().GetItemState(RowOf(id), wxLIST_STATE_SELECTED) != 0))
            << "ticking highlights " << id;
    RunEnableOperation(cmd::kSetDhcp);

    // The status is read straight after the command with no events processed in between, so the
    // operation has to be complete when the menu handler returns. Rows that were not ticked must
    // have kept an empty status.
    for (int row = 0; row < m_window->DeviceList().GetItemCount(); ++row) {
        const std::string id = Cell(row, kColumnId);
        const bool is_ticked = std::find(ticked.begin(), ticked.end(), id) != ticked.end();
        EXPECT_EQ(Cell(row, kColumnStatus), is_ticked ? "Succeeded to set DHCP" : "") << id;
    }
    const auto sent = CommandsSinceMark("ethcfg -act set -ethdhcp 1", ticked.size());
    EXPECT_EQ(sent.size(), ticked.size());
    EXPECT_EQ(Ids(sent), std::set<std::string>(ticked.begin(), ticked.end()));
    EXPECT_FALSE(m_window->Controller().IsBusy());
}

// The read-out runs by itself after start-up: every device's read-out columns fill, the
// CPU by its family, in every language, and the P2P device's button opens its page.
TEST_F(MainWindowGuiTest, AfterStartUpTheReadOutFillsTheColumnsOfEveryDevice) {
    // Replaces the file from `SetUp` before the window opens, so that every column is visible and
    // can be read back.
    std::string ini = "[Varnisk]\r\n";
    for (int k = 0; k < kDeviceColumnCount; ++k)
        ini += "DEV_LIST_IDX_VISIBLE_" + std::to_string(k) + "=1\r\n";
    m_sandbox.Write("Varnisk.ini", ini);
    Open();
    ASSERT_TRUE(WaitForFleet());
    // A row counts as read once both columns hold text. An empty list would pass as filled, which
    // is why the fleet is awaited first.
    const auto filled = [&] {
        for (int row = 0; row < m_window->DeviceList().GetItemCount(); ++row)
            if (Cell(row, 29).empty() || Cell(row, 23).empty()) return false;
        return true;
    };
    ASSERT_TRUE(guitest::RunEventsUntil(filled, 15'000)) << "not every row was read";
    // ROOF-10's comes from its sysctrl reply, over the PC's second interface.
    const std::pair<const char*, const char*> cpus[] = {
        {"HALL", "3918E"}, {"YARD", "T20"}, {"DUAL", "313E"}, {"ROOF-10", "8135S"}};
    for (const auto& [id, cpu] : cpus) EXPECT_EQ(Cell(RowOf(id), 22), cpu) << id;
    for (int row = 0; row < m_window->DeviceList().GetItemCount(); ++row) {
        // These columns show Yes or No; an empty cell fails too, so the check also proves that the
        // read-out reached them.
        for (const int column : {12, 13, 14, 15, 16, 17, 25, 26, 27, 28})
            EXPECT_TRUE(Cell(row, column) == "Yes" || Cell(row, column) == "No")
                << Cell(row, kColumnId) << " column " << column;
    }
    EXPECT_EQ(Cell(RowOf("YARD"), kColumnP2p), "             Online (ID = DN-YARD)");
    EXPECT_EQ(m_window->DeviceList().RowButtonCount(), 1u);
    EXPECT_TRUE(SaveFramePicture(*m_window, guitest::ScreenshotPath("main-readout")));

    // The filled list in the other languages: the switch rebuilds the rows and the read-out
    // fills them again.
    for (const auto& [language, command] : {std::pair{guitest::kChinese, cmd::kLanguageChinese},
                                            std::pair{guitest::kTurkish, cmd::kLanguageTurkish}}) {
        SCOPED_TRACE(language.name);
        Menu(command);
        ASSERT_TRUE(WaitForFleet());
        // The button is part of the condition because the rows are rebuilt at the switch: the
        // cells may be filled while the button is not back yet.
        ASSERT_TRUE(guitest::RunEventsUntil(
            [&] { return filled() && m_window->DeviceList().RowButtonCount() == 1u; }, 15'000));
        if (language.lcid == i18n::kLcidChinese && !guitest::HasChineseFont()) {
            ADD_FAILURE() << "no font covers Chinese (fc-list :lang=zh)";
            // Goes on with the next language, so a missing Chinese font does not keep Turkish from
            // being checked.
            continue;
        }
        EXPECT_TRUE(SaveFramePicture(
            *m_window, guitest::ScreenshotPath(std::string("main-readout-") + language.name)));
    }
    Menu(cmd::kLanguageEnglish);
    ASSERT_TRUE(guitest::RunEventsUntil(
        [&] { return filled() && m_window->DeviceList().RowButtonCount() == 1u; }, 15'000));

    // The row's button opens dialog 173 on that device's page, written to the cache folder.
    CRowButton* button = m_window->DeviceList().RowButton("YARD");
    ASSERT_NE(button, nullptr);
    const std::filesystem::path cache = m_sandbox / "cache";
    // Sends the page's file into the sandbox instead of the user's cache. The variable is removed
    // again before the ASSERT below, so a failure there does not leave it set for later tests.
    setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    const std::string shot = guitest::ScreenshotPath("main-p2p-page");
    bool shown = false;
    std::string page_text;
    // The click may not return until the dialog has closed. The timer, started before it, still
    // fires inside the modal loop and can examine and close the dialog from there.
    wxTimer poll;
    int ticks = 0;
    poll.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        for (wxWindow* top : wxTopLevelWindows) {
            auto* dialog = dynamic_cast<CP2PPageDlg*>(top);
            if (dialog == nullptr || !dialog->IsModal()) continue;
            // Only ticks that find the dialog open are counted. Five pass by and the sixth acts,
            // so at 50 ms a tick the page has about 300 ms.
            if (++ticks < 6) return;  // the HTML window lays out and loads its image first
            // Stopped first, so the handler cannot start again if events are processed while the
            // picture is taken.
            poll.Stop();
            page_text = FromWx(dialog->Page()->ToText());
            EXPECT_EQ(dialog->DialogId(), CP2PPageDlg::kDialogId);
            EXPECT_TRUE(SaveWindowPicture(*dialog, shot));
            shown = true;
            dialog->EndModal(wxID_CANCEL);
            return;
        }
    });
    poll.Start(50);
    button->Click();
    const bool closed = guitest::RunEventsUntil([&] { return shown; }, 10'000);
    // Needed after a time-out, when the handler has not stopped the timer itself; it refers to
    // variables of this test.
    poll.Stop();
    unsetenv("XDG_CACHE_HOME");
    ASSERT_TRUE(closed) << "the P2P window did not open";
    EXPECT_NE(page_text.find("DN-YARD"), std::string::npos) << page_text;
    EXPECT_TRUE(std::filesystem::exists(cache / "lorvex" / "tmp.html"));

    // Skips only the decoding of the picture: the checks of the page and its file have already
    // run.
    if (std::string(LORVEX_ZBARIMG).empty()) GTEST_SKIP() << "zbarimg not installed";
    platform::ProcessOptions options;
    options.wait = true;
    options.capture_output = true;
    options.timeout_ms = 20'000;
    const auto decoded =
        platform::StartProcess({LORVEX_ZBARIMG, "--quiet", "--raw", shot}, options);
    ASSERT_EQ(decoded.exit_code, 0) << "no symbol found in " << shot << ": " << decoded.output;
    // Standard error comes along: the symbol's text is a line of its own.
    EXPECT_NE(("\n" + decoded.output).find("\nDN-YARD\n"), std::string::npos) << decoded.output;
}

TEST_F(MainWindowGuiTest, ASilentDeviceIsRemovedTenSecondsAfterRefresh) {
    Open();
    ASSERT_TRUE(WaitForFleet());
    // Silenced only after it is listed, as the test is about a known device that stops answering.
    ASSERT_TRUE(CamsimControl({{"cmd", "silence"}, {"device", "QUIET"}, {"what", "all"}})
                    .value("ok", false));
    Menu(cmd::kRefresh);
    const auto refreshed = std::chrono::steady_clock::now();
    // The limit lies well above the 14 s allowed below, so a device that leaves late is reported
    // with its time and not as one that never left.
    ASSERT_TRUE(guitest::RunEventsUntil([&] { return RowOf("QUIET") < 0; }, 20'000))
        << "QUIET never left";
    const auto after = std::chrono::steady_clock::now() - refreshed;
    // The lower bound matters as much as the upper: it shows that the device was given its time
    // and not dropped at the refresh.
    EXPECT_GE(after, std::chrono::milliseconds(9'500));
    EXPECT_LT(after, std::chrono::milliseconds(14'000));
    EXPECT_EQ(m_window->DeviceList().GetItemCount(), kFleetSize - 1) << "the others answered";
    const auto lines = LogLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Device (192.168.77.150) time out"),
              lines.end());
    EXPECT_EQ(Label(ctrl::kDeviceCount), std::to_string(kFleetSize - 1));
}

// The texts are written out here and not looked up, so a wrong entry in a language file shows up.
// Headers and tool tips are compared with the message table instead.
struct LanguageCase {
    guitest::Language language;
    int command;
    const char* update_item;    // menu 156, 32776
    const char* language_menu;  // menu 156, |1|0
    const char* user_label;     // dialog 102, 1045
};

TEST_F(MainWindowGuiTest, TheLanguageSwitchRelabelsHeadersMenusAndControls) {
    const std::array<LanguageCase, 3> cases = {{
        {guitest::kEnglish, cmd::kLanguageEnglish, "Update (&U)", "Language", "User"},
        {guitest::kChinese, cmd::kLanguageChinese, "升级 (&U)", "语言", "用户名"},
        {guitest::kTurkish, cmd::kLanguageTurkish, "Güncelle (&U)", "Dil", "Kullanıcı"},
    }};
    Open();
    ASSERT_TRUE(WaitForFleet());
    // The reference is kept across the switches, so the test relies on the window relabelling its
    // menu bar and not replacing it.
    wxMenuBar& bar = *m_window->GetMenuBar();
    for (const LanguageCase& c : cases) {
        SCOPED_TRACE(c.language.name);
        const int listed = m_window->DeviceList().GetItemCount();
        Menu(c.command);
        // No events have run since the switch: the rows must be there as soon as the command
        // returns, not after a new discovery.
        EXPECT_EQ(m_window->DeviceList().GetItemCount(), listed) << "the rows stay listed";
        ASSERT_TRUE(WaitForFleet());

        const int index = c.language.message_index;
        EXPECT_EQ(HeaderOf(kColumnStatus), i18n::Messages().GetMessage(10024, index));
        EXPECT_EQ(HeaderOf(kColumnChannel), i18n::Messages().GetMessage(2069, index));
        EXPECT_EQ(FromWx(bar.FindItem(ToWxId(cmd::kUpdate))->GetItemLabel()), c.update_item);
        EXPECT_EQ(FromWx(bar.GetMenu(1)->FindItemByPosition(0)->GetItemLabel()), c.language_menu);
        EXPECT_EQ(Label(1045), c.user_label);
        EXPECT_EQ(FromWx(m_window->GetTitle()), "Quennix(Easy Version)");
        const wxToolBarToolBase* refresh = m_window->GetToolBar()->FindById(ToWxId(cmd::kRefresh));
        ASSERT_NE(refresh, nullptr);
        EXPECT_EQ(FromWx(refresh->GetShortHelp()),
                  i18n::Messages().GetMessage(cmd::kRefresh, index));

        // One check mark, on the language in use.
        m_window->UpdateMenuState(*bar.GetMenu(1));
        for (const int item : {cmd::kLanguageEnglish, cmd::kLanguageChinese, cmd::kLanguageTurkish})
            EXPECT_EQ(bar.FindItem(ToWxId(item))->IsChecked(), item == c.command) << item;

        // The controls' parent; the menu bar and the toolbar lie outside it. The read-out
        // puts the row buttons back with their new captions first.
        guitest::RunEventsUntil(
            [&] { return guitest::LayoutProblems(*m_window->DeviceList().GetParent()).empty(); },
            5'000);
        // The wait above has its result ignored on purpose: if it timed out, this comparison fails
        // and prints the problems themselves.
        EXPECT_EQ(guitest::LayoutProblems(*m_window->DeviceList().GetParent()),
                  std::vector<std::string>{});
        if (c.language.lcid == i18n::kLcidChinese && !guitest::HasChineseFont()) {
            ADD_FAILURE()
                << "no font covers Chinese (fc-list :lang=zh): the screenshot would show boxes";
            continue;
        }
        EXPECT_TRUE(SaveFramePicture(
            *m_window, guitest::ScreenshotPath(std::string("main-") + c.language.name)));
    }
    Menu(cmd::kLanguageEnglish);
}

// The row buttons that received a paint event, seen before any handler.
class RowButtonPaints : public wxEventFilter {
public:
    // The filter sees the events of the whole application for as long as this object lives.
    RowButtonPaints() { wxEvtHandler::AddFilter(this); }
    ~RowButtonPaints() override { wxEvtHandler::RemoveFilter(this); }
    // The filter list holds a plain pointer to the object. A copy would not be registered, yet its
    // destructor would try to remove it.
    RowButtonPaints(const RowButtonPaints&) = delete;
    RowButtonPaints& operator=(const RowButtonPaints&) = delete;
    int FilterEvent(wxEvent& event) override {
        if (event.GetEventType() == wxEVT_PAINT)
            if (auto* button = dynamic_cast<CRowButton*>(event.GetEventObject()))
                painted.insert(button);
        // Lets the event go on to its normal handlers; the filter only watches.
        return Event_Skip;
    }
    // The pointers serve for comparison and are not followed, since a switch can destroy a button
    // that was painted earlier.
    std::set<const CRowButton*> painted;
};

// A switch while the read-out waits for a silent device brings the P2P button back, drawn,
// at once: not only after that device's queries have run out.
TEST_F(MainWindowGuiTest, ALanguageSwitchDuringTheReadOutDrawsTheRowButtonAgainAtOnce) {
    // Listed, but every read-out that has it waits seconds for its answers.
    ASSERT_TRUE(CamsimControl({{"cmd", "silence"}, {"device", "QUIET"}, {"what", "command"}})
                    .value("ok", false));
    Open();
    ASSERT_TRUE(WaitForFleet());
    CEditableListCtrl& list = m_window->DeviceList();
    ASSERT_TRUE(guitest::RunEventsUntil([&] { return list.RowButton("YARD") != nullptr; }, 10'000));
    for (const auto& [language, command] : {std::pair{guitest::kTurkish, cmd::kLanguageTurkish},
                                            std::pair{guitest::kEnglish, cmd::kLanguageEnglish}}) {
        SCOPED_TRACE(language.name);
        // Made anew for each language, before the switch, so paints of the earlier round do not
        // count.
        RowButtonPaints paints;
        const auto switched = std::chrono::steady_clock::now();
        Menu(command);
        // The limit of 2 s is what tells the two cases apart: a button that came back only after
        // the silent device's queries had run out would be too late.
        const bool painted = guitest::RunEventsUntil(
            [&] {
                const CRowButton* button = list.RowButton("YARD");
                return button != nullptr && paints.painted.count(button) != 0;
            },
            2'000);
        const auto after = std::chrono::steady_clock::now() - switched;
        ASSERT_TRUE(painted) << (list.RowButton("YARD") ? "a button that was not painted"
                                                        : "no button")
                             << " after "
                             << std::chrono::duration_cast<std::chrono::milliseconds>(after).count()
                             << " ms";
        CRowButton& button = *list.RowButton("YARD");
        EXPECT_EQ(FromWx(button.GetLabel()),
                  i18n::Messages().GetMessage(2067, language.message_index));
        // On the screen: the cell's own text starts after blanks, right of this part.
        wxWindow& area = *button.GetParent();
        wxRect rect = button.GetRect();
        // At most the first 40 pixels are examined, so the cell's text cannot pass for a drawn
        // button.
        rect.width = std::min(rect.width, 40);
        // The filter sees a paint event before its handler has drawn anything, so the picture is
        // taken again for up to a second until more than a fifth of the part differs from the
        // ground.
        EXPECT_TRUE(guitest::RunEventsUntil(
            [&] { return guitest::DrawnShare(area, rect, area.GetBackgroundColour()) > 0.2; },
            1'000))
            << "button at " << rect.x << "," << rect.y << " " << rect.width << "x" << rect.height;
    }
}

TEST_F(MainWindowGuiTest, ASortByAddressPutsNineBeforeTenAndOperationsStillReachTheirDevices) {
    Open();
    ASSERT_TRUE(WaitForFleet());
    // By ID first: as text, ROOF-10 comes before ROOF-9.
    ClickHeader(kColumnId);
    EXPECT_LT(RowOf("ROOF-10"), RowOf("ROOF-9"));
    // The direction turns with each click here, also when the column changes: ascending by ID,
    // descending by address, then ascending by address.
    ClickHeader(kColumnIp);  // the second click sorts descending
    EXPECT_GT(RowOf("ROOF-9"), RowOf("ROOF-10"));
    ClickHeader(kColumnIp);
    EXPECT_LT(RowOf("ROOF-9"), RowOf("ROOF-10")) << "10.77.0.9 before 10.77.0.10";

    // Every row still shows and carries its own device.
    discovery::CDeviceTable& table = m_window->Controller().Table();
    // The table and the list are compared row by row: if a sort moved the shown cells but not the
    // records, an operation would go to the wrong device.
    ASSERT_EQ(table.RowCount(), m_window->DeviceList().GetItemCount());
    for (int row = 0; row < table.RowCount(); ++row) {
        EXPECT_EQ(table.Row(row)->ID, Cell(row, kColumnId)) << "row " << row;
        EXPECT_EQ(table.Row(row)->IP, Cell(row, kColumnIp)) << "row " << row;
    }

    const std::vector<std::string> ticked = {"ROOF-10", "YARD"};
    Tick(ticked);
    RunEnableOperation(cmd::kPtzSetting);
    const auto sent = CommandsSinceMark("capability -act set -ptz 1", ticked.size());
    EXPECT_EQ(Ids(sent), std::set<std::string>(ticked.begin(), ticked.end()));
    EXPECT_EQ(sent.size(), ticked.size());
    for (const auto& id : ticked)
        EXPECT_EQ(Cell(RowOf(id), kColumnStatus), "Succeeded to set PTZ") << id;
    // The neighbour of a ticked row stays untouched, which a row number off by one would break.
    EXPECT_EQ(Cell(RowOf("ROOF-9"), kColumnStatus), "");
}

TEST_F(MainWindowGuiTest, ExitSavesTheSettingsEndsEveryThreadAndTheNextStartRestoresThem) {
    Open();
    ASSERT_TRUE(WaitForFleet());
    // Shows that the window did start threads; otherwise the comparison after the exit would hold
    // without proving anything.
    EXPECT_GT(OwnThreadCount(), m_threadsBefore)
        << "receive loop, liveness poll and queue worker run";
    m_window->SetSize(40, 30, 1100, 760);
    SettleWindows();
    // Read back and not assumed, as the window may not end up exactly where it was asked to go.
    const wxRect placed = m_window->GetRect();
    // `ChangeValue` sends no text event, so the window has to pick these values up from the fields
    // when it saves.
    static_cast<wxTextCtrl*>(m_window->Control(ctrl::kUser))->ChangeValue("installer");
    static_cast<wxTextCtrl*>(m_window->Control(ctrl::kRefreshInterval))->ChangeValue("7");
    auto* auto_refresh = static_cast<wxCheckBox*>(m_window->Control(ctrl::kAutoRefresh));
    auto_refresh->SetValue(true);
    // `SetValue` sends no event either. The click is delivered by hand, with 1 for ticked, so that
    // the window's handler starts the refresh timer.
    wxCommandEvent click(wxEVT_CHECKBOX, ctrl::kAutoRefresh);
    click.SetEventObject(auto_refresh);
    click.SetInt(1);
    auto_refresh->ProcessWindowEvent(click);
    EXPECT_TRUE(m_window->Loop().IsTimerActive(ui::kTimerAutoRefresh));

    Menu(cmd::kExit);
    ASSERT_TRUE(guitest::RunEventsUntil([this] { return !m_window; })) << "the window is gone";
    // Threads are given up to 3 s after the window is gone, and the count has to return to exactly
    // the number from `SetUp`.
    EXPECT_TRUE(
        guitest::RunEventsUntil([this] { return OwnThreadCount() == m_threadsBefore; }, 3000))
        << OwnThreadCount() << " threads of ours, " << m_threadsBefore << " before the window";

    // The file is checked as text, so the key names count as well; loading through the store alone
    // would not notice a renamed key.
    const std::string list = m_sandbox.Read("Varnisk.ini");
    EXPECT_NE(list.find("m_bAutoRefresh=1"), std::string::npos) << list;
    EXPECT_NE(list.find("m_nRefreshInterval=7"), std::string::npos) << list;
    for (const int k : kShownColumns)
        EXPECT_NE(list.find("DEV_LIST_IDX_VISIBLE_" + std::to_string(k) + "=1"), std::string::npos)
            << k;
    settings::LorvexSettings saved = m_store.Load();
    EXPECT_EQ(saved.m_strUser, "installer");
    // An ASSERT because the lines below read the placement, which must not be done when it is
    // empty.
    ASSERT_TRUE(saved.m_placement.has_value());
    EXPECT_EQ(saved.m_placement->left, placed.x);
    EXPECT_EQ(saved.m_placement->top, placed.y);
    // The placement holds edges, the rectangle a size: left 40 and right 1140 make a width of
    // 1100.
    EXPECT_EQ(saved.m_placement->right - saved.m_placement->left, placed.width);
    EXPECT_EQ(saved.m_placement->bottom - saved.m_placement->top, placed.height);

    // The next start shows the window where it was, with the saved interval and box.
    CLorvexDlg::Options options;
    options.system_lcid = i18n::kLcidEnglish;
    // The reference now watches the second window, so `TearDown` closes that one.
    m_window = new CLorvexDlg(m_store, options);
    m_window->Show();
    SettleWindows();
    EXPECT_EQ(m_window->GetRect(), placed);
    EXPECT_TRUE(static_cast<wxCheckBox*>(m_window->Control(ctrl::kAutoRefresh))->GetValue());
    EXPECT_EQ(m_window->Controller().RefreshInterval(), 7);
    EXPECT_EQ(m_window->ControlText(ctrl::kUser), "installer");
}

TEST_F(MainWindowGuiTest, CoreMessagesFromAWorkerWaitForTheUiThreadAndNeverHoldUpTheClose) {
    Open();
    std::vector<std::pair<std::string, bool>> shown;  // text, on the UI thread
    // Takes the place of the message dialogs, so nothing waits for a click, and notes the thread
    // it is called on. It refers to a local variable and is therefore taken out at the end of the
    // test.
    CLorvexDialog::SetMessageHook(
        [&](wxWindow*, const std::string& text) { shown.emplace_back(text, wxThread::IsMain()); });
    std::atomic<bool> returned{false};
    std::thread worker([&] {
        platform::ShowMessageBox("from a worker");
        returned = true;
    });
    // The worker waits until the UI thread has handled its message, so this thread has to process
    // events. Joining at once would leave the two waiting for each other.
    EXPECT_TRUE(guitest::RunEventsUntil([&] { return returned.load(); }));
    worker.join();
    EXPECT_EQ(shown, (std::vector<std::pair<std::string, bool>>{{"from a worker", true}}));

    // A worker that asks while the window closes is let go instead of being waited for.
    std::atomic<bool> asking{false};
    // The flag is set just before the message is asked for, and this thread processes no events
    // between seeing it and closing the window.
    std::thread late([&] {
        asking = true;
        platform::ShowMessageBox("while closing");
    });
    while (!asking) std::this_thread::yield();
    m_window->Close();
    // Joined without processing events: it is the close that has to release the worker, and if it
    // did not, the test would hang here.
    late.join();
    EXPECT_TRUE(guitest::RunEventsUntil([this] { return !m_window; }));
    EXPECT_EQ(shown.size(), 1u) << "nothing is shown by a closing window";
    CLorvexDialog::SetMessageHook(nullptr);
}

TEST_F(MainWindowGuiTest, TheAboutBoxShowsTheBuildStampAndTheLogListClearsFromItsMenu) {
    Open();
    ASSERT_TRUE(WaitForFleet());
    std::string stamp;
    std::string version;
    // The closure fills local variables. That works because `Menu` below returns after the dialog
    // has closed.
    AnswerModalDialog(wxID_OK, [&](wxDialog& dialog) {
        stamp = FromWx(dialog.FindWindow(CAboutDlg::kBuildVersion)->GetLabel());
        version = FromWx(dialog.FindWindow(CAboutDlg::kProgramVersion)->GetLabel());
        EXPECT_EQ(guitest::LayoutProblems(dialog), std::vector<std::string>{});
    });
    Menu(cmd::kAbout);
    // "Build Version: " and the compiler's date and time, as "Apr 25 2018 11:55:56".
    EXPECT_TRUE(IsBuildStamp(stamp)) << stamp;
    // Beside it the project version and the git description of the build's checkout.
    const std::string expected = std::string("Version ") + LORVEX_EXPECTED_VERSION + " (";
    EXPECT_EQ(version.compare(0, expected.size(), expected), 0) << version;
    EXPECT_EQ(version.back(), ')') << version;
    // Demands something between the brackets: for "Version 1.0 (" with 13 characters, an empty
    // pair gives 14, which is not more than 13 + 1.
    EXPECT_GT(version.size(), expected.size() + 1) << version;
    EXPECT_EQ(version.find("unknown"), std::string::npos) << "built from a git checkout";

    // The caller owns the menu it gets here, so it is held in a smart pointer. The command itself
    // is sent to the window directly.
    std::unique_ptr<wxMenu> menu(m_window->CreateLogMenu());
    EXPECT_EQ(FromWx(menu->FindItem(ToWxId(cmd::kClearLog))->GetItemLabel()), "Clear");
    // The list must hold something first, or finding it empty afterwards would prove nothing.
    ASSERT_GT(m_window->LogList().GetItemCount(), 0);
    Menu(cmd::kClearLog);
    EXPECT_EQ(m_window->LogList().GetItemCount(), 0);
}

}  // namespace
}  // namespace ui::wx
