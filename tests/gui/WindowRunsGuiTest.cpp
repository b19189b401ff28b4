// The real main window over twelve camsim devices on the test LAN: a batch run with one
// device silenced ends with the others' successes, its failure and the log's summary; a
// queued run shows its count in the window; a mixed-fleet upgrade whose transfers are cut at
// random offsets ends with every device upgraded (its new version in the Status) or with a
// clear failure. Screenshots of the list's menu, the IP plan, a run's count and the upgrade
// in the three languages go to <build>/screenshots.

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/checkbox.h>
// clang-format off
#include <wx/msgdlg.h>  // before its generic form
#include <wx/generic/msgdlgg.h>
// clang-format on
#include <wx/statusbr.h>
#include <wx/timer.h>
#include <wx/toolbar.h>
#include <wx/uiaction.h>
#include <wx/weakref.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "common/platform/Process.h"
#include "lorvex/i18n/LangMan.h"
#include "lorvex/i18n/MessageTable.h"
#include "lorvex/ui/ChannelSettingDialog.h"
#include "lorvex/ui/CommandIds.h"
#include "lorvex/ui/EnableDialog.h"
#include "lorvex/ui/wx/CLorvexDialog.h"
#include "lorvex/ui/wx/CLorvexDlg.h"
#include "lorvex/ui/wx/ScreenCapture.h"
#include "lorvex/ui/wx/WxCommandIds.h"
#include "lorvex/ui/wx/WxPrompter.h"
#include "lorvex/ui/wx/WxText.h"
#include "tests/gui/GuiSupport.h"
#include "tests/gui/ScreenArea.h"
#include "tests/net/support/Camsim.h"
#include "tests/support/Sandbox.h"

namespace ui::wx {
namespace {

using guitest::AnswerModalDialog;
using guitest::SaveFramePicture;

using nlohmann::json;
using testsupport::CamsimControl;

// Must equal the number of devices camsim puts on the test LAN: the waits for a full list compare
// with it. The summaries written out below, "11 succeeded, 1 failed" and "12 of 12", change with
// it.
constexpr int kFleetSize = 12;
constexpr const char* kSilenced = "CAM-000005";

// Pairs the language whose texts are expected with the menu command that switches the window to
// it.
struct LanguageRun {
    guitest::Language language;
    int command;
};
// English has to stay first: the upgrade test goes back to it through kLanguages[0].
const std::array<LanguageRun, 3> kLanguages = {{{guitest::kEnglish, cmd::kLanguageEnglish},
                                                {guitest::kChinese, cmd::kLanguageChinese},
                                                {guitest::kTurkish, cmd::kLanguageTurkish}}};

// English pictures keep the plain name; the other languages add "-" and their own name, so a loop
// over the languages does not overwrite its pictures.
std::string Shot(const std::string& name, const guitest::Language& language) {
    return guitest::ScreenshotPath(
        language.lcid == i18n::kLcidEnglish ? name : name + "-" + language.name);
}

// What is on the screen inside `rect`: popup menus over the window included.
bool SaveScreenPicture(const wxRect& rect, const std::string& path) {
    // The capture takes whatever the X server shows at that moment, so the windows are settled
    // first.
    SettleWindows();
    const wxImage picture = guitest::CaptureScreenArea(rect);
    // The image is invalid when the display could not be read or the area lies off the screen, and
    // an invalid one must not be saved.
    return picture.IsOk() && picture.SaveFile(ToWx(path), wxBITMAP_TYPE_PNG);
}

// The real dialogs, but the package comes from the test and the yes/no question is shown in
// a box the test can picture and answer.
class TestPrompter final : public WxPrompter {
public:
    TestPrompter() : WxPrompter(nullptr) {}

    bool AskYesNo(const std::string& text) override {
        // Recorded before the box opens, so the test can read the question once the command that
        // asked it has returned.
        questions.push_back(text);
        wxGenericMessageDialog box(nullptr, ToWx(text), ToWx(i18n::GetMessage(10023)),
                                   wxYES_NO | wxICON_QUESTION);
        box.SetYesNoLabels(ToWx(i18n::GetMessage(2030)), ToWx(i18n::GetMessage(2031)));
        // Takes the path and empties the member, so only one question is pictured and a later one
        // does not overwrite the file.
        const std::string shot = std::exchange(question_shot, {});
        const bool yes = answer_yes;
        // Queued before ShowModal and run by the box's own modal loop. The box can be captured by
        // reference because ShowModal does not return before the EndModal in here.
        wxTheApp->CallAfter([&box, shot, yes] {
            if (!shot.empty()) {
                EXPECT_TRUE(SaveWindowPicture(box, shot)) << shot;
            }
            box.EndModal(yes ? wxID_YES : wxID_NO);
        });
        return box.ShowModal() == wxID_YES;
    }
    // Always holds a value: a test that set no package hands over an empty path, not a cancelled
    // choice.
    std::optional<std::string> AskPackagePath() override { return package; }

