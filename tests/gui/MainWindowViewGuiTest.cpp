// The main window's own behaviour with the network replaced: the controller's search,
// commands and interfaces are fakes, so nothing leaves the process. The real window, list,
// menus and toolbar are drawn under the test's Xvfb.

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/menu.h>
#include <wx/toolbar.h>
#include <wx/weakref.h>

#include <array>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "lorvex/discovery/DeviceSearch.h"
#include "lorvex/i18n/MessageTable.h"
#include "lorvex/ui/CommandIds.h"
#include "lorvex/ui/wx/CLorvexDlg.h"
#include "lorvex/ui/wx/CRowButton.h"
#include "lorvex/ui/wx/ScreenCapture.h"
#include "lorvex/ui/wx/WxCommandIds.h"
#include "lorvex/ui/wx/WxText.h"
#include "tests/gui/GuiSupport.h"
#include "tests/support/Sandbox.h"
#include "tests/ui/ScriptedPrompter.h"

namespace ui::wx {
namespace {

// The strings go into the search reply unchanged, so web_port can be empty or out of range on
// purpose.
struct FakeDevice {
    std::string id;
    std::string ip;
    std::string web_port;
};

// Gives each test a sandboxed settings store, a scripted prompter and a real window whose outside
// effects are recorded in m_sent and m_opened. A test calls Open() first, because the helpers
// below dereference m_window. The service fakes capture this, so the window has to be gone before
// the fixture's members are destroyed.
class MainWindowViewGuiTest : public ::testing::Test {
protected:
    MainWindowViewGuiTest()
        : m_store({m_sandbox / "Varnisk.ini", m_sandbox / "Lorvex.ini", m_sandbox / "registry.ini"},
                  nullptr) {
        // Marks every column index from 0 to kDeviceColumnCount - 1 as visible. The file has to
        // exist before Open() hands the store to the window.
        std::string ini = "[Varnisk]\n";
        for (int k = 0; k < kDeviceColumnCount; ++k)
            ini += "DEV_LIST_IDX_VISIBLE_" + std::to_string(k) + "=1\n";
        m_sandbox.Write("Varnisk.ini", ini);
    }
    ~MainWindowViewGuiTest() override {
        if (m_window) {
            // Close() does not delete a wx top-level window at once; deletion waits for the event
            // loop. Events therefore run until the weak reference turns null, while the members
            // that the window's callbacks use are still alive.
            m_window->Close();
            guitest::RunEventsUntil([this] { return !m_window; });
        }
        // A test may have switched the language, so the next one is given English again.
        guitest::UseLanguage(guitest::kEnglish);
    }

    // Builds the window on the fakes and returns only after the device list has filled. The
    // reference is valid only while the window lives; tests that might close it check m_window
    // first.
    CLorvexDlg& Open() {
        CLorvexDlg::Options options;
        options.prompter = &m_prompter;
        options.system_lcid = i18n::kLcidEnglish;
        // Addresses are recorded instead of being opened in a browser.
        options.open_url = [this](const std::string& url) { m_opened.push_back(url); };
        options.adjust_services = [this](ControllerServices& s) {
            s.interfaces = [](int*) {
                return std::vector<platform::InterfaceAddress>{
                    {"pc0", "192.168.77.5", "255.255.255.0"}};
            };
            // The search runs first inside the window's constructor: replies arrive later.
            s.search = [this, loop = &s.ui] {
                for (const FakeDevice& d : m_fleet) {
                    // The reply is built as Name:value lines ending in CRLF, the form that
                    // OnSearchReply is given to parse.
                    const std::string reply = "Device-ID:" + d.id + "\r\nDevice-IP:" + d.ip +
                                              "\r\nDevice-WebPort:" + d.web_port +
                                              "\r\nDevice-Solution:nxp\r\n";
                    // m_window is still null while the constructor runs, because the assignment
                    // happens after new returns. Posting delays the handler until events run, and
                    // reply is captured by copy because the local is gone by then.
                    loop->Post([this, reply] {
                        discovery::OnSearchReply(m_window->Controller().Table(), reply, 0);
                    });
                }
            };
            // Records "id command" and reports success; the third argument is ignored.
            s.send_command = [this](const std::string& id, const std::string& command,
                                    const std::string&) {
                m_sent.push_back(id + " " + command);
                return true;
            };
            // Each query fails and leaves its output string untouched.
            s.query_command = [](const std::string&, const std::string&, const std::string&,
                                 std::string&) { return false; };
            s.background_threads = false;
        };
        // No delete is needed: wx destroys the window after Close(), and the weak reference does
        // not own it.
        m_window = new CLorvexDlg(m_store, options);
        m_window->Move(0, 0);
        m_window->Show();
        // Waits for one row per fake device, three by default, so tests can address rows
        // immediately. EXPECT is used because ASSERT cannot return from a function with a return
        // value.
        EXPECT_TRUE(guitest::RunEventsUntil([this] {
            return m_window->DeviceList().GetItemCount() == static_cast<int>(m_fleet.size());
        }));
        return *m_window;
    }
    // Column 1 holds the message; column 0 holds the time.
    std::vector<std::string> LogTexts() const {
        std::vector<std::string> lines;
        for (long row = 0; row < m_window->LogList().GetItemCount(); ++row)
            lines.push_back(FromWx(m_window->LogList().GetItemText(row, 1)));
        return lines;
    }
    // Searching from -1 includes row 0, and the result is -1 when no row is highlighted.
    long HighlightedLogRow() const {
        return m_window->LogList().GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    }

