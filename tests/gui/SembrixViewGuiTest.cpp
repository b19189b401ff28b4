// sembrix-view's window on the test LAN: four camsim cameras play in a grid of four, a camera
// that goes silent and comes back returns to "playing" on its own, and the buttons reach the
// camera. Screenshots go to <build>/screenshots.

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/tglbtn.h>

#include <filesystem>
#include <functional>
#include <string>

#include "lorvex/ui/wx/ScreenCapture.h"
#include "tests/gui/GuiSupport.h"
#include "tests/net/support/Camsim.h"
#include "tests/support/Sandbox.h"
#include "tools/sembrix-view/SourceDialog.h"
#include "tools/sembrix-view/ViewPanel.h"
#include "tools/sembrix-view/ViewerFrame.h"

namespace {

using sembrixview::SourceDialog;
using sembrixview::ViewerFrame;
using sembrixview::ViewPanel;
using sembrixview::ViewSource;
using State = sembrixview::ViewStatus::State;
using testsupport::CamsimControl;

// OpenFourCameras opens views 0 to kCameras - 1, one per entry of kCameraIds, and the tests wait
// on views by that same index.
constexpr int kCameras = 4;
const char* const kCameraIds[kCameras] = {"VIEW1", "VIEW2", "VIEW3", "VIEW4"};

ViewSource Camera(int index) {
    const auto parsed = sembrixview::ParseViewSource(
        "admin:pw@192.168.77.21" + std::to_string(index), ViewSource::Kind::kCamera);
    // The result is used without a look at the parse outcome, so the text above has to stay one
    // that ParseViewSource accepts.
    return *parsed.source;
}

// One line per view, for failure messages. GoogleTest evaluates what is streamed only when the
// check fails, so the text shows the views as they are after the wait has run out.
std::string Describe(ViewerFrame& frame) {
    std::string text;
    for (int i = 0; i < frame.ViewCount(); ++i)
        text += std::string(frame.View(i)->StatusLine().utf8_str()) + "\n";
    return text;
}

// Once the Setup dialog runs modally: lets `fill` set its fields, then presses OK.
void AnswerSetup(std::function<void(SourceDialog&)> fill) {
    // CallAfter only queues the call. It runs in the dialog's own modal loop, so AnswerSetup must
    // be called before the code that opens the dialog, which blocks. `fill` is captured by copy
    // because AnswerSetup has long returned by then.
    wxTheApp->CallAfter([fill] {
        for (wxWindow* top : wxTopLevelWindows) {
            auto* dialog = dynamic_cast<SourceDialog*>(top);
            if (dialog == nullptr || !dialog->IsModal()) continue;
            // Runs before OK is pressed, so a `fill` that calls AnswerSetup again has its next
            // answer queued by the time this OK is refused and the dialog stays open.
            fill(*dialog);
            wxCommandEvent press(wxEVT_BUTTON, wxID_OK);
            press.SetEventObject(dialog->FindWindow(wxID_OK));
            // The event is handled before this returns. As a command event it also travels from
            // the button up to the dialog, so a handler on either of them sees it.
            dialog->FindWindow(wxID_OK)->ProcessWindowEvent(press);
            return;
        }
        // Reached only when no modal SourceDialog was found. The failure is recorded without
        // stopping anything, as this runs inside the event loop and not in the test's body.
        ADD_FAILURE() << "no Setup dialog to answer";
    });
}

// `id` must belong to a text control of the dialog, since the cast is not checked. SetValue sends
// a text event as typing does, which ChangeValue would not.
void SetField(SourceDialog& dialog, int id, const char* text) {
    dynamic_cast<wxTextCtrl*>(dialog.FindWindow(id))->SetValue(text);
}

// The sandbox is a member, so it goes away after TearDown: the window, which writes its settings
// and media there, is told to go first.
class SembrixViewGuiTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here skips the test's body but not TearDown, which then finds m_frame
        // still null.
        ASSERT_EQ(testsupport::Env("LORVEX_TESTLAN"), "1") << "run me through tests/net/testlan";
    }

    void OpenFourCameras() {
        ViewerFrame::Setup setup;
        setup.settings.grid = 4;
        for (int i = 0; i < kCameras; ++i) setup.settings.views.emplace_back(Camera(i));
        Open(std::move(setup));
    }

    // Overwrites the media folder and the settings path whatever the caller put there, so both lie
    // in the sandbox. A test that wants to see the saved settings reads views.json.
    void Open(ViewerFrame::Setup setup) {
        setup.media_dir = m_sandbox / "media";
        setup.settings_path = m_sandbox / "views.json";
        // wx deletes a top-level window itself after Destroy(), so no smart pointer may own it.
        m_frame = new ViewerFrame(std::move(setup));
        m_frame->SetSize(1024, 760);
        m_frame->Move(0, 0);
        m_frame->Show();
    }

    void TearDown() override {
        if (m_frame != nullptr) {
            // Destroy() on a frame puts the deletion off until the event loop gets to it. The
            // events are run here, so that no window is left over for the next test.
            m_frame->Destroy();
            ui::wx::SettleWindows();
        }
    }

    // The view is asked again at each poll, so the wait follows the state as events change it.
    bool WaitForState(int view, State state, int timeout_ms) {
        return guitest::RunEventsUntil([&] { return m_frame->View(view)->State() == state; },
                                       timeout_ms);
    }

    // True only when the views all play at the same poll, not one after the other. With no views
    // it would be true at once, so the number of views has to be checked before it is relied on.
    bool WaitForAllPlaying(int timeout_ms) {
        return guitest::RunEventsUntil(
            [&] {
                for (int i = 0; i < m_frame->ViewCount(); ++i) {
                    if (m_frame->View(i)->State() != State::kPlaying) return false;
                }
                return true;
            },
            timeout_ms);
    }

    testsupport::Sandbox m_sandbox;
    ViewerFrame* m_frame = nullptr;
};

