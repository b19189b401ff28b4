#pragma once
// The Setup dialog of a view: camera or recorder channel, address, port, user, password,
// channel. OK is refused, with the reason beside the buttons, while the fields are unusable.

#include <wx/dialog.h>

#include <optional>

#include "tools/sembrix-view/ViewSource.h"

class wxCheckBox;
class wxRadioBox;
class wxSpinCtrl;
class wxStaticText;
class wxTextCtrl;

namespace sembrixview {

class SourceDialog final : public wxDialog {
public:
    SourceDialog(wxWindow* parent, const wxString& title, const std::optional<ViewSource>& source);

    // The source entered; none when the user chose "No source".
    std::optional<ViewSource> Source() const { return m_result; }

    enum ControlId {
        kKindRadio = wxID_HIGHEST + 100,
        kNameEdit,
        kAddressEdit,
        kPortSpin,
        kUserEdit,
        kPasswordEdit,
        kChannelEdit,
        kRecorderChannelSpin,
        kSubStreamCheck,
        kPlaybackCheck,
        kProblemText,
    };

private:
    ViewSource Entered() const;
    void OnKind();
    void OnOk();

    wxRadioBox* m_kind = nullptr;
    wxTextCtrl* m_name = nullptr;
    wxTextCtrl* m_address = nullptr;
    wxSpinCtrl* m_port = nullptr;
    wxTextCtrl* m_user = nullptr;
    wxTextCtrl* m_password = nullptr;
    wxTextCtrl* m_channel = nullptr;
    wxSpinCtrl* m_recorderChannel = nullptr;
    wxCheckBox* m_sub = nullptr;
    wxCheckBox* m_playback = nullptr;
    wxStaticText* m_problem = nullptr;
    std::optional<ViewSource> m_result;
};

}  // namespace sembrixview