    // Must stay declared before m_store, whose constructor arguments are paths inside it; members
    // are initialised in declaration order.
    testsupport::Sandbox m_sandbox;
    settings::CSettingsStore m_store;
    ScriptedPrompter m_prompter;
    // One usable port, one missing and one above 65535. The double-click test depends on these
    // three cases, and the tick test on there being exactly three rows.
    std::vector<FakeDevice> m_fleet{{"D9", "192.168.77.9", "8080"},
                                    {"D10", "192.168.77.10", ""},
                                    {"D2", "192.168.77.2", "99999"}};
    std::vector<std::string> m_sent;
    std::vector<std::string> m_opened;
    // Becomes null when wx deletes the window, which is how the destructor and the Escape test
    // notice that it is gone.
    wxWeakRef<CLorvexDlg> m_window;
};

TEST_F(MainWindowViewGuiTest, TheLogFollowsNewLinesOnlyWhileItsLastLineIsHighlighted) {
    CLorvexDlg& window = Open();
    // Lines logged while the window opened would shift the row numbers expected below.
    window.ClearLog();
    window.AddLog("first");
    EXPECT_EQ(HighlightedLogRow(), 0) << "an empty log follows";
    window.AddLog("second");
    EXPECT_EQ(HighlightedLogRow(), 1);
    window.LogList().SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    window.AddLog("third");
    EXPECT_EQ(HighlightedLogRow(), 0) << "the user's older line keeps the highlight";
    // Row 2 is the last line again, so following resumes. The helper returns the first highlighted
    // row, so the 3 expected next also shows that row 2 lost its highlight.
    window.LogList().SetItemState(2, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    window.AddLog("fourth");
    EXPECT_EQ(HighlightedLogRow(), 3);
    EXPECT_EQ(LogTexts(), (std::vector<std::string>{"first", "second", "third", "fourth"}));
    const std::string time = FromWx(window.LogList().GetItemText(0, 0));
    EXPECT_EQ(time.size(), 19u) << time;  // 2024-05-01 08:30:00
}

TEST_F(MainWindowViewGuiTest, CellsAreWrittenByLogicalColumnOnlyWhereShown) {
    CLorvexDlg& window = Open();
    const int row = 0;
    window.SetCellText(row, kColumnStatus, "done");
    EXPECT_EQ(window.CellText(row, kColumnStatus), "done");
    // ColumnPos() maps a logical column to its place in the list, so the drawn cell has to be
    // looked up through it.
    const int status_position = window.Controller().ColumnPos()[kColumnStatus];
    EXPECT_EQ(FromWx(window.DeviceList().GetItemText(row, status_position)), "done");
    // Solution (5) is always hidden: nothing is written anywhere.
    std::vector<wxString> before;
    // A snapshot of the whole row catches a stray write in any column, not just the one addressed.
    for (int c = 0; c < window.DeviceList().GetColumnCount(); ++c)
        before.push_back(window.DeviceList().GetItemText(row, c));
    window.SetCellText(row, kColumnSolution, "hidden");
    window.SetCellText(row, 30, "out of range");
    window.SetCellText(99, kColumnStatus, "no such row");
    for (int c = 0; c < window.DeviceList().GetColumnCount(); ++c)
        EXPECT_EQ(window.DeviceList().GetItemText(row, c), before[static_cast<size_t>(c)]) << c;
    EXPECT_EQ(window.CellText(row, kColumnSolution), "");

    // From a worker the write travels to the UI thread.
    std::thread([&] { window.SetCellText(row, kColumnStatus, "from a worker"); }).join();
    // The UI thread was blocked in join(), so SetCellText must not wait for it or both would hang.
    // The write may still be queued when join() returns, hence the event loop here.
    EXPECT_TRUE(guitest::RunEventsUntil(
        [&] { return window.CellText(row, kColumnStatus) == "from a worker"; }));
}

TEST_F(MainWindowViewGuiTest, BusyRunsDisableTheirToolbarButtonsAndTheStyleCommand) {
    CLorvexDlg& window = Open();
    wxToolBar& toolbar = *window.GetToolBar();
    wxMenuItem* style = window.GetMenuBar()->FindItem(ToWxId(cmd::kDeviceListStyle));
    window.Controller().SetBusy(true);
    // No menu is opened in this test, so the refresh of its items is called directly.
    window.UpdateMenuState(*style->GetMenu());
    for (const int command :
         {cmd::kSetIp, cmd::kAdditionalFunction, cmd::kUpdate, cmd::kRestoreDefault})
        EXPECT_FALSE(toolbar.GetToolEnabled(ToWxId(command))) << command;
    EXPECT_TRUE(toolbar.GetToolEnabled(ToWxId(cmd::kRefresh)));
    EXPECT_FALSE(style->IsEnabled());
    // The wx busy cursor is counted for the whole application, so SetBusy(false) must release what
    // SetBusy(true) took; otherwise it would stay on in later tests.
    EXPECT_TRUE(wxIsBusy());
    window.Controller().SetBusy(false);
    window.UpdateMenuState(*style->GetMenu());
    EXPECT_TRUE(toolbar.GetToolEnabled(ToWxId(cmd::kSetIp)));
    EXPECT_TRUE(style->IsEnabled());
    EXPECT_FALSE(wxIsBusy());
}

// The list's keys reach the controller while the list has the focus; F5 from anywhere.
TEST_F(MainWindowViewGuiTest, ListKeysAndTheListMenuReachTheController) {
    CLorvexDlg& window = Open();
    wxListCtrl& list = window.DeviceList();
    const int rows = list.GetItemCount();
    ASSERT_GT(rows, 1);
    // The row is looked up by device id, so the test does not depend on the list's order.
    int row = -1;
    for (int r = 0; r < rows; ++r)
        if (window.CellText(r, kColumnId) == "D9") row = r;
    ASSERT_GE(row, 0);
    // Sets or clears the highlight on every row, leaving D9 as the only one for the commands to
    // act on.
    for (int r = 0; r < rows; ++r)
        list.SetItemState(r, r == row ? wxLIST_STATE_SELECTED : 0, wxLIST_STATE_SELECTED);
    window.DeviceList().RowArea()->SetFocus();
    // The condition is never true, so this simply runs events for the given time and lets the
    // focus change arrive.
    guitest::RunEventsUntil([] { return false; }, 100);
    // Sends the key to the window as a wxEVT_CHAR_HOOK event, the one wx offers before normal key
    // handling. Control is the only modifier carried over.
    const auto press = [&](int key, int modifiers) {
        wxKeyEvent event(wxEVT_CHAR_HOOK);
        event.m_keyCode = key;
        event.m_controlDown = (modifiers & wxMOD_CONTROL) != 0;
        event.SetEventObject(&window);
        window.GetEventHandler()->ProcessEvent(event);
    };
    // The caller owns the menu returned by CreateListMenu().
    std::unique_ptr<wxMenu> menu(window.CreateListMenu());
    ASSERT_EQ(menu->GetMenuItemCount(), 11u) << "eight items, three separators";
    EXPECT_EQ(FromWx(menu->FindItem(ToWxId(cmd::kListCopyIp))->GetItemLabel()), "Copy IP");
    EXPECT_TRUE(menu->FindItem(ToWxId(cmd::kListOpenWebPage))->IsEnabled());

    m_opened.clear();
    press(WXK_RETURN, wxMOD_NONE);
    EXPECT_EQ(m_opened, std::vector<std::string>{"http://192.168.77.9:8080"});
    press(WXK_SPACE, wxMOD_NONE);
    EXPECT_TRUE(list.IsItemChecked(row));
    // Space has already ticked the D9 row, so Ctrl+A has to set ticks rather than toggle them for
    // every row to end up ticked.
    press('A', wxMOD_CONTROL);
    for (int r = 0; r < rows; ++r) EXPECT_TRUE(list.IsItemChecked(r)) << r;
}

TEST_F(MainWindowViewGuiTest, DoubleClickOpensTheHighlightedDevicesPageOnlyForAUsablePort) {
    CLorvexDlg& window = Open();
    struct Case {
        const char* id;
        const char* url;  // nullptr: nothing opens
    };
    const std::array<Case, 3> cases = {{
        {"D9", "http://192.168.77.9:8080"},
        {"D10", "http://192.168.77.10:80"},  // no web port: 80
        {"D2", nullptr},                     // 99999 is no port
    }};
    for (const Case& c : cases) {
        m_opened.clear();
        int row = -1;
        for (int r = 0; r < window.DeviceList().GetItemCount(); ++r)
            if (window.CellText(r, kColumnId) == c.id) row = r;
        ASSERT_GE(row, 0);
        for (int r = 0; r < window.DeviceList().GetItemCount(); ++r)
            window.DeviceList().SetItemState(r, r == row ? wxLIST_STATE_SELECTED : 0,
                                             wxLIST_STATE_SELECTED);
        // A double click on the row, as the list receives it.
        wxRect rect;
        ASSERT_TRUE(window.DeviceList().GetItemRect(row, rect));
        wxMouseEvent click(wxEVT_LEFT_DCLICK);
        // GetItemRect answers in the list's coordinates, but the event goes to the row area.
        // Subtracting that child's origin converts the row's centre: with the area at y 24, a
        // centre at y 34 becomes y 10.
        click.SetPosition(rect.GetPosition() + wxPoint(rect.width / 2, rect.height / 2) -
                          window.DeviceList().RowArea()->GetPosition());
        click.SetEventObject(window.DeviceList().RowArea());
        window.DeviceList().RowArea()->GetEventHandler()->ProcessEvent(click);
        // For D2 there is no event to wait for, so a fixed wait gives a wrongly opened page time
        // to show up.
        guitest::RunEventsUntil([] { return false; }, 100);
        EXPECT_EQ(m_opened, c.url ? std::vector<std::string>{c.url} : std::vector<std::string>{})
            << c.id;
    }
}

TEST_F(MainWindowViewGuiTest, SelectAllAndSelectInvertTickTheRows) {
    CLorvexDlg& window = Open();
    const auto ticks = [&] {
        std::vector<bool> t;
        for (int r = 0; r < window.DeviceList().GetItemCount(); ++r)
            t.push_back(window.IsRowTicked(r));
        return t;
    };
    // SetValue() changes a wxCheckBox without sending an event, so the click's event is built and
    // sent by hand.
    const auto click = [&](int id, bool value) {
        auto* box = static_cast<wxCheckBox*>(window.Control(id));
        box->SetValue(value);
        wxCommandEvent event(wxEVT_CHECKBOX, id);
        event.SetEventObject(box);
        event.SetInt(value ? 1 : 0);
        box->ProcessWindowEvent(event);
    };
    click(ctrl::kSelectAll, true);
    EXPECT_EQ(ticks(), (std::vector<bool>{true, true, true}));
    // Unticking the middle row makes a mixed pattern, true-false-true, so inverting it cannot be
    // confused with ticking or clearing all rows.
    window.SetRowTicked(1, false);
    click(ctrl::kSelectInvert, true);
    EXPECT_EQ(ticks(), (std::vector<bool>{false, true, false}));
    click(ctrl::kSelectInvert, false);  // the box's own state does not matter
    EXPECT_EQ(ticks(), (std::vector<bool>{true, false, true}));
    click(ctrl::kSelectAll, false);
    EXPECT_EQ(ticks(), (std::vector<bool>{false, false, false}));
}

TEST_F(MainWindowViewGuiTest, EnterAndEscapeLeaveTheWindowOpen) {
    CLorvexDlg& window = Open();
    wxWindow* user = window.Control(ctrl::kUser);
    // Each key is sent to the edit at all three stages of wx key handling, since a dialog's
    // default Escape or Enter action could be triggered at more than one of them.
    for (const int key : {WXK_ESCAPE, WXK_RETURN, WXK_NUMPAD_ENTER}) {
        for (const auto type : {wxEVT_CHAR_HOOK, wxEVT_KEY_DOWN, wxEVT_CHAR}) {
            wxKeyEvent press(type);
            press.m_keyCode = key;
            press.SetEventObject(user);
            user->GetEventHandler()->ProcessEvent(press);
        }
        guitest::RunEventsUntil([] { return false; }, 50);
        // Events have just run, so a pending close would have taken effect. This has to be an
        // ASSERT: once m_window is null, window is a dangling reference and the next checks would
        // use it.
        ASSERT_TRUE(m_window) << key;
        EXPECT_TRUE(window.IsShown()) << key;
        EXPECT_FALSE(window.Controller().IsClosed()) << key;
    }
}

TEST_F(MainWindowViewGuiTest, EveryLanguageFitsAtTheSmallestSizeAndWhenResized) {
    CLorvexDlg& window = Open();
    for (const int command :
         {cmd::kLanguageEnglish, cmd::kLanguageChinese, cmd::kLanguageTurkish}) {
        window.RunCommand(command);
        // Read again after every switch, because the texts of each language change how much room
        // the window needs.
        const wxSize smallest = window.GetMinSize();
        for (const wxSize size : {smallest, wxSize(smallest.x + 300, smallest.y + 200)}) {
            window.SetSize(size);
            // Lets the resize reach the layout before anything is measured.
            ui::wx::SettleWindows();
            const wxWindow& panel = *window.DeviceList().GetParent();
            EXPECT_EQ(guitest::LayoutProblems(*window.DeviceList().GetParent()),
                      std::vector<std::string>{})
                << command << " at " << size.x << "x" << size.y;
            // Three panel rows between the lists; the list takes the room above the split.
            const MainWindowLayout& layout = window.CurrentLayout();
            // The split is computed from the panel that holds the lists, not from the frame, whose
            // height also includes parts such as the menu and toolbar.
            const int h = panel.GetClientSize().y;
            EXPECT_EQ(layout.split, h - h / 2 + 100);
            // wxRect::GetBottom() is the last row of pixels inside the rectangle: y 100 with
            // height 50 gives 149. Adding 1 gives the edge just past it, which is what the
            // layout's numbers use.
            EXPECT_EQ(window.DeviceList().GetRect().GetBottom() + 1, layout.split - 2);
            EXPECT_EQ(window.LogList().GetRect().GetBottom() + 1, h);
        }
    }
    // Screens of 1280 pixels take the window in every language.
    EXPECT_LE(window.GetMinSize().x, 1280);
    window.RunCommand(cmd::kLanguageEnglish);
}

// The P2P cell's button is drawn on the screen in every language, also after switches.
TEST_F(MainWindowViewGuiTest, TheRowButtonIsDrawnAfterEveryLanguageSwitch) {
    CLorvexDlg& window = Open();
    for (const int command : {cmd::kLanguageEnglish, cmd::kLanguageChinese, cmd::kLanguageTurkish,
                              cmd::kLanguageEnglish}) {
        SCOPED_TRACE(command);
        window.RunCommand(command);
        ASSERT_TRUE(
            guitest::RunEventsUntil([&] { return window.DeviceList().GetItemCount() == 3; }));
        window.SetCellText(0, kColumnP2p, "             Online (ID = DN-D2)");
        // The read-out may add it while search replies keep the list frozen.
        window.BeginListUpdate();
        window.AddRowButton(0, kColumnP2p, "D2", i18n::GetMessage(2067));
        SettleWindows();
        window.EndListUpdate();
        SettleWindows();
        CRowButton* button = window.DeviceList().RowButton("D2");
        ASSERT_NE(button, nullptr);
        EXPECT_TRUE(button->IsShownOnScreen());
        wxWindow& area = *button->GetParent();
        // The cell's own text starts after blanks, right of this part of the button.
        wxRect rect = button->GetRect();
        rect.width = std::min(rect.width, 40);
        EXPECT_GT(guitest::DrawnShare(area, rect, area.GetBackgroundColour()), 0.2)
            << "button at " << rect.x << "," << rect.y << " " << rect.width << "x" << rect.height;
        button->Hide();
        SettleWindows();
        EXPECT_LT(guitest::DrawnShare(area, rect, area.GetBackgroundColour()), 0.05) << "hidden";
        button->Show();
        SettleWindows();
    }
}

}  // namespace
}  // namespace ui::wx
