/*
 * Shows a form for one view's source and turns what was entered into a ViewSource. The constructor
 * fills the controls from the given source, or from a default one, and OnKind greys out those that
 * do not belong to the chosen kind. On OK, Entered reads the controls back and CheckViewSource
 * judges the result; a problem text keeps the dialog open. OK and "No source" both end with
 * wxID_OK, so a caller tells Cancel by the return code and "No source" by an empty Source().
 */
#include "tools/sembrix-view/SourceDialog.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/radiobox.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace sembrixview {

namespace {

wxString FromUtf8(const std::string& text) {
    return wxString::FromUTF8(text.c_str());
}

std::string ToUtf8(const wxString& text) {
    return std::string(text.utf8_str());
}

}  // namespace

SourceDialog::SourceDialog(wxWindow* parent, const wxString& title,
                           const std::optional<ViewSource>& source)
    : wxDialog(parent, wxID_ANY, title) {
    const ViewSource initial = source.value_or(ViewSource());
    const wxString kinds[] = {"Camera", "Recorder channel"};
    m_kind = new wxRadioBox(this, kKindRadio, "Source", wxDefaultPosition, wxDefaultSize, 2, kinds);
    // Entry 1 means recorder here, in Entered and in OnKind, so the order of `kinds` must not
    // change on its own.
    m_kind->SetSelection(initial.IsRecorder() ? 1 : 0);
    m_name = new wxTextCtrl(this, kNameEdit, FromUtf8(initial.name));
    m_name->SetHint("used in record folder names");
    m_address = new wxTextCtrl(this, kAddressEdit, FromUtf8(initial.address));
    m_address->SetHint("192.168.1.20");
    // The range excludes port 0 and keeps the value within the 16 bits that ViewPanel::StartPoint
    // narrows it to.
    m_port = new wxSpinCtrl(this, kPortSpin, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                            wxSP_ARROW_KEYS, 1, 65535, initial.port);
    m_user = new wxTextCtrl(this, kUserEdit, FromUtf8(initial.user));
    m_password = new wxTextCtrl(this, kPasswordEdit, FromUtf8(initial.password), wxDefaultPosition,
                                wxDefaultSize, wxTE_PASSWORD);
    m_channel = new wxTextCtrl(this, kChannelEdit, FromUtf8(initial.channel));
    m_channel->SetHint("the device's first stream");
    m_recorderChannel = new wxSpinCtrl(this, kRecorderChannelSpin, wxEmptyString, wxDefaultPosition,
                                       wxDefaultSize, wxSP_ARROW_KEYS, 0,
                                       ViewSource::kMaxRecorderChannel, initial.recorder_channel);
    m_sub = new wxCheckBox(this, kSubStreamCheck, "Sub stream");
    // The box stands for level 1 against level 0, which is also how Entered writes it back.
    m_sub->SetValue(initial.level == 1);
    m_playback = new wxCheckBox(this, kPlaybackCheck, "Play back the last hour");
    m_playback->SetValue(initial.playback);
    m_problem = new wxStaticText(this, kProblemText, "");
    m_problem->SetForegroundColour(wxColour(180, 0, 0));

    auto* fields = new wxFlexGridSizer(2, 4, 8);
    fields->AddGrowableCol(1);
    // The sizer fills its two columns cell by cell, so a label and its control have to be added as
    // a pair.
    auto row = [&](const wxString& label, wxWindow* control) {
        fields->Add(new wxStaticText(this, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL);
        fields->Add(control, 1, wxEXPAND);
    };
    row("Name", m_name);
    row("Address", m_address);
    row("Port", m_port);
    row("User", m_user);
    row("Password", m_password);
    row("Camera channel", m_channel);
    row("Recorder channel", m_recorderChannel);
    // An empty first cell keeps the check box in the column of the controls.
    fields->AddSpacer(0);
    fields->Add(m_sub);
    fields->AddSpacer(0);
    fields->Add(m_playback);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto* none = new wxButton(this, wxID_CLEAR, "No source");
    buttons->Add(none, 0, wxRIGHT, 8);
    buttons->AddStretchSpacer();
    buttons->Add(new wxButton(this, wxID_CANCEL), 0, wxRIGHT, 4);
    auto* ok = new wxButton(this, wxID_OK);
    ok->SetDefault();
    buttons->Add(ok);

    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(m_kind, 0, wxEXPAND | wxALL, 8);
    column->Add(fields, 1, wxEXPAND | wxLEFT | wxRIGHT, 8);
    column->Add(m_problem, 0, wxEXPAND | wxALL, 8);
    column->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 8);
    SetSizerAndFit(column);
    SetMinSize(wxSize(420, -1));
    Fit();

    m_kind->Bind(wxEVT_RADIOBOX, [this](wxCommandEvent&) { OnKind(); });
    // The handler does not call Skip(), so wxDialog's own handling of wxID_OK does not run and
    // OnOk alone decides whether the dialog closes.
    ok->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOk(); });
    // Bypasses CheckViewSource on purpose: giving up the source must work even when the fields are
    // unusable.
    none->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        m_result.reset();
        EndModal(wxID_OK);
    });
    // SetSelection sends no event, so the first enabling has to be done by hand. The focus then
    // goes to the address if there is none yet, otherwise to the password.
    OnKind();
    (initial.address.empty() ? m_address : m_password)->SetFocus();
}

// Starts from a default ViewSource and fills in only the fields of the chosen kind, so a camera
// channel typed before switching to a recorder is left out. Name, address and channel lose
// surrounding blanks; user and password are taken exactly as typed, since blanks may belong to
// them.
ViewSource SourceDialog::Entered() const {
    ViewSource source;
    source.kind =
        m_kind->GetSelection() == 1 ? ViewSource::Kind::kRecorder : ViewSource::Kind::kCamera;
    source.name = ToUtf8(m_name->GetValue().Strip(wxString::both));
    source.address = ToUtf8(m_address->GetValue().Strip(wxString::both));
    source.port = m_port->GetValue();
    source.user = ToUtf8(m_user->GetValue());
    source.password = ToUtf8(m_password->GetValue());
    // Set even for an empty password: the user has confirmed it, and ViewPanel::SetSource starts a
    // view only with this flag set.
    source.has_password = true;
    if (source.IsRecorder()) {
        source.recorder_channel = m_recorderChannel->GetValue();
        source.level = m_sub->GetValue() ? 1 : 0;
        source.playback = m_playback->GetValue();
    } else {
        source.channel = ToUtf8(m_channel->GetValue().Strip(wxString::both));
    }
    return source;
}

// Only enables and disables; the values stay in the controls, so switching the kind back and forth
// loses nothing typed.
void SourceDialog::OnKind() {
    const bool recorder = m_kind->GetSelection() == 1;
    m_channel->Enable(!recorder);
    m_recorderChannel->Enable(recorder);
    m_sub->Enable(recorder);
    m_playback->Enable(recorder);
}

void SourceDialog::OnOk() {
    const ViewSource source = Entered();
    if (const std::string problem = CheckViewSource(source); !problem.empty()) {
        m_problem->SetLabel(FromUtf8(problem));
        // The new text can need more room than the old one, so the dialog is laid out again and
        // resized around it.
        Layout();
        Fit();
        return;
    }
    m_result = source;
    EndModal(wxID_OK);
}

}  // namespace sembrixview
