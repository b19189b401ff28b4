/*
 * Opens the real dialogs in a running wx application and checks their layout, their texts and the
 * values they hand back. Most tests follow one path: build a dialog from a values struct, change
 * its controls, call TransferDataFromWindow, then compare Values() and the messages collected by
 * the fixture. The message hook and the language are shared by the whole process, so the fixture
 * sets them before a test and resets them afterwards. The last tests go through WxPrompter
 * instead, once with modal dialogs and once from a worker thread.
 */
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>
#include <wx/toplevel.h>

#include <array>
#include <atomic>
#include <functional>
#include <thread>

#include "common/platform/Ipv4.h"
#include "lorvex/i18n/MessageTable.h"
#include "lorvex/ui/wx/CAudioDlg.h"
#include "lorvex/ui/wx/CChannelSettingDlg.h"
#include "lorvex/ui/wx/CDevAffiFunDlg.h"
#include "lorvex/ui/wx/CEnableDlg.h"
#include "lorvex/ui/wx/CIpSettingDlg.h"
#include "lorvex/ui/wx/CListStyleDlg.h"
#include "lorvex/ui/wx/CLowLightDlg.h"
#include "lorvex/ui/wx/CNvrSettingDlg.h"
#include "lorvex/ui/wx/CVideoStandardDlg.h"
#include "lorvex/ui/wx/ScreenCapture.h"
#include "lorvex/ui/wx/WxPrompter.h"
#include "lorvex/ui/wx/WxText.h"
#include "tests/gui/GuiSupport.h"