    std::vector<std::string> questions;
    std::string question_shot;  // the next question's picture
    bool answer_yes = true;
    std::string package;
};

class WindowRunsGuiTest : public ::testing::Test {
protected:
    WindowRunsGuiTest()
        : m_store(settings::SettingsLocations{m_sandbox / "Varnisk.ini", m_sandbox / "Lorvex.ini",
                                              m_sandbox / "registry.ini"},
                  nullptr) {}

    void SetUp() override {
        ASSERT_EQ(testsupport::Env("LORVEX_TESTLAN"), "1") << "run me through tests/net/testlan";
        // Faults stay in camsim until they are cleared, and a test that stops at an ASSERT never
        // gets to its own clearing. So each test begins by clearing those of every device.
        ASSERT_TRUE(CamsimControl({{"cmd", "faults"}, {"clear", true}, {"device", "*"}})
                        .value("ok", false));
        // The columns a user sees after confirming the style dialog once, plus Name.
        std::string ini = "[Varnisk]\r\n";
        // Each number gives one line, such as DEV_LIST_IDX_VISIBLE_4=1. The file is written after
        // m_store has been given its path and before Open creates the window.
        for (const int k : {0, 1, 2, 4, 9, 10, 11, 24})
            ini += "DEV_LIST_IDX_VISIBLE_" + std::to_string(k) + "=1\r\n";
        m_sandbox.Write("Varnisk.ini", ini);
    }

    void TearDown() override {
        if (m_window) {
            m_window->Close();
            // Close() does not delete the window on the spot. The weak reference turns null when
            // it is gone, and that is waited for because the window uses m_store and m_prompter,
            // which are destroyed after TearDown.
            guitest::RunEventsUntil([this] { return !m_window; });
        }
        // The tests leave the language where their last switch put it, so it is set back for the
        // next one.
        guitest::UseLanguage(guitest::kEnglish);
    }

