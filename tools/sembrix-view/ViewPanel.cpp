/*
 * Runs one view: a canvas, its controls and a CSurveillPoint that plays a camera or a recorder
 * channel. SetSource drives the life cycle: it stops the old point, then starts a new one if the
 * source has its password. The point reports back through two targets, m_video and m_messages;
 * messages end in OnMessage and pictures in OnPicture, and both update m_status. OnTick turns that
 * state into the status line, the caption and the control positions. It also has running records
 * checked against their limits, so it must be called regularly and not only after events.
 */
#include "tools/sembrix-view/ViewPanel.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/tglbtn.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <string>

#include "common/platform/Clock.h"
#include "sembrix/NvrSurveillPoint.h"
#include "sembrix/SurveillPoint.h"
#include "tools/sembrix-view/SourceDialog.h"
#include "tools/sembrix-view/VideoCanvas.h"

namespace sembrixview {

namespace {

// PTZ commands of the device interface, as the camera counts them (action 1, 2 ...).
constexpr uint32_t kPtzUp = 0x40000001;
constexpr uint32_t kPtzDown = 0x40000002;
constexpr uint32_t kPtzLeft = 0x40000003;
constexpr uint32_t kPtzRight = 0x40000004;
constexpr uint32_t kPtzZoomIn = 0x40000009;
constexpr uint32_t kPtzZoomOut = 0x4000000A;
constexpr int kPtzSpeed = 50;

// Records are cut into files of 10 minutes or 1 GiB; alarm records (none here) 30 s.
constexpr int kManualRecordSeconds = 600;
constexpr int kAlarmRecordSeconds = 30;
// 1 << 30 is the largest power of two that an int holds; doubling it would overflow.
constexpr int kMaxRecordBytes = 1 << 30;
constexpr int kReconnectLimit = 3;
constexpr uint32_t kAlarmShownMs = 10000;
// A message of this viewer's own, on the video window's target: a record was closed.
constexpr uint32_t kRecordSavedMessage = 0x8001;

// The speed list is filled in this order and OnSpeed uses the selected index to read the factor
// back, so entries may be added only with kNormalSpeed adjusted to the index of 1.
constexpr double kSpeeds[] = {0.25, 0.5, 1, 2, 4, 8, 16};
// A recorder view plays back the hour before it started.
constexpr int kPlaybackSpanS = 3600;
// An index into kSpeeds, not a factor: entry 2 is speed 1.
constexpr int kNormalSpeed = 2;

// Fills a fixed character field of the SDK's structures, cutting what does not fit and always
// ending it with a zero. With N = 32, a text of 40 bytes gives 31 bytes and the zero at index 31;
// an empty text gives just the zero.
template <size_t N>
void CopyText(char (&field)[N], const std::string& text) {
    const size_t n = std::min(text.size(), N - 1);
    std::memcpy(field, text.data(), n);
    field[n] = '\0';
}

// A 32-bit count of milliseconds that wraps after about 49.7 days, so two moments have to be
// compared through their difference, as StatusLine does.
uint32_t NowMs() {
    return platform::SystemClock().TickMs();
}

wxString FromUtf8(const std::string& text) {
    return wxString::FromUTF8(text.c_str());
}

// The recorded moment at `seconds` into the span, in local time.
wxString PositionText(int64_t start, int seconds) {
    const std::time_t moment = static_cast<std::time_t>(start + seconds);
    std::tm local{};
    localtime_r(&moment, &local);
    char text[32] = {};
    std::strftime(text, sizeof text, "%H:%M:%S", &local);
    return text;
}

// The recorder's media text of a view: its live stream, or its recorded video from `start`
// (seconds since 1970) on. The library takes a text with "media=" after its first character
// (and without "media=0") for a playback, so there the channel leads.
std::string MediaText(const ViewSource& source, int64_t start) {
    // For channel 3, playback gives "channel=3&media=1&start=..." and the live sub stream
    // "media=0/channel=3&level=1". The level is left out of the playback text.
    const std::string channel = "channel=" + std::to_string(source.recorder_channel);
    if (source.playback) return channel + "&media=1&start=" + std::to_string(start);
    return "media=0/" + channel + "&level=" + std::to_string(source.level);
}

}  // namespace

// A recorder point comes from CreateNvrSurveillPoint and has to go back through its matching
// function, while a camera point comes from plain new. The flag is fixed when StartPoint creates
// the point, so it still fits after m_source has been replaced.
void PointDeleter::operator()(CSurveillPoint* point) const {
    if (recorder) {
        DestoryNvrSurveillPoint(static_cast<CNvrSurveillPoint*>(point));
    } else {
        delete point;
    }
}

// Both targets lead to OnMessage, and the flag tells it which one a message came through, because
// the two carry the network status in different fields. Only m_video takes pictures.
ViewPanel::ViewPanel(wxWindow* parent, int index, Context context)
    : wxPanel(parent, wxID_ANY),
      m_index(index),
      m_context(std::move(context)),
      m_video(
          {[this](const platform::WindowMessage& m) { OnMessage(m, false); },
           [this](std::shared_ptr<const platform::VideoPicture> p) { OnPicture(std::move(p)); }}),
      m_messages({[this](const platform::WindowMessage& m) { OnMessage(m, true); }, nullptr}) {
    m_canvas = new VideoCanvas(this);
    m_statusText =
        new wxStaticText(this, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxST_ELLIPSIZE_END);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto add = [&](wxWindow* control, const wxString& tip) {
        control->SetToolTip(tip);
        buttons->Add(control, 0, wxRIGHT, 2);
    };
    auto button = [&](int id, const wxString& label, const wxString& tip) {
        auto* b = new wxButton(this, id, label, wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
        add(b, tip);
        return b;
    };
    button(kSetupButton, FromUtf8("Setup…"), "Address, user and password of this view")
        ->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EditSource(); });
    button(kSnapshotButton, "Snapshot", "Save the picture as a JPEG file")
        ->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnSnapshot(); });
    m_record = new wxToggleButton(this, kRecordButton, "Record", wxDefaultPosition, wxDefaultSize,
                                  wxBU_EXACTFIT);
    add(m_record, "Record the stream to an MP4 file");
    m_record->Bind(wxEVT_TOGGLEBUTTON, [this](wxCommandEvent&) { OnRecord(); });
    m_talk = new wxToggleButton(this, kTalkButton, "Talk", wxDefaultPosition, wxDefaultSize,
                                wxBU_EXACTFIT);
    add(m_talk, "Talk through the camera's speaker");
    m_talk->Bind(wxEVT_TOGGLEBUTTON, [this](wxCommandEvent&) { OnTalk(); });
    buttons->AddSpacer(6);
    struct Ptz {
        int id;
        const char* label;
        const char* tip;
        uint32_t command;
    };
    for (const Ptz& ptz : {Ptz{kPtzLeftButton, "◀", "Turn left (hold)", kPtzLeft},
                           Ptz{kPtzUpButton, "▲", "Tilt up (hold)", kPtzUp},
                           Ptz{kPtzDownButton, "▼", "Tilt down (hold)", kPtzDown},
                           Ptz{kPtzRightButton, "▶", "Turn right (hold)", kPtzRight},
                           Ptz{kZoomInButton, "+", "Zoom in (hold)", kPtzZoomIn},
                           Ptz{kZoomOutButton, "−", "Zoom out (hold)", kPtzZoomOut}}) {
        wxButton* b = button(ptz.id, wxString::FromUTF8(ptz.label), ptz.tip);
        // Copied out because the handlers outlive the loop and the temporary list that `ptz`
        // refers to.
        const uint32_t command = ptz.command;
        // The camera moves while the button is held.
        b->Bind(wxEVT_LEFT_DOWN, [this, command](wxMouseEvent& event) {
            // Skip() in both handlers lets the button still process the mouse itself, so it keeps
            // its pressed look and its mouse capture.
            OnPtz(command, true);
            event.Skip();
        });
        b->Bind(wxEVT_LEFT_UP, [this, command](wxMouseEvent& event) {
            OnPtz(command, false);
            event.Skip();
        });
    }

    m_playback = new wxPanel(this);
    auto* playback = new wxBoxSizer(wxHORIZONTAL);
    m_pause = new wxToggleButton(m_playback, kPauseButton, "Pause", wxDefaultPosition,
                                 wxDefaultSize, wxBU_EXACTFIT);
    m_pause->Bind(wxEVT_TOGGLEBUTTON, [this](wxCommandEvent&) { OnPause(); });
    m_speed = new wxChoice(m_playback, kSpeedChoice);
    // Speeds below 1 are shown as fractions: 0.25 gives 1 / 0.25 = 4, so "1/4×", while 16 gives
    // "16×".
    for (const double speed : kSpeeds)
        m_speed->Append(speed < 1
                            ? FromUtf8("1/" + std::to_string(static_cast<int>(1 / speed)) + "×")
                            : FromUtf8(std::to_string(static_cast<int>(speed)) + "×"));
    m_speed->SetSelection(kNormalSpeed);
    m_speed->SetToolTip("Playback speed");
    m_speed->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnSpeed(); });
    // Slider units are seconds from m_playbackStart, the same unit OnSeek hands to VodSeek and
    // OnTick reads from VodGetPlayPos.
    m_position = new wxSlider(m_playback, kPositionSlider, 0, 0, kPlaybackSpanS);
    m_position->SetToolTip("Position in the recorded video");
    // While the thumb is dragged, OnTick must not move it back to the playing position. OnSeek
    // clears the flag when the drag ends.
    m_position->Bind(wxEVT_SCROLL_THUMBTRACK, [this](wxScrollEvent&) { m_seeking = true; });
    m_position->Bind(wxEVT_SCROLL_CHANGED, [this](wxScrollEvent&) { OnSeek(); });
    m_positionText = new wxStaticText(m_playback, wxID_ANY, "00:00:00");
    playback->Add(m_pause, 0, wxRIGHT | wxALIGN_CENTER_VERTICAL, 2);
    playback->Add(m_speed, 0, wxRIGHT | wxALIGN_CENTER_VERTICAL, 2);
    playback->Add(m_position, 1, wxRIGHT | wxALIGN_CENTER_VERTICAL, 2);
    playback->Add(m_positionText, 0, wxALIGN_CENTER_VERTICAL);
    m_playback->SetSizer(playback);

    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(m_canvas, 1, wxEXPAND);
    column->Add(m_statusText, 0, wxEXPAND | wxTOP | wxLEFT, 2);
    column->Add(buttons, 0, wxTOP | wxBOTTOM, 2);
    column->Add(m_playback, 0, wxEXPAND);
    SetSizer(column);
    // Comes last because it runs UpdateControls and OnTick, which use the canvas, the status text,
    // the toggles and the playback controls created above.
    SetSource(std::nullopt);
}