TEST_F(SembrixViewGuiTest, FourCamerasPlayAndASilencedOneComesBackOnItsOwn) {
    OpenFourCameras();
    // Without this an empty window would pass the wait below.
    ASSERT_EQ(m_frame->ViewCount(), kCameras);
    ASSERT_TRUE(WaitForAllPlaying(20'000)) << Describe(*m_frame);
    ui::wx::SettleWindows();
    EXPECT_TRUE(ui::wx::SaveWindowPicture(*m_frame, guitest::ScreenshotPath("sembrix-view-four")));
    // The number shown is the index plus one, so view 1 reads "2". The line names the user and the
    // port but not the password from the address.
    EXPECT_EQ(m_frame->View(1)->StatusLine().utf8_str(),
              std::string("2 · admin@192.168.77.211:554 — playing"));

    // The camera stops answering and streaming, then answers again.
    ASSERT_TRUE(CamsimControl({{"cmd", "silence"}, {"device", kCameraIds[1]}, {"what", "all"}})
                    .value("ok", false));
    // Both states count as lost, because the view may already have gone from one to the other
    // between two polls.
    EXPECT_TRUE(guitest::RunEventsUntil(
        [&] {
            const State state = m_frame->View(1)->State();
            return state == State::kReconnecting || state == State::kOffline;
        },
        8'000))
        << Describe(*m_frame);
    ui::wx::SettleWindows();
    EXPECT_TRUE(
        ui::wx::SaveWindowPicture(*m_frame, guitest::ScreenshotPath("sembrix-view-camera-lost")));
    // Checked only after view 1 has noticed its loss, so it shows that the trouble of one camera
    // leaves the others playing.
    for (const int other : {0, 2, 3})
        EXPECT_EQ(m_frame->View(other)->State(), State::kPlaying) << Describe(*m_frame);

    // Only camsim is told something here. Nothing is pressed in the window, so the return to
    // playing has to come from the viewer itself.
    ASSERT_TRUE(CamsimControl({{"cmd", "answer"}, {"device", kCameraIds[1]}}).value("ok", false));
    EXPECT_TRUE(WaitForState(1, State::kPlaying, 25'000)) << Describe(*m_frame);
    // A short wait is enough, as the others should never have stopped.
    EXPECT_TRUE(WaitForAllPlaying(1'000)) << Describe(*m_frame);
}

TEST_F(SembrixViewGuiTest, ButtonsReachTheCameraAndWriteFiles) {
    OpenFourCameras();
    ASSERT_TRUE(WaitForState(0, State::kPlaying, 20'000)) << Describe(*m_frame);
    ViewPanel& view = *m_frame->View(0);

    // PTZ moves while the button is held and stops when it is let go.
    wxButton* up = view.Button(ViewPanel::kPtzUpButton);
    ASSERT_NE(up, nullptr);
    // Asks camsim anew on each call, since the polls below wait for the answer to change. `answer`
    // is const, and there [] needs a key that exists, so the device must be one that has an "rtsp"
    // entry.
    auto ptz = [&] {
        const auto answer = CamsimControl({{"cmd", "get"}, {"device", kCameraIds[0]}});
        return answer["devices"][0]["rtsp"]["ptz"];
    };
    wxMouseEvent down(wxEVT_LEFT_DOWN);
    up->ProcessWindowEvent(down);
    // The button is let go only after camsim has seen the start, otherwise the stop could replace
    // it before a poll looks. The default of -1 keeps a missing field from passing for a real
    // value.
    EXPECT_TRUE(guitest::RunEventsUntil([&] { return ptz().value("action", -1) == 1; }, 3'000))
        << ptz().dump();
    EXPECT_EQ(ptz().value("value", -1), 1);
    wxMouseEvent release(wxEVT_LEFT_UP);
    up->ProcessWindowEvent(release);
    // Here 0 is the value waited for, so a default of 0 would pass on a missing field.
    EXPECT_TRUE(guitest::RunEventsUntil([&] { return ptz().value("value", -1) == 0; }, 3'000))
        << ptz().dump();

    // Talk on and off reaches the camera.
    auto* talk = dynamic_cast<wxToggleButton*>(view.FindWindow(ViewPanel::kTalkButton));
    ASSERT_NE(talk, nullptr);
    auto talkEnabled = [&] {
        return CamsimControl({{"cmd", "get"}, {"device", kCameraIds[0]}})["devices"][0]["rtsp"]
            .value("talk_enable", -1);
    };
    wxCommandEvent talkToggle(wxEVT_TOGGLEBUTTON, ViewPanel::kTalkButton);
    talkToggle.SetEventObject(talk);
    // SetValue changes the button but sends no event, so the toggle event is sent by hand. The
    // button comes first, so that a handler that reads its value finds the new one.
    talk->SetValue(true);
    talk->ProcessWindowEvent(talkToggle);
    EXPECT_TRUE(guitest::RunEventsUntil([&] { return talkEnabled() == 1; }, 3'000));
    EXPECT_NE(view.StatusLine().Find("talking"), wxNOT_FOUND) << view.StatusLine().utf8_str();
    talk->SetValue(false);
    talk->ProcessWindowEvent(talkToggle);
    EXPECT_TRUE(guitest::RunEventsUntil([&] { return talkEnabled() == 0; }, 3'000));

    // An alarm of the camera shows on its status line, text and all.
    ASSERT_TRUE(CamsimControl({{"cmd", "alarm"},
                               {"device", kCameraIds[0]},
                               {"type", 8},
                               {"text", "MOTION DATE 2027-01-02 04:00:00;zone 3"}})
                    .value("ok", false));
    // The search ends at the semicolon, so "zone 3", which was sent after it, is not part of this
    // check.
    EXPECT_TRUE(guitest::RunEventsUntil(
        [&] {
            return view.StatusLine().Find("alarm: MOTION DATE 2027-01-02 04:00:00;") != wxNOT_FOUND;
        },
        5'000))
        << view.StatusLine().utf8_str();

    // A record of a few seconds and a snapshot land under the media folder.
    auto* record = dynamic_cast<wxToggleButton*>(view.FindWindow(ViewPanel::kRecordButton));
    ASSERT_NE(record, nullptr);
    record->SetValue(true);
    wxCommandEvent toggle(wxEVT_TOGGLEBUTTON, ViewPanel::kRecordButton);
    toggle.SetEventObject(record);
    record->ProcessWindowEvent(toggle);
    // No events run between the toggle and this line, so the handler itself has to put "recording"
    // on the status line.
    EXPECT_NE(view.StatusLine().Find("recording"), wxNOT_FOUND) << view.StatusLine().utf8_str();
    // The condition never holds, so this is a plain wait of 2.5 seconds during which events go on
    // being handled, as a blocking sleep would not allow.
    guitest::RunEventsUntil([] { return false; }, 2'500);
    wxCommandEvent snap(wxEVT_BUTTON, ViewPanel::kSnapshotButton);
    // Pressed while the record is still running, so the snapshot has to work beside it.
    view.Button(ViewPanel::kSnapshotButton)->ProcessWindowEvent(snap);
    record->SetValue(false);
    record->ProcessWindowEvent(toggle);
    // The report is waited for before the files are counted, as the record is expected to be
    // complete by then.
    EXPECT_TRUE(guitest::RunEventsUntil(
        [&] { return m_frame->LastReport().Find("record saved as") != wxNOT_FOUND; }, 3'000))
        << m_frame->LastReport().utf8_str();

    // Counts non-empty files at any depth whose name ends in `suffix`. When the folder does not
    // exist yet, the error code makes the loop run zero times and the count is 0.
    auto files = [&](const std::string& suffix) {
        int count = 0;
        std::error_code ec;
        for (const auto& entry :
             std::filesystem::recursive_directory_iterator(m_sandbox / "media", ec)) {
            const std::string name = entry.path().filename().string();
            // The length is compared first, since the subtraction below would wrap for a shorter
            // name. For "-Snap.jpg", 9 characters, a name needs at least 10, so something must
            // stand before the suffix.
            if (entry.is_regular_file() && name.size() > suffix.size() &&
                name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0 &&
                entry.file_size() > 0)
                ++count;
        }
        return count;
    };
    // Polled, as nothing has told that the snapshot is written. The record needs no wait after its
    // report. Both counts are exact, so a second file of either kind fails too.
    EXPECT_TRUE(guitest::RunEventsUntil([&] { return files("-Snap.jpg") == 1; }, 3'000));
    EXPECT_EQ(files("-Manual.mp4"), 1);
}

TEST_F(SembrixViewGuiTest, ARememberedViewAsksForItsPasswordThroughSetup) {
    // What the last run remembered, read back: sources without passwords.
    ViewerFrame::Setup setup;
    setup.settings.grid = 1;
    ViewSource source = Camera(2);
    source.name = "Yard";
    setup.settings.views.emplace_back(source);
    ASSERT_EQ(sembrixview::SaveSettings(m_sandbox / "views.json", setup.settings), "");
    auto loaded = sembrixview::LoadSettings(m_sandbox / "views.json");
    ASSERT_TRUE(loaded.problems.empty());
    // The window gets what was read back, not what was written. Camera(2) has a password, and the
    // view needs one below because it was lost on the way through the file.
    setup.settings = loaded.settings;
    Open(std::move(setup));
    ViewPanel& view = *m_frame->View(0);
    EXPECT_EQ(view.State(), State::kNeedsPassword);
    EXPECT_EQ(view.Point(), nullptr) << "no login is tried without a password";

    // A bad address is refused with its reason and the dialog stays; then the password.
    bool refused = false;
    // The first answer queues the second and then presses OK with an address that has a space in
    // it. The second one finds the same dialog still open. Capturing by reference works because
    // EditSource returns only after both have run.
    AnswerSetup([&](SourceDialog& dialog) {
        SetField(dialog, SourceDialog::kAddressEdit, "192.168.77.212 x");
        SetField(dialog, SourceDialog::kPasswordEdit, "pw");
        AnswerSetup([&](SourceDialog& again) {
            const wxString problem =
                dynamic_cast<wxStaticText*>(again.FindWindow(SourceDialog::kProblemText))
                    ->GetLabel();
            // Kept for a check after the dialog has closed: if the second answer never runs,
            // `refused` stays false and the test fails.
            refused = problem.Find("no host name") != wxNOT_FOUND;
            EXPECT_TRUE(again.IsModal());
            ui::wx::SaveWindowPicture(again, guitest::ScreenshotPath("sembrix-view-setup"));
            // Only the address is mended, so the password typed the first time has to be still in
            // its field.
            SetField(again, SourceDialog::kAddressEdit, "192.168.77.212");
        });
    });
    // Blocks until the dialog is closed, which is why the answers are queued above.
    ASSERT_TRUE(view.EditSource());
    EXPECT_TRUE(refused);
    EXPECT_TRUE(WaitForState(0, State::kPlaying, 20'000)) << Describe(*m_frame);
    ASSERT_TRUE(view.Source());
    // The name was never typed into the dialog, so it has to come from the remembered source.
    EXPECT_EQ(view.Source()->name, "Yard");

    // Remembered again, still without the password.
    const std::string saved = testsupport::ReadFile(m_sandbox / "views.json");
    EXPECT_NE(saved.find("192.168.77.212"), std::string::npos) << saved;
    // The quotes are part of the search, so that the letters inside another word do not count.
    EXPECT_EQ(saved.find("\"pw\""), std::string::npos) << saved;
}

TEST_F(SembrixViewGuiTest, ARecorderChannelPlaysLiveAndBackWithPauseSpeedAndPosition) {
    ViewerFrame::Setup setup;
    setup.settings.grid = 4;
    // The first source is channel 0 live, the second channel 1 as playback. The grid of four
    // leaves views 2 and 3 without a source, and view 2 is used for that below.
    for (const char* text :
         {"guard:nvrpw@192.168.77.220/0", "guard:nvrpw@192.168.77.220/1/playback"})
        setup.settings.views.emplace_back(
            *sembrixview::ParseViewSource(text, ViewSource::Kind::kRecorder).source);
    Open(std::move(setup));
    ASSERT_TRUE(WaitForState(0, State::kPlaying, 20'000)) << Describe(*m_frame);
    ASSERT_TRUE(WaitForState(1, State::kPlaying, 20'000)) << Describe(*m_frame);
    ViewPanel& live = *m_frame->View(0);
    ViewPanel& playback = *m_frame->View(1);
    EXPECT_FALSE(live.FindWindow(ViewPanel::kPauseButton)->IsShownOnScreen());
    EXPECT_FALSE(live.FindWindow(ViewPanel::kTalkButton)->IsEnabled()) << "no talk to a recorder";
    for (const int id : {ViewPanel::kSnapshotButton, ViewPanel::kRecordButton,
                         ViewPanel::kTalkButton, ViewPanel::kPtzUpButton})
        EXPECT_FALSE(m_frame->View(2)->FindWindow(id)->IsEnabled())
            << "a view without source, " << id;
    ASSERT_TRUE(playback.FindWindow(ViewPanel::kPauseButton)->IsShownOnScreen());

    auto recorder = [] {
        return CamsimControl({{"cmd", "recorder"}, {"device", "NVR1"}})["devices"][0];
    };
    // The playback of channel 1, or an empty object when there is none, so that value() gives its
    // default instead of throwing.
    auto played = [&] {
        // The answer is kept in a variable because the loop refers into it; a temporary would be
        // gone before the first round.
        const nlohmann::json state = recorder();
        for (const auto& one : state["playbacks"]) {
            if (one.value("channel", -1) == 1) return one;
        }
        return nlohmann::json::object();
    };
    ASSERT_FALSE(played().empty()) << recorder().dump();

    // Seek: the slider's position goes to the recorder.
    auto* slider = dynamic_cast<wxSlider*>(playback.FindWindow(ViewPanel::kPositionSlider));
    ASSERT_NE(slider, nullptr);
    slider->SetValue(1800);
    // SetValue moves the slider without an event, so the one a user's drag would end with is sent
    // by hand, with the same position.
    wxScrollEvent changed(wxEVT_SCROLL_CHANGED, ViewPanel::kPositionSlider, 1800);
    changed.SetEventObject(slider);
    slider->ProcessWindowEvent(changed);
    // At least 1800 and not exactly, as the playback runs on between the seek and the poll.
    EXPECT_TRUE(
        guitest::RunEventsUntil([&] { return played().value("position", 0.0) >= 1800; }, 3'000))
        << played().dump();
    EXPECT_TRUE(guitest::RunEventsUntil([&] { return slider->GetValue() >= 1800; }, 3'000))
        << "the slider follows the recorder's position: " << slider->GetValue();

    // Speed: 4x.
    auto* speed = dynamic_cast<wxChoice*>(playback.FindWindow(ViewPanel::kSpeedChoice));
    ASSERT_NE(speed, nullptr);
    // The item is chosen by its visible text, so it must match the list's entry, with the real
    // multiplication sign. FromUTF8 keeps that sign whatever the locale's encoding is.
    speed->SetStringSelection(wxString::FromUTF8("4×"));
    wxCommandEvent chosen(wxEVT_CHOICE, ViewPanel::kSpeedChoice);
    chosen.SetEventObject(speed);
    speed->ProcessWindowEvent(chosen);
    // The recorder's number for 4x is 2, not the factor itself.
    EXPECT_TRUE(guitest::RunEventsUntil([&] { return played().value("speed", 0) == 2; }, 3'000))
        << played().dump();

    // Pause: the recorder stands still and the view says so.
    auto* pause = dynamic_cast<wxToggleButton*>(playback.FindWindow(ViewPanel::kPauseButton));
    ASSERT_NE(pause, nullptr);
    pause->SetValue(true);
    wxCommandEvent toggle(wxEVT_TOGGLEBUTTON, ViewPanel::kPauseButton);
    toggle.SetEventObject(pause);
    pause->ProcessWindowEvent(toggle);
    // The recorder is asked before the view, so a view that only says "paused" while the playback
    // goes on fails here.
    EXPECT_TRUE(guitest::RunEventsUntil([&] { return played().value("paused", false); }, 3'000))
        << played().dump();
    EXPECT_TRUE(WaitForState(1, State::kPaused, 3'000)) << Describe(*m_frame);
    ui::wx::SettleWindows();
    EXPECT_TRUE(
        ui::wx::SaveWindowPicture(*m_frame, guitest::ScreenshotPath("sembrix-view-recorder")));

    // PTZ on the live channel goes through the recorder: "up" is its action 0.
    wxMouseEvent down(wxEVT_LEFT_DOWN);
    live.Button(ViewPanel::kPtzUpButton)->ProcessWindowEvent(down);
    EXPECT_TRUE(guitest::RunEventsUntil(
        [&] {
            // Taken once, so that channel and action come from the same answer. Both are expected
            // to be 0, hence the defaults of -1.
            const auto ptz = recorder()["ptz"];
            return ptz.value("channel", -1) == 0 && ptz.value("action", -1) == 0;
        },
        3'000))
        << recorder()["ptz"].dump();
    wxMouseEvent up(wxEVT_LEFT_UP);
    live.Button(ViewPanel::kPtzUpButton)->ProcessWindowEvent(up);
    // After the release the recorder reports action 255, while a camera reached directly is
    // checked by its value going to 0.
    EXPECT_TRUE(guitest::RunEventsUntil(
        [&] { return recorder()["ptz"].value("action", -1) == 255; }, 3'000))
        << "let go, the recorder stops it: " << recorder()["ptz"].dump();
}

}  // namespace