    // The caller goes on even when the list is not full: a function that returns a value can hold
    // an EXPECT but not an ASSERT.
    CLorvexDlg& Open() {
        CLorvexDlg::Options options;
        // Fixed, so the window does not start in the language of the machine that runs the test.
        options.system_lcid = i18n::kLcidEnglish;
        options.prompter = &m_prompter;
        // Does nothing, so no browser opens during a test.
        options.open_url = [](const std::string&) {};
        m_window = new CLorvexDlg(m_store, options);
        m_window->Move(0, 0);
        m_window->SetSize(1200, 720);
        m_window->Show();
        EXPECT_TRUE(guitest::RunEventsUntil(
            [&] { return m_window->DeviceList().GetItemCount() == kFleetSize; }, 10'000))
            << m_window->DeviceList().GetItemCount() << " devices listed";
        return *m_window;
    }

    // Returns only after the handler has run, and with it any modal dialog the handler opens.
    // Answers to such dialogs must therefore be queued before the call.
    void Menu(int command) {
        wxCommandEvent event(wxEVT_MENU, ToWxId(command));
        event.SetEventObject(m_window);
        m_window->ProcessWindowEvent(event);
    }
    void SwitchLanguage(const LanguageRun& run) {
        Menu(run.command);
        // Waits until the list is full again after the switch, since the tests go on to use its
        // rows. A failure here leaves this method only, not the test that called it.
        ASSERT_TRUE(guitest::RunEventsUntil(
            [&] { return m_window->DeviceList().GetItemCount() == kFleetSize; }, 10'000));
    }
    std::string Cell(int row, int logical) const { return m_window->CellText(row, logical); }
    // Searched anew on each call, because a device's row may change when the list is filled again.
    // The result is -1 for an id that is not listed, and StatusOf passes it on unchecked, so ask
    // it only for listed devices.
    int RowOf(const std::string& id) const {
        for (int row = 0; row < m_window->DeviceList().GetItemCount(); ++row)
            if (Cell(row, kColumnId) == id) return row;
        return -1;
    }
    std::string StatusOf(const std::string& id) const { return Cell(RowOf(id), kColumnStatus); }
    void TickAll() {
        for (int row = 0; row < m_window->DeviceList().GetItemCount(); ++row)
            m_window->DeviceList().CheckItem(row, true);
    }
    std::vector<std::string> LogLines() const {
        std::vector<std::string> lines;
        for (long row = 0; row < m_window->LogList().GetItemCount(); ++row)
            lines.push_back(FromWx(m_window->LogList().GetItemText(row, 1)));
        return lines;
    }
    // Compares whole lines; a part of a line does not count.
    bool Logged(const std::string& line) const {
        const auto lines = LogLines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    std::string RunProgress() const { return FromWx(m_window->GetStatusBar()->GetStatusText()); }
    // Right-clicks `row`; the menu's picture is taken while it is open, then Escape closes it
    // as a user would. The menu's items, as shown.
    std::vector<std::string> PictureListMenu(int row, const std::string& path) {
        CSortListCtrl& list = m_window->DeviceList();
        wxRect cell;
        list.GetItemRect(row, cell);
        // A point 60 pixels in from the left edge of the row and half way down it, in screen
        // coordinates as the simulator needs them.
        const wxPoint at = list.ClientToScreen(cell.GetPosition() + wxPoint(60, cell.height / 2));
        wxUIActionSimulator input;
        // The event sent below carries the row but no position, so the real pointer is put over
        // the row first.
        input.MouseMove(at);
        SettleWindows();
        std::vector<std::string> items;
        bool pictured = false;
        int ticks = 0;
        // Sending the click blocks for as long as the menu is open, so the picture and the Escape
        // key have to come from a timer that fires meanwhile.
        wxTimer poll;
        poll.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            ++ticks;
            // The eighth tick of 50 ms, about 400 ms after the start, which gives the menu time to
            // open and be drawn. The first Escape comes one tick later, so the picture is taken
            // before the menu can close.
            if (ticks == 8) {
                wxRect area = m_window->GetScreenRect();
                pictured = SaveScreenPicture(area, path);
            }
            // The menu has the keyboard while it is open.
            if (ticks >= 9 && ticks % 5 == 4) input.Char(WXK_ESCAPE);
            // Escape is sent at ticks 9, 14, 19 and so on, in case one does not close the menu.
            // After 200 ticks, about 10 seconds, the timer gives up.
            if (ticks > 200) poll.Stop();
        });
        poll.Start(50);
        // The texts come from the controller and not from the open menu, and are read before the
        // click because the click blocks.
        for (const auto& item : m_window->Controller().ListMenu()) items.push_back(item.text);
        wxListEvent click(wxEVT_LIST_ITEM_RIGHT_CLICK, list.GetId());
        click.m_itemIndex = row;
        click.SetEventObject(&list);
        list.GetEventHandler()->ProcessEvent(click);  // returns once the menu is closed
        // Otherwise further Escape keys would go to the window once the menu is closed.
        poll.Stop();
        EXPECT_TRUE(pictured) << path;
        return items;
    }

    // Has to stay declared before m_store, whose constructor is given paths inside it: members are
    // initialised in this order and destroyed in the reverse one.
    testsupport::Sandbox m_sandbox;
    settings::CSettingsStore m_store;
    TestPrompter m_prompter;
    // Weak because wx deletes the window itself; it turns null at that moment, and TearDown waits
    // for this.
    wxWeakRef<CLorvexDlg> m_window;
};

TEST_F(WindowRunsGuiTest, TheListMenuAndTheIpPlanInEveryLanguage) {
    Open();
    for (const LanguageRun& run : kLanguages) {
        SCOPED_TRACE(run.language.name);
        SwitchLanguage(run);
        const int index = run.language.message_index;
        const auto items =
            PictureListMenu(RowOf("CAM-000002"), Shot("runs-list-menu", run.language));
        ASSERT_FALSE(items.empty());
        EXPECT_TRUE(m_window->DeviceList().IsShownOnScreen());

        // Set IP over every device: the plan lists each with its new address, and "No"
        // leaves them all where they are.
        TickAll();
        // Queued before the command, since Menu returns only when the dialog and the question
        // after it are done. This answers the dialog; the question goes to m_prompter.
        AnswerModalDialog(wxID_OK);
        m_prompter.question_shot = Shot("runs-ip-plan", run.language);
        m_prompter.answer_yes = false;
        // The prompter serves all three languages, so without this the count below would include
        // the earlier questions.
        m_prompter.questions.clear();
        Menu(cmd::kSetIp);
        // Fatal, because the next line takes the first question.
        ASSERT_EQ(m_prompter.questions.size(), 1u);
        const std::string& plan = m_prompter.questions[0];
        // Each device has to appear as its id followed by its present address in brackets. Both
        // are read from the list, so the check does not depend on the order of the rows.
        for (int row = 0; row < kFleetSize; ++row)
            EXPECT_NE(plan.find(Cell(row, kColumnId) + " (" + Cell(row, kColumnIp) + ")"),
                      std::string::npos)
                << plan;
        // Looked up by the language's index, so the plan has to be written in the language just
        // switched to.
        EXPECT_NE(plan.find(i18n::Messages().GetMessage(13314, index)), std::string::npos);
        // Unticked again, so the next language's menu opens over the same unticked list.
        for (int row = 0; row < kFleetSize; ++row) m_window->DeviceList().CheckItem(row, false);
    }
    EXPECT_EQ(m_window->DeviceList().GetItemCount(), kFleetSize) << "nobody moved";
}

// The channel dialog with the time only: one queued command per ticked device.
void RunTimeSetting(std::function<void(int)> menu) {
    // Queued before the command that opens the dialog. An ASSERT in the lambda leaves the lambda
    // only; the missing box is still reported as a failure.
    AnswerModalDialog(wxID_OK, [](wxDialog& dialog) {
        auto* box =
            dynamic_cast<wxCheckBox*>(dialog.FindWindow(ChannelSettingDialog::kApplyTimeCheck));
        ASSERT_NE(box, nullptr);
        box->SetValue(true);
    });
    menu(cmd::kDeviceSetting);
}

// The text expected in the status bar. Each round replaces the first "%s" still left, so the
// numbers go in as done, total, failed. The message needs three of them in every language: with
// fewer, find() returns npos and replace() throws.
std::string CountText(const guitest::Language& language, int done, int total, int failed) {
    std::string text = i18n::Messages().GetMessage(13350, language.message_index);
    for (const int arg : {done, total, failed})
        text.replace(text.find("%s"), 2, std::to_string(arg));
    return i18n::Messages().GetMessage(13335, language.message_index) + ": " + text;
}

TEST_F(WindowRunsGuiTest, ADeviceSilencedMidwayThroughADeviceSettingRunIsItsOneFailure) {
    Open();
    TickAll();
    RunTimeSetting([this](int command) { Menu(command); });
    // No events have run since the command, so the count has to be shown at once, before the first
    // device is done.
    EXPECT_EQ(RunProgress(), CountText(guitest::kEnglish, 0, kFleetSize, 0));
    // The first change of the count means that the run is under way, which is the moment to
    // silence a device.
    ASSERT_TRUE(guitest::RunEventsUntil(
        [&] { return RunProgress() != CountText(guitest::kEnglish, 0, kFleetSize, 0); }, 8'000))
        << RunProgress();
    EXPECT_TRUE(SaveFramePicture(*m_window, guitest::ScreenshotPath("runs-progress")));

    // The last device in the queue goes silent; the refresh lets it go before its turn.
    ASSERT_TRUE(CamsimControl({{"cmd", "silence"}, {"device", "REFUSE"}, {"what", "all"}})
                    .value("ok", false));
    Menu(cmd::kRefresh);
    const std::string summary = "Device setting: 11 succeeded, 1 failed";
    ASSERT_TRUE(guitest::RunEventsUntil([&] { return Logged(summary); }, 40'000))
        << ::testing::PrintToString(LogLines());
    EXPECT_TRUE(Logged("Device setting on 192.168.77.143 (REFUSE): could not send"));
    // A failed device counts as done too, so the run ends at 12 of 12 with 1 failed.
    EXPECT_EQ(RunProgress(), CountText(guitest::kEnglish, kFleetSize, kFleetSize, 1));
    int succeeded = 0;
    for (int row = 0; row < m_window->DeviceList().GetItemCount(); ++row) {
        const std::string id = Cell(row, kColumnId);
        if (id == "REFUSE") {
            EXPECT_EQ(Cell(row, kColumnStatus), "Failed to send control command");
            continue;
        }
        EXPECT_EQ(Cell(row, kColumnStatus), "Succeeded to set the device") << id;
        ++succeeded;
    }
    // The loop skips REFUSE, so 11 successes also prove that it is still in the list: without its
    // row the sum would not fit twelve devices.
    EXPECT_EQ(succeeded, kFleetSize - 1);
    EXPECT_TRUE(SaveFramePicture(*m_window, guitest::ScreenshotPath("runs-device-setting")));
    // The runs below need the full fleet: SwitchLanguage waits for all twelve devices.
    ASSERT_TRUE(
        CamsimControl({{"cmd", "faults"}, {"clear", true}, {"device", "*"}}).value("ok", false));

    // The count in the other languages; Stop the Run ends each.
    for (const LanguageRun& run : kLanguages) {
        if (run.language.lcid == i18n::kLcidEnglish) continue;
        SCOPED_TRACE(run.language.name);
        SwitchLanguage(run);
        TickAll();
        RunTimeSetting([this](int command) { Menu(command); });
        // Built before the waiting starts, so the poll only has to compare against the text for a
        // run with nothing done.
        const std::string none_done = CountText(run.language, 0, kFleetSize, 0);
        EXPECT_EQ(RunProgress(), none_done);
        ASSERT_TRUE(guitest::RunEventsUntil([&] { return RunProgress() != none_done; }, 8'000))
            << RunProgress();
        EXPECT_TRUE(SaveFramePicture(*m_window, Shot("runs-progress", run.language)));
        // Ends the run early, so the next language starts its own from a count of 0.
        Menu(cmd::kStopRun);
        EXPECT_EQ(FromWx(m_window->GetTitle()), "Quennix(Easy Version)");
    }
}

TEST_F(WindowRunsGuiTest, AMixedFleetUpgradeWithCutsEndsUpgradedOrWithAClearFailure) {
    const std::string package = (m_sandbox / "fw.tgz").string();
    {
        // Random bytes, so a lost or repeated piece changes the checksum compared at the end. They
        // differ from run to run; the seed printed below covers only the cuts.
        std::mt19937 random(std::random_device{}());
        std::string bytes(1'500'000, '\0');
        for (char& b : bytes) b = static_cast<char>(random() & 0xFF);
        // The stream is a temporary and closes at the end of this statement, so the file is
        // complete before the upgrade reads it.
        std::ofstream(package, std::ios::binary) << bytes;
    }
    // One or two cuts per device at random offsets; the seed is printed so a failure repeats.
    const unsigned seed = std::random_device{}();
    std::cout << "cut seed " << seed << "\n";
    std::mt19937 cuts(seed);
    // REFUSE is left out on purpose of the checks below: it never takes a connection, so no
    // transfer of it could be cut.
    const std::vector<std::string> cut_devices = {"CAM-000001", "CAM-000004", "WRONG", "GRAIN",
                                                  "RESCUE"};
    for (const auto& id : cut_devices) {
        std::vector<int> at;
        // One or two rounds. Each offset lies between 1 and 1,499,000, inside the package of
        // 1,500,000 bytes, so a cut always falls in the middle of a transfer.
        for (unsigned n = 1 + cuts() % 2; n > 0; --n)
            at.push_back(1 + static_cast<int>(cuts() % 1'499'000));
        std::sort(at.begin(), at.end());
        // Set before the window opens, so the cuts are in place when the first transfer starts.
        ASSERT_TRUE(
            CamsimControl(
                {{"cmd", "upgrade"}, {"device", id}, {"set", {{"cut_at", at}}}, {"forget", true}})
                .value("ok", false));
    }
    Open();
    // User and password must be in the window's fields before the update command, which starts the
    // workers at once.
    m_window->SetControlText(ctrl::kUser, "admin");
    m_window->SetControlText(ctrl::kPassword, "secret");
    TickAll();
    m_prompter.package = package;
    m_prompter.answer_yes = true;
    Menu(cmd::kUpdate);
    // Looked at right after the command, before any events run: one worker for each ticked device,
    // REFUSE included.
    ASSERT_EQ(m_window->Controller().UpgradeWorkers(), static_cast<size_t>(kFleetSize));

    // Pictures while it goes on, one per language; the texts written before a switch stay.
    const std::string now_runs = "Succeeded to update \u2014 now runs ";
    for (const LanguageRun& run : kLanguages) {
        SCOPED_TRACE(run.language.name);
        if (run.language.lcid != i18n::kLcidEnglish) SwitchLanguage(run);
        const std::string progress = i18n::Messages().GetMessage(10034, run.language.message_index);
        const std::string updating = i18n::Messages().GetMessage(10020, run.language.message_index);
        // The part of the message before its first "%", since the number after it changes all the
        // time. A message without "%" would be used whole.
        const std::string prefix = progress.substr(0, progress.find('%'));
        // The result is left unchecked: if no row shows progress within 15 seconds, the picture is
        // taken all the same.
        guitest::RunEventsUntil(
            [&] {
                for (int row = 0; row < kFleetSize; ++row) {
                    const std::string status = Cell(row, kColumnStatus);
                    if (status.rfind(prefix, 0) == 0 || status == updating) return true;
                }
                return false;
            },
            15'000);
        EXPECT_TRUE(SaveFramePicture(*m_window, Shot("runs-upgrade", run.language)));
    }
    // The statuses below are compared with English texts.
    SwitchLanguage(kLanguages[0]);

    // Every device ends: upgraded with the version it now runs, or a clear failure; none
    // stays in between, and the window answers all along.
    const auto finished = [&](const std::string& status) {
        // rfind(text, 0) == 0 means "starts with"; it is used where a version or other detail may
        // follow. The other texts have to match whole.
        return status.rfind(now_runs, 0) == 0 || status == "Failed to connect" ||
               status.rfind("Came back with the old version", 0) == 0 ||
               status == "Not found again after the reboot" || status == "Failed to update";
    };
    const bool all_ended = guitest::RunEventsUntil(
        [&] {
            for (int row = 0; row < m_window->DeviceList().GetItemCount(); ++row)
                if (!finished(Cell(row, kColumnStatus))) return false;
            // The number of rows is checked as well, because devices may drop out of the list
            // while they reboot. An empty list would pass the loop above.
            return m_window->DeviceList().GetItemCount() == kFleetSize;
        },
        60'000);
    // Collected after the wait, so a failure prints the last status of each device.
    std::string statuses;
    for (int row = 0; row < m_window->DeviceList().GetItemCount(); ++row)
        statuses += Cell(row, kColumnId) + ": " + Cell(row, kColumnStatus) + "\n";
    ASSERT_TRUE(all_ended) << statuses;
    EXPECT_TRUE(SaveFramePicture(*m_window, guitest::ScreenshotPath("runs-upgrade-done")));
    EXPECT_EQ(StatusOf("REFUSE"), "Failed to connect");
    for (int row = 0; row < kFleetSize; ++row) {
        const std::string id = Cell(row, kColumnId);
        if (id == "REFUSE") continue;
        // RESCUE ends on a version of its own; the rest of the upgraded devices share one.
        const std::string after = id == "RESCUE" ? "V5.0.0.1" : "V5.1.0.1";
        EXPECT_EQ(Cell(row, kColumnStatus), now_runs + after) << id;
        // The version in the list's own column has to agree with the one in the status text.
        EXPECT_EQ(Cell(row, kColumnPlatform), after) << id;
    }
    // With every device ended no worker may be left, and the controller has to be ready for the
    // next command.
    EXPECT_EQ(m_window->Controller().UpgradeWorkers(), 0u);
    EXPECT_FALSE(m_window->Controller().IsBusy());
    EXPECT_EQ(RunProgress(), "Update: 12 of 12 done, 1 failed");

    // What the devices hold: the package, byte for byte, after every cut.
    const json held = CamsimControl({{"cmd", "upgrade"}});
    std::string sha;
    {
        platform::ProcessOptions options;
        options.wait = true;
        options.capture_output = true;
        const auto sum = platform::StartProcess({"sha256sum", package}, options);
        // sha256sum prints 64 hex digits and then the file's name, so the first 64 characters are
        // the checksum.
        sha = sum.output.substr(0, 64);
    }
    for (const auto& device : held.value("devices", json::array())) {
        const std::string id = device.value("id", "");
        const json upload = device.value("upload", json::object());
        if (id == "REFUSE") {
            // No connection at all was made to its upload. The default of -1 keeps a missing count
            // from passing for 0.
            EXPECT_EQ(upload.value("connections", -1), 0) << device.dump();
            continue;
        }
        EXPECT_TRUE(upload.value("complete", false)) << device.dump();
        // An equal checksum shows that going on after a cut neither lost nor repeated a byte.
        EXPECT_EQ(upload.value("sha256", ""), sha) << device.dump();
        if (std::find(cut_devices.begin(), cut_devices.end(), id) != cut_devices.end()) {
            // Makes sure that the cuts really took place; otherwise the test could pass on
            // transfers that were never broken.
            EXPECT_GE(upload.value("cuts", 0), 1) << device.dump();
        }
    }
}

}  // namespace
}  // namespace ui::wx