// The point holds the addresses of both targets, so it is stopped and destroyed before they are
// detached.
ViewPanel::~ViewPanel() {
    StopPoint();
    m_video.Detach();
    m_messages.Detach();
}

// Null when no child has this id or when it is not a wxButton, as with the Record, Talk and Pause
// toggles.
wxButton* ViewPanel::Button(int id) const {
    return dynamic_cast<wxButton*>(FindWindow(id));
}

// The old point goes first, whatever the new source is, so a view has at most one. A source
// without its password is kept and shown as waiting for it, and nothing connects until EditSource
// supplies one. The controls are reset before OnTick shows the new state.
void ViewPanel::SetSource(std::optional<ViewSource> source) {
    StopPoint();
    m_source = std::move(source);
    m_alarm.clear();
    if (!m_source) {
        m_status.Stop(ViewStatus::State::kNoSource);
    } else if (!m_source->has_password) {
        m_status.Stop(ViewStatus::State::kNeedsPassword);
    } else {
        StartPoint();
    }
    UpdateControls();
    OnTick();
}

// Cancel leaves the running view untouched. Any other ending restarts it, even with unchanged
// fields, because SetSource stops the point first. Only this path calls source_changed; a direct
// SetSource does not.
bool ViewPanel::EditSource() {
    SourceDialog dialog(this, wxString::Format("View %d", m_index + 1), m_source);
    if (dialog.ShowModal() != wxID_OK) return false;
    SetSource(dialog.Source());
    if (m_context.source_changed) m_context.source_changed(m_index, m_source);
    return true;
}

