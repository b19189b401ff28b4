#pragma once
// One cell of the viewer: the surveillance point of its source, the picture, a status line
// and the buttons a guard uses (setup, snapshot, record, PTZ, talk; speed, pause and
// position when a recorder plays back). The panel drives the point in the library's
// calling order: configure, StartPreview, then records and controls, then Clear before
// the point goes.

#include <wx/panel.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "sembrix/SembrixTypes.h"
#include "tools/sembrix-view/ViewSource.h"
#include "tools/sembrix-view/ViewStatus.h"
#include "tools/sembrix-view/ViewTarget.h"

class CSurveillPoint;
class wxButton;
class wxChoice;
class wxSlider;
class wxStaticText;
class wxToggleButton;

namespace sembrixview {

class VideoCanvas;

// Camera points are deleted, recorder points handed back to the library that made them.
struct PointDeleter {
    bool recorder = false;
    void operator()(CSurveillPoint* point) const;
};

class ViewPanel final : public wxPanel {
public:
    struct Context {
        std::filesystem::path media_dir;
        // A line for the window's status bar.
        std::function<void(const wxString&)> report;
        // The user changed the source in the Setup dialog.
        std::function<void(int index, const std::optional<ViewSource>&)> source_changed;
    };

    ViewPanel(wxWindow* parent, int index, Context context);
    ~ViewPanel() override;

    // Ends the point of the old source (if any) and starts one for the new source. A
    // source read back from the settings has no password: the view waits for Setup.
    void SetSource(std::optional<ViewSource> source);
    const std::optional<ViewSource>& Source() const { return m_source; }
    // Opens the Setup dialog; true when the user took a new source.
    bool EditSource();

    ViewStatus::State State() const;
    wxString StatusLine() const;
    // Called by the window a few times a second: status, record segments, position.
    void OnTick();

    // For the tests and the window: the point, null without a running source.
    CSurveillPoint* Point() const { return m_point.get(); }
    VideoCanvas* Canvas() const { return m_canvas; }
    wxButton* Button(int id) const;

    enum ControlId {
        kSetupButton = wxID_HIGHEST + 1,
        kSnapshotButton,
        kRecordButton,
        kTalkButton,
        kPtzUpButton,
        kPtzDownButton,
        kPtzLeftButton,
        kPtzRightButton,
        kZoomInButton,
        kZoomOutButton,
        kPauseButton,
        kSpeedChoice,
        kPositionSlider,
    };

private:
    void StartPoint();
    void StopPoint();
    void OnMessage(const platform::WindowMessage& message, bool fromMessageWindow);
    void OnPicture(std::shared_ptr<const platform::VideoPicture> picture);
    void OnSnapshot();
    void OnRecord();
    void OnTalk();
    void OnPtz(uint32_t command, bool pressed);
    void OnPause();
    void OnSpeed();
    void OnSeek();
    void UpdateControls();
    static void OnRecordStopped(CString address, CString channel, CString date, CString time,
                                CString type, CString path, void* user);

    const int m_index;
    Context m_context;
    std::optional<ViewSource> m_source;
    ViewStatus m_status;
    wxString m_alarm;
    uint32_t m_alarmUntil = 0;

    VideoCanvas* m_canvas = nullptr;
    wxStaticText* m_statusText = nullptr;
    wxToggleButton* m_record = nullptr;
    wxToggleButton* m_talk = nullptr;
    wxPanel* m_playback = nullptr;
    wxToggleButton* m_pause = nullptr;
    wxChoice* m_speed = nullptr;
    wxSlider* m_position = nullptr;
    wxStaticText* m_positionText = nullptr;
    bool m_seeking = false;
    int64_t m_playbackStart = 0;  // seconds since 1970

    // The targets outlive the point: it is declared after them, so it goes first.
    ViewTarget m_video;
    ViewTarget m_messages;
    std::unique_ptr<CSurveillPoint, PointDeleter> m_point;
};

}  // namespace sembrixview