namespace ui::wx {
namespace {

using guitest::kChinese;
using guitest::kEnglish;
using guitest::kTurkish;

// Meant for literals in the tests: a text that does not parse has no fallback value here.
uint32_t Ip(const char* text) {
    return platform::ParseIpv4(text).value();
}

// Starts with every column hidden, so that whatever is visible comes from ForceStartupVisibility
// alone.
ColumnFlags FirstStartColumns() {
    ColumnFlags visible;
    visible.fill(false);
    ForceStartupVisibility(visible);
    return visible;
}

// Holds a recipe instead of a finished dialog, so that each language run can build its own window
// after the language has been switched.
struct DialogCase {
    int id;
    std::function<CLorvexDialog*()> make;
};

// With this solution, CPU and sensor type 2 the additional function dialog opens on the sensor
// IMX122, which the test of that dialog relies on.
discovery::DeviceInfo AffiCamera() {
    discovery::DeviceInfo copy;
    copy.ID = "CAM1";
    copy.Solution = "hisi";
    copy.SensorType = 2;
    copy.Cpu = "8135S";
    return copy;
}

// The static array stores only the factories. No window exists until make is called, and each call
// gives a new dialog that the caller must destroy; Shown does that.
const std::array<DialogCase, 9>& Dialogs() {
    static const std::array<DialogCase, 9> dialogs = {{
        {132, [] { return new CIpSettingDlg(nullptr, Ip("192.168.1.64")); }},
        {174, [] { return new CEnableDlg(nullptr, EnableDialog::Defaults("IP ADAPTIVE")); }},
        {179, [] { return new CAudioDlg(nullptr, AudioValues{}); }},
        {180, [] { return new CLowLightDlg(nullptr, LowLightValues{}); }},
        {178, [] { return new CVideoStandardDlg(nullptr, VideoStandardValues{}); }},
        {146, [] { return new CNvrSettingDlg(nullptr, NvrSettingValues{}); }},
        {172,
         [] {
             // A fixed time instead of the current one, so that the dialog starts from the same
             // value on each run.
             return new CChannelSettingDlg(nullptr, ChannelSettingValues::Defaults(1'714'552'200));
         }},
        {157, [] { return new CListStyleDlg(nullptr, FirstStartColumns()); }},
        {131,
         [] { return new CDevAffiFunDlg(nullptr, DevAffiFunValues::FromConfig(AffiCamera())); }},
    }};
    return dialogs;
}

// Destroys a dialog when the test ends, whatever it asserts.
struct Shown {
    // Shows the dialog without a modal loop, so the test keeps control. The windows must settle
    // before sizes, positions or pictures are read, because layout is finished only while events
    // are handled.
    explicit Shown(CLorvexDialog* d) : dialog(d) {
        dialog->Show();
        SettleWindows();
    }
    // Destroy is the wx way to end a top-level window: it puts off the deletion until pending
    // events are done, which a plain delete would not.
    ~Shown() { dialog->Destroy(); }
    CLorvexDialog* dialog;
};

class DialogGuiTest : public ::testing::Test {
protected:
    // Each test starts in English, and messages land in m_messages in the order they were raised.
    // A test can thus check a refusal by its text without anyone having to close a message box.
    void SetUp() override {
        guitest::UseLanguage(kEnglish);
        CLorvexDialog::SetMessageHook(
            [this](wxWindow*, const std::string& text) { m_messages.push_back(text); });
    }
    // The hook holds a pointer to this fixture, so it must be gone before the fixture is. The
    // language is reset as well, since the screenshot test leaves its own one selected.
    void TearDown() override {
        CLorvexDialog::SetMessageHook(nullptr);
        guitest::UseLanguage(kEnglish);
    }
    std::vector<std::string> m_messages;
};

// Adds the language as parameter to the common fixture; SetUp still selects English first, and the
// test body then switches to its own language.
class DialogScreenshots : public DialogGuiTest,
                          public ::testing::WithParamInterface<guitest::Language> {};

TEST_P(DialogScreenshots, EveryDialogIsReadableAndNothingIsCut) {
    const guitest::Language language = GetParam();
    // Without a suitable font the Chinese texts could not be measured or drawn properly, so the
    // run is skipped instead of reporting layout errors that come from the machine.
    if (language.lcid == kChinese.lcid && !guitest::HasChineseFont()) {
        GTEST_SKIP()
            << "no font for Chinese (fc-list :lang=zh is empty): install fonts-wqy-microhei";
    }
    // Must come before make is called in the loop, so that the dialogs are built with the texts of
    // this language.
    guitest::UseLanguage(language);
    for (const DialogCase& c : Dialogs()) {
        Shown shown(c.make());
        // ADD_FAILURE does not stop the test, so a single run lists every problem of every dialog.
        for (const std::string& problem : guitest::LayoutProblems(*shown.dialog)) {
            ADD_FAILURE() << "dialog " << c.id << " (" << language.name << "): " << problem;
        }
        EXPECT_FALSE(shown.dialog->GetTitle().empty()) << "dialog " << c.id << " has no caption";
        // English pictures carry no suffix: dialog 174 is saved as dialog-174 in English and as
        // dialog-174-zh in Chinese.
        const std::string name =
            "dialog-" + std::to_string(c.id) +
            (language.lcid == kEnglish.lcid ? "" : std::string("-") + language.name);
        EXPECT_TRUE(SaveWindowPicture(*shown.dialog, guitest::ScreenshotPath(name))) << name;
    }
}

// The last argument names each run after its language, so the test names end in en, zh or tr.
INSTANTIATE_TEST_SUITE_P(Languages, DialogScreenshots,
                         ::testing::Values(kEnglish, kChinese, kTurkish),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(DialogGuiTest, EnglishTextsReplaceTheDesignedOnes) {
    Shown shown(new CNvrSettingDlg(nullptr, NvrSettingValues{}));
    EXPECT_EQ(FromWx(shown.dialog->GetTitle()), "NVR Platform Setting");
    EXPECT_EQ(FromWx(shown.dialog->FindWindow(1093)->GetLabel()), "Interval");
    EXPECT_EQ(FromWx(shown.dialog->FindWindow(wxID_OK)->GetLabel()), "OK");
}

TEST_F(DialogGuiTest, NvrSettingRefusesAHeartbeatOutOfRangeAndStaysOpen) {
    Shown shown(new CNvrSettingDlg(nullptr, NvrSettingValues{}));
    auto* heartbeat =
        dynamic_cast<wxTextCtrl*>(shown.dialog->FindWindow(NvrSettingDialog::kHeartbeatEdit));
    ASSERT_NE(heartbeat, nullptr);
    EXPECT_EQ(FromWx(heartbeat->GetValue()), "5");

    // 0 lies just below the allowed range and 3600 is its upper end. The same dialog takes both
    // values in turn, which shows that a refusal leaves it usable.
    heartbeat->SetValue("0");
    EXPECT_FALSE(shown.dialog->TransferDataFromWindow());
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0], "Please enter an integer between 1 and 3600.");

    heartbeat->SetValue("3600");
    dynamic_cast<wxCheckBox*>(shown.dialog->FindWindow(NvrSettingDialog::kEnableCheck))
        ->SetValue(true);
    EXPECT_TRUE(shown.dialog->TransferDataFromWindow());
    const auto* dialog = static_cast<CNvrSettingDlg*>(shown.dialog);
    // The test touches only the check box and the heartbeat; address and port 554 must come back
    // just as a default NvrSettingValues supplied them.
    EXPECT_EQ(dialog->Values(), (NvrSettingValues{true, Ip("192.168.1.212"), 554, 3600}));
}

TEST_F(DialogGuiTest, AdditionalFunctionShowsTheSensorAndRefusesAHeightItCannotGive) {
    Shown shown(new CDevAffiFunDlg(nullptr, DevAffiFunValues::FromConfig(AffiCamera())));
    auto* sensor =
        dynamic_cast<wxComboBox*>(shown.dialog->FindWindow(DevAffiFunDialog::kSensorCombo));
    auto* height =
        dynamic_cast<wxComboBox*>(shown.dialog->FindWindow(DevAffiFunDialog::kMaxHeightCombo));
    auto* lens = dynamic_cast<wxChoice*>(shown.dialog->FindWindow(DevAffiFunDialog::kLensCombo));
    ASSERT_NE(sensor, nullptr);
    ASSERT_NE(height, nullptr);
    ASSERT_NE(lens, nullptr);
    EXPECT_EQ(FromWx(shown.dialog->GetTitle()), "Set Addtional Function");
    EXPECT_EQ(FromWx(shown.dialog->FindWindow(DevAffiFunDialog::kBootGroup)->GetLabel()),
              "Boot Settings");
    EXPECT_EQ(FromWx(sensor->GetValue()), "IMX122");
    EXPECT_EQ(sensor->GetCount(), 9u);
    // Height and lens open without a choice, so an unset value is not shown as if it were a real
    // setting.
    EXPECT_EQ(FromWx(height->GetValue()), "");
    EXPECT_EQ(lens->GetSelection(), wxNOT_FOUND);
    EXPECT_EQ(FromWx(lens->GetString(1)), "Samll Len");

    // The refusal depends on the pair: 1296 is checked against the sensor selected at that moment,
    // IMX122, and the message names both.
    height->SetValue("1296");
    EXPECT_FALSE(shown.dialog->TransferDataFromWindow());
    EXPECT_EQ(m_messages,
              (std::vector<std::string>{"IMX122 does not support a maximum height of 1296"}));

    height->SetValue("1080");
    lens->SetSelection(2);
    sensor->SetValue("CUSTOM7");  // a name the list lacks is taken as typed
    ASSERT_TRUE(shown.dialog->TransferDataFromWindow());
    const DevAffiFunValues& values = static_cast<CDevAffiFunDlg*>(shown.dialog)->Values();
    EXPECT_EQ(values.sensor, "CUSTOM7");
    EXPECT_EQ(values.max_height, "1080");
    EXPECT_EQ(values.lens, 2);
    // The test sets no control for the CPU, so this value has to travel from the camera's record
    // through the dialog unchanged.
    EXPECT_EQ(values.cpu, "8135S");
}

TEST_F(DialogGuiTest, IpSettingProposesMaskAndGatewayAndRefusesAFieldThatIsNoByte) {
    Shown shown(new CIpSettingDlg(nullptr, Ip("10.1.2.77")));
    auto* dialog = static_cast<CIpSettingDlg*>(shown.dialog);
    auto* mask = dynamic_cast<CIpAddressCtrl*>(dialog->FindWindow(IpSettingDialog::kMaskCtrl));
    auto* gateway =
        dynamic_cast<CIpAddressCtrl*>(dialog->FindWindow(IpSettingDialog::kGatewayCtrl));
    ASSERT_NE(mask, nullptr);
    ASSERT_NE(gateway, nullptr);
    EXPECT_EQ(platform::FormatIpv4(mask->GetAddress().value()), "255.255.255.0");
    EXPECT_EQ(platform::FormatIpv4(gateway->GetAddress().value()), "10.1.2.1");
    // Fields count from 0 at the left, so Field(3) is the last number. The control has to keep 300
    // as typed, because changing it silently would hide the mistake from the check in
    // TransferDataFromWindow.
    gateway->Field(3).SetValue("300");
    EXPECT_EQ(FromWx(gateway->Field(3).GetValue()), "300") << "kept as typed, not made 255";
    EXPECT_FALSE(dialog->TransferDataFromWindow());
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0], "The gateway must be four numbers from 0 to 255 separated by dots.");
    gateway->Field(3).SetValue("255");
    gateway->Field(2).SetValue("");
    EXPECT_FALSE(dialog->TransferDataFromWindow()) << "a blank field is not read as 0";
    // With the last field at 255 and this one at 0, the gateway becomes 10.1.0.255. A typed 0 is
    // accepted where a blank was refused.
    gateway->Field(2).SetValue("0");
    ASSERT_TRUE(dialog->TransferDataFromWindow());
    EXPECT_EQ(dialog->Values(),
              (IpSettingValues{Ip("10.1.2.77"), Ip("255.255.255.0"), Ip("10.1.0.255")}));
}

TEST_F(DialogGuiTest, ChannelSettingBoxesSwitchTheirControls) {
    Shown shown(new CChannelSettingDlg(nullptr, ChannelSettingValues::Defaults(1'714'552'200)));
    auto* dialog = static_cast<CChannelSettingDlg*>(shown.dialog);
    for (int id : ChannelSettingDialog::kStreamControls) {
        ASSERT_NE(dialog->FindWindow(id), nullptr) << id;
        EXPECT_FALSE(dialog->FindWindow(id)->IsEnabled())
            << id << " off while channel setting is off";
    }
    auto* apply =
        dynamic_cast<wxCheckBox*>(dialog->FindWindow(ChannelSettingDialog::kApplyChannelsCheck));
    apply->SetValue(true);
    // SetValue changes the box without sending an event, so the click is built by hand and passed
    // to the box. Without it the handler that switches the controls would not run.
    wxCommandEvent click(wxEVT_CHECKBOX, apply->GetId());
    click.SetEventObject(apply);
    apply->ProcessWindowEvent(click);
    for (int id : ChannelSettingDialog::kStreamControls)
        EXPECT_TRUE(dialog->FindWindow(id)->IsEnabled()) << id;
    // The box for the channels governs only the stream controls; the time controls have to stay
    // off.
    for (int id : ChannelSettingDialog::kTimeControls)
        EXPECT_FALSE(dialog->FindWindow(id)->IsEnabled()) << id;

    // 61 is the first value above the upper limit of 60.
    dynamic_cast<wxTextCtrl*>(dialog->FindWindow(ChannelSettingDialog::kStream1FrameRate))
        ->SetValue("61");
    EXPECT_FALSE(dialog->TransferDataFromWindow());
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0], "Please enter an integer between 5 and 60.");

    dynamic_cast<wxTextCtrl*>(dialog->FindWindow(ChannelSettingDialog::kStream1FrameRate))
        ->SetValue("30");
    // Typed in lower case on purpose: the dialog returns the name as 1/QVGA. Stream 1 keeps its
    // default name 1/720P, since only its frame rate was changed.
    dynamic_cast<wxComboBox*>(dialog->FindWindow(ChannelSettingDialog::kStream2Size))
        ->SetValue("qvga");
    dynamic_cast<wxRadioButton*>(dialog->FindWindow(ChannelSettingDialog::kStream2Vbr))
        ->SetValue(true);
    ASSERT_TRUE(dialog->TransferDataFromWindow());
    EXPECT_TRUE(dialog->Values().apply_channels);
    EXPECT_EQ(dialog->Values().stream1.frame_rate, 30);
    EXPECT_EQ(dialog->Values().stream1.name, "1/720P");
    EXPECT_EQ(dialog->Values().stream2.name, "1/QVGA");
    EXPECT_EQ(dialog->Values().stream2.bit_rate_mode, 1);
}

TEST_F(DialogGuiTest, ChannelSettingSyncWithPcFollowsTheClock) {
    // One year after the epoch, so far from the present that the synchronised time cannot happen
    // to equal the opening one.
    Shown shown(new CChannelSettingDlg(nullptr, ChannelSettingValues::Defaults(86'400 * 365)));
    auto* dialog = static_cast<CChannelSettingDlg*>(shown.dialog);
    auto* time = dynamic_cast<wxTextCtrl*>(dialog->FindWindow(ChannelSettingDialog::kTimePicker));
    const wxString opened = time->GetValue();
    // The timer handler is called directly, so the test need not wait for a real tick. It runs
    // once with the box clear and once with it set.
    dialog->OnSyncTimer();
    EXPECT_EQ(time->GetValue(), opened) << "not synchronised while the box is clear";
    dynamic_cast<wxCheckBox*>(dialog->FindWindow(ChannelSettingDialog::kSyncWithPcCheck))
        ->SetValue(true);
    dialog->OnSyncTimer();
    EXPECT_NE(time->GetValue(), opened);
    // The handler must write the time in the format that the dialog's text is parsed with.
    EXPECT_TRUE(ParseLocalDateTime(FromWx(time->GetValue())).has_value());
}

TEST_F(DialogGuiTest, LowLightLabelFollowsTheSlider) {
    Shown shown(new CLowLightDlg(nullptr, LowLightValues{}));
    auto* dialog = static_cast<CLowLightDlg*>(shown.dialog);
    EXPECT_EQ(FromWx(dialog->LevelLabel().GetLabel()), "50");
    // Moving the slider from code sends no event, so a wxEVT_SLIDER with the same position
    // follows. The label changes only through the handler of that event.
    dialog->Slider().SetValue(80);
    wxCommandEvent moved(wxEVT_SLIDER, dialog->Slider().GetId());
    moved.SetInt(80);
    moved.SetEventObject(&dialog->Slider());
    dialog->Slider().ProcessWindowEvent(moved);
    EXPECT_EQ(FromWx(dialog->LevelLabel().GetLabel()), "80");
    ASSERT_TRUE(dialog->TransferDataFromWindow());
    EXPECT_EQ(dialog->Values().level, 80);
}

TEST_F(DialogGuiTest, VideoStandardOpensOnNtscAndReturnsFrameRate25) {
    Shown shown(new CVideoStandardDlg(nullptr, VideoStandardValues{0, 25}));
    auto* dialog = static_cast<CVideoStandardDlg*>(shown.dialog);
    EXPECT_TRUE(dynamic_cast<wxRadioButton*>(dialog->FindWindow(VideoStandardDialog::kNtscRadio))
                    ->GetValue());
    // The frame rate field is hidden on NTSC, yet its value is still read: the 25 handed in has to
    // come back.
    EXPECT_FALSE(dialog->FindWindow(VideoStandardDialog::kFrameRateEdit)->IsShown());
    ASSERT_TRUE(dialog->TransferDataFromWindow());
    EXPECT_EQ(dialog->Values(), (VideoStandardValues{0, 25}));
}

TEST_F(DialogGuiTest, ListStyleBoxesStandInColumnsOfTen) {
    Shown shown(new CListStyleDlg(nullptr, FirstStartColumns()));
    auto* dialog = static_cast<CListStyleDlg*>(shown.dialog);
    std::vector<wxRect> rects;
    for (const StyleBox& box : kStyleBoxes) {
        wxCheckBox* check = dialog->Box(box.box_id);
        ASSERT_NE(check, nullptr) << box.box_id;
        // Boxes of the kinds kNormal and kDisabled are visible, and the latter cannot be changed.
        // All other kinds exist as controls but stay hidden.
        EXPECT_EQ(check->IsShown(),
                  box.kind == StyleBox::Kind::kNormal || box.kind == StyleBox::Kind::kDisabled)
            << box.box_id;
        EXPECT_EQ(check->IsEnabled(), box.kind != StyleBox::Kind::kDisabled) << box.box_id;
        // Only visible boxes are collected, so a hidden one must not leave a gap in the columns
        // checked below.
        if (check->IsShown()) rects.push_back(check->GetRect());
    }
    ASSERT_EQ(rects.size(), 24u);
    // Compares each box with the one before it. The 24 boxes form columns of 10, 10 and 4: boxes
    // 10 and 20 start to the right of their predecessor at the height of box 0, and the others
    // stand directly below, aligned at the left.
    for (size_t n = 1; n < rects.size(); ++n) {
        if (n % 10 == 0) {
            EXPECT_GT(rects[n].x, rects[n - 1].GetRight()) << "box " << n << " starts a new column";
            EXPECT_EQ(rects[n].y, rects[0].y);
        } else {
            EXPECT_EQ(rects[n].x, rects[n - 1].x) << "box " << n;
            EXPECT_GT(rects[n].y, rects[n - 1].GetBottom()) << "box " << n;
        }
    }
    dialog->Box(1079)->SetValue(true);
    ASSERT_TRUE(dialog->TransferDataFromWindow());
    EXPECT_TRUE(dialog->Values()[kColumnName]);
    EXPECT_TRUE(dialog->Values()[kColumnIp]);
    EXPECT_FALSE(dialog->Values()[kColumnSolution]);
}

// Presses a button of the dialog that is open modally, once the modal loop runs.
void PressInModalDialog(int button) {
    // Call this before opening the dialog: a modal call does not return until the dialog closes.
    // CallAfter queues the press, and the modal loop then picks it up. The search takes the first
    // modal dialog and stops, so one call presses one button; if no dialog is modal by then,
    // nothing is pressed.
    wxTheApp->CallAfter([button] {
        for (wxWindow* top : wxTopLevelWindows) {
            if (auto* dialog = dynamic_cast<CLorvexDialog*>(top);
                dialog != nullptr && dialog->IsModal()) {
                wxCommandEvent press(wxEVT_BUTTON, button);
                // The event goes through the button itself and travels up to the dialog, as a real
                // click would.
                press.SetEventObject(dialog->FindWindow(button));
                dialog->FindWindow(button)->ProcessWindowEvent(press);
                return;
            }
        }
    });
}

TEST_F(DialogGuiTest, PrompterReturnsTheEnteredValuesOrNothingOnCancel) {
    WxPrompter prompter(nullptr);
    // Queued first, since AskIpSetting blocks until the dialog is closed. OK without any edit
    // accepts the proposed mask and gateway.
    PressInModalDialog(wxID_OK);
    const std::optional<IpSettingValues> ip = prompter.AskIpSetting(Ip("192.168.5.20"));
    ASSERT_TRUE(ip.has_value());
    EXPECT_EQ(*ip, (IpSettingValues{Ip("192.168.5.20"), Ip("255.255.255.0"), Ip("192.168.5.1")}));

    // Cancel has to give nullopt, not the defaults the dialog was opened with.
    PressInModalDialog(wxID_CANCEL);
    EXPECT_EQ(prompter.AskEnable(EnableDialog::Defaults("PTZ")), std::nullopt);

    PressInModalDialog(wxID_OK);
    const auto audio = prompter.AskAudio(AudioValues{true, "LINE-IN"});
    EXPECT_EQ(audio, (std::optional<AudioValues>(AudioValues{true, "LINE-IN"})));
}

TEST_F(DialogGuiTest, PrompterCalledFromAWorkerAsksOnTheUiThread) {
    WxPrompter prompter(nullptr);
    std::atomic<bool> done{false};
    std::thread::id asked_on;
    // Replaces the fixture's hook for this test so that it can also note the thread on which the
    // message is raised.
    CLorvexDialog::SetMessageHook([&](wxWindow*, const std::string& text) {
        asked_on = std::this_thread::get_id();
        m_messages.push_back(text);
    });
    std::thread worker([&] {
        prompter.ShowMessage(i18n::GetMessage(2062));
        done = true;
    });
    // This thread has to keep handling events while the worker asks. Joining first would block it,
    // and the message could not be raised here.
    EXPECT_TRUE(guitest::RunEventsUntil([&] { return done.load(); }));
    worker.join();
    EXPECT_EQ(asked_on, std::this_thread::get_id());
    EXPECT_EQ(m_messages, (std::vector<std::string>{"Invalid IP"}));
}

}  // namespace
}  // namespace ui::wx