// Needs m_source to be set and the previous point to be gone, both of which SetSource sees to. The
// point gets its device, targets and channel before StartPreview; the player attributes and the
// record callback follow once the preview has started.
void ViewPanel::StartPoint() {
    const ViewSource& source = *m_source;
    surveillpoint_info_t info{};
    // An unnamed source is called after its place, "view1" for index 0.
    CopyText(info.szDeviceName,
             source.name.empty() ? "view" + std::to_string(m_index + 1) : source.name);
    CopyText(info.szAddress, source.address);
    info.nPort = source.port;
    CopyText(info.szUserName, source.user);
    CopyText(info.szPassword, source.password);
    // The channel (or media text) stays as given, also across reconnections.
    info.nKeepChannelName = 1;
    info.wNvrPort = static_cast<uint16_t>(source.port);
    info.nNvrChannel = source.recorder_channel;

    const bool recorder = source.IsRecorder();
    CSurveillPoint* point = recorder ? CreateNvrSurveillPoint() : new CSurveillPoint();
    // Owned from here on, so each later way out, including a failed preview, leaves a point that
    // StopPoint can take down.
    m_point = std::unique_ptr<CSurveillPoint, PointDeleter>(point, PointDeleter{recorder});
    point->SetDeviceInfo(&info);
    point->SetVideoWndHandle(&m_video);
    if (recorder) point->SetMsgWnd(&m_messages);
    // Kept for the whole life of the point: the recorder is asked to play from this moment, and
    // PositionText adds the slider's seconds to it. Started at 15:00:00, a position of 1800 shows
    // 14:30:00.
    m_playbackStart = static_cast<int64_t>(std::time(nullptr)) - kPlaybackSpanS;
    point->SetChannel(recorder ? MediaText(source, m_playbackStart).c_str()
                               : source.channel.c_str());
    point->SetMaxReconnect(kReconnectLimit);
    point->SetStreamCheckerFlag(1);
    // Runs before StartPreview, so no report the preview causes meets a stopped status.
    m_status.Start();
    if (point->StartPreview() == 0) {
        m_context.report(wxString::Format("View %d: the player could not be created", m_index + 1));
        return;
    }
    const QX_PLAYER_ATTR attr{};
    point->SetPlayerAttr(&attr);
    // The callback gets the target and not the panel, since all it may do is post a message.
    // OnRecordStopped casts this pointer back to ViewTarget.
    point->SetRecordStopCallback(&ViewPanel::OnRecordStopped, &m_video);
}

// Ends a record and a talk while the point still works, then clears and destroys it. Calling it
// without a point does nothing, so SetSource and the destructor need not check. The picture is
// cleared last, and OnPicture drops any that is delivered after this.
void ViewPanel::StopPoint() {
    if (!m_point) return;
    if (m_point->IsRecording()) m_point->StopRecord();
    if (m_point->IsTalk()) m_point->StartTalk(0);
    // Waits for the play thread; the SDK's own time-outs bound it.
    m_point->Clear();
    m_point.reset();
    m_canvas->ClearPicture();
}

void ViewPanel::OnMessage(const platform::WindowMessage& message, bool fromMessageWindow) {
    switch (message.message) {
        case WM_SEMBRIX_POINT_STATUS:
            m_status.OnPointStatus(message.wParam);
            break;
        case WM_SEMBRIX_NET_STATUS:
            // The recorder point puts its handle in wParam and the status in lParam; the
            // player reports to the video window with the status in wParam.
            m_status.OnNetStatus(fromMessageWindow ? message.lParam
                                                   : static_cast<intptr_t>(message.wParam));
            break;
        case WM_SEMBRIX_NVR_RESTART:
            // A recorder restart is shown as a stream without data.
            m_status.OnNetStatus(LIVE_NET_STAT_NO_DATA);
            break;
        case WM_SEMBRIX_ALARM:
            m_alarm = FromUtf8(message.text);
            // May wrap past zero, which StatusLine allows for. A newer alarm replaces the text and
            // starts the 10 seconds again.
            m_alarmUntil = NowMs() + kAlarmShownMs;
            break;
        case kRecordSavedMessage:
            m_context.report(wxString::Format("View %d: record saved as ", m_index + 1) +
                             FromUtf8(message.text));
            break;
        default:
            break;
    }
    OnTick();
}

void ViewPanel::OnPicture(std::shared_ptr<const platform::VideoPicture> picture) {
    // A picture may still be under way when the point is stopped; showing it would leave an old
    // frame on a view without a stream.
    if (!m_point) return;
    m_status.OnPicture(NowMs());
    m_canvas->ShowPicture(std::move(picture));
}

// `user` is the address of m_video given in StartPoint. Of the strings only the path is used; it
// comes back to OnMessage as the text of kRecordSavedMessage, where it is reported.
void ViewPanel::OnRecordStopped(CString, CString, CString, CString, CString, CString path,
                                void* user) {
    // Any thread: the closed file's name travels to the view as a message it owns.
    platform::PostTo(static_cast<ViewTarget*>(user), kRecordSavedMessage, 0, 0, path.Str());
}

void ViewPanel::OnSnapshot() {
    // A missing point and a refused snapshot get the same report, as in both cases there is no
    // picture to save.
    if (!m_point || m_point->SnapPicInPath(m_context.media_dir.string().c_str()) == 0) {
        m_context.report(wxString::Format("View %d: no picture to save yet", m_index + 1));
        return;
    }
    m_context.report(wxString::Format("View %d: snapshot saved under ", m_index + 1) +
                     FromUtf8((m_context.media_dir / "snap").string()));
}

void ViewPanel::OnRecord() {
    if (!m_point) {
        m_record->SetValue(false);
        return;
    }
    // The toggle has already changed when its event arrives, so its value is what the user wants
    // now. If recording cannot start it is set back, and SetValue sends no event that would lead
    // here again.
    if (m_record->GetValue()) {
        if (m_point->StartManualRecord(m_context.media_dir.string().c_str(), RECORD_MANUAL) == 0) {
            m_record->SetValue(false);
            m_context.report(
                wxString::Format("View %d: cannot record before the video plays", m_index + 1));
        }
    } else {
        m_point->StopRecord();
    }
    OnTick();
}

void ViewPanel::OnTalk() {
    if (!m_point) {
        m_talk->SetValue(false);
        return;
    }
    const bool on = m_talk->GetValue();
    m_point->StartTalk(on ? 1 : 0);
    // The outcome is read from IsTalk after the request, and a refusal releases the toggle again.
    if (on && m_point->IsTalk() == 0) {
        m_talk->SetValue(false);
        m_context.report(wxString::Format("View %d: the device refused talk", m_index + 1));
    }
    OnTick();
}

// One call with 1 on press starts the movement and one with 0 on release ends it, so each press
// needs its release.
void ViewPanel::OnPtz(uint32_t command, bool pressed) {
    if (m_point) m_point->DealPtz(static_cast<int>(command), kPtzSpeed, pressed ? 1 : 0);
}

void ViewPanel::OnPause() {
    if (!m_point) return;
    const bool paused = m_pause->GetValue();
    // The status changes only after the recorder has agreed; on a refusal the toggle returns to
    // its former value and the status stays as it was.
    if (m_point->VodPause(paused ? 1 : 0) == 0) {
        m_pause->SetValue(!paused);
        m_context.report(wxString::Format("View %d: the recorder refused", m_index + 1));
        return;
    }
    m_status.SetPaused(paused);
    OnTick();
}

void ViewPanel::OnSpeed() {
    if (!m_point) return;
    const int choice = m_speed->GetSelection();
    // GetSelection gives a negative value when nothing is selected, which must not be used as an
    // index.
    if (choice < 0) return;
    const auto code = static_cast<QX_PLAY_SPEED_E>(CPlayer::ConvertSpeed(kSpeeds[choice]));
    if (m_point->VodSetSpeed(code) == 0)
        m_context.report(wxString::Format("View %d: the recorder refused the speed", m_index + 1));
}

void ViewPanel::OnSeek() {
    // Cleared before the test for a point, or the slider would stay frozen in a view started
    // later.
    m_seeking = false;
    if (!m_point) return;
    if (m_point->VodSeek(m_position->GetValue()) == 0)
        m_context.report(
            wxString::Format("View %d: the recorder refused the position", m_index + 1));
}

// Worked out anew for the present moment, with the same clock that stamps the pictures in
// OnPicture.
ViewStatus::State ViewPanel::State() const {
    return m_status.Current(NowMs());
}

wxString ViewPanel::StatusLine() const {
    wxString line = wxString::Format("%d", m_index + 1);
    if (m_source) line += FromUtf8(" · " + m_source->Describe());
    line += FromUtf8(" — " + std::string(ViewStatus::Text(State())));
    if (m_point && m_point->IsRecording()) line += FromUtf8(" · recording");
    if (m_point && m_point->IsTalk()) line += FromUtf8(" · talking");
    // The signed difference survives the wrap of the clock. An alarm at 4294960000 ends at 2704
    // after the wrap; at 4294965000 the difference is 5000, so it still shows.
    if (!m_alarm.empty() && static_cast<int32_t>(m_alarmUntil - NowMs()) > 0)
        line += FromUtf8(" · alarm: ") + m_alarm;
    return line;
}

// Runs when the source changes. A new point plays unpaused at normal speed, so Pause and the speed
// go back to that, while Record and Talk are read from the point. Talk is offered for cameras
// only.
void ViewPanel::UpdateControls() {
    const bool running = m_point != nullptr;
    const bool playback = running && m_source && m_source->playback;
    for (const int id : {kSnapshotButton, kPtzUpButton, kPtzDownButton, kPtzLeftButton,
                         kPtzRightButton, kZoomInButton, kZoomOutButton}) {
        if (wxWindow* control = FindWindow(id)) control->Enable(running);
    }
    m_record->Enable(running);
    m_talk->Enable(running && !(m_source && m_source->IsRecorder()));
    m_record->SetValue(running && m_point->IsRecording() != 0);
    m_talk->SetValue(running && m_point->IsTalk() != 0);
    m_pause->SetValue(false);
    m_speed->SetSelection(kNormalSpeed);
    // Hiding the playback row takes effect on the arrangement only through Layout(), which then
    // gives its height to the canvas.
    m_playback->Show(playback);
    Layout();
}

// Cheap enough to repeat: it is called after messages and user actions as well, and labels are
// replaced only when they differ. Without a point it just refreshes the texts.
void ViewPanel::OnTick() {
    if (m_point) {
        if (m_point->IsRecording())
            m_point->CheckRecord(kManualRecordSeconds, kAlarmRecordSeconds, kMaxRecordBytes);
        // The library may end a record on its own (the stream stopped, a write failed).
        if (m_record->GetValue() && m_point->IsRecording() == 0) m_record->SetValue(false);
        if (m_source && m_source->playback && !m_seeking) {
            // Kept within the slider's range: a position of -1 becomes 0 and 3605 becomes 3600.
            const int position =
                std::clamp(static_cast<int>(m_point->VodGetPlayPos()), 0, kPlaybackSpanS);
            m_position->SetValue(position);
            m_positionText->SetLabel(PositionText(m_playbackStart, position));
        }
    }
    const wxString line = StatusLine();
    // Setting an equal label again would only cost a repaint and could disturb an open tooltip.
    if (m_statusText->GetLabel() != line) {
        m_statusText->SetLabel(line);
        m_statusText->SetToolTip(line);
    }
    const ViewStatus::State state = State();
    // The text is handed over in every state, since the canvas shows it whenever there is no
    // picture. Over a picture it appears unless the view plays or was paused by the user, when a
    // still or moving picture is what is expected.
    m_canvas->SetCaption(
        FromUtf8(std::string(ViewStatus::Text(state))),
        state != ViewStatus::State::kPlaying && state != ViewStatus::State::kPaused);
}

}  // namespace sembrixview
