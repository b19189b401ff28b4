/*
 * Builds two stream groups and a time row, enables them by their check boxes and refreshes the
 * time from a timer. CreateStream makes both groups from a table of ids and stores the widget
 * pointers that ReadStream later reads. ReadAll gathers all widgets into plain controls, and both
 * the timer step and ReadControls start from it. Conversion, checking and the time rule are left
 * to ChannelSettingDialog, so this class only moves data between widgets and that logic.
 */
#include "lorvex/ui/wx/CChannelSettingDlg.h"

#include <wx/statbox.h>
#include <wx/stattext.h>

#include <algorithm>

#include "common/platform/Clock.h"
#include "lorvex/ui/wx/WxText.h"

namespace ui::wx {

using D = ChannelSettingDialog;

// The ids of one group and a switch for its size control, so that one function can build both
// groups. The tables below fill it by position and nearly all members are int, so two swapped
// entries would still compile and mix up controls.
struct CChannelSettingDlg::StreamIds {
    int box;
    int enable, size_label, size, i_label, i_interval, fps_label, frame_rate, bps_label, bit_rate;
    int mode_label, cbr, vbr, encode_label, picture_first, frame_first;
    bool editable_size;
};

CChannelSettingDlg::CChannelSettingDlg(wxWindow* parent, const ChannelSettingValues& values)
    : CLorvexDialog(parent, D::kDialogId), m_values(values), m_syncTimer(this, D::kSyncTimerId) {
    const ChannelSettingControls controls = D::Opening(values);

    m_applyChannels =
        new wxCheckBox(this, D::kApplyChannelsCheck, Designed(D::kApplyChannelsCheck));
    m_applyChannels->SetValue(controls.apply_channels);

    const StreamIds stream1{1150,
                            D::kStream1Enable,
                            1151,
                            D::kStream1Size,
                            1180,
                            D::kStream1IInterval,
                            1181,
                            D::kStream1FrameRate,
                            1182,
                            D::kStream1BitRate,
                            1154,
                            D::kStream1Cbr,
                            D::kStream1Vbr,
                            1156,
                            D::kStream1PictureFirst,
                            D::kStream1FrameFirst,
                            false};
    // Same order as the first table. The final true makes the size of this stream an editable
    // combo box.
    const StreamIds stream2{1153,
                            D::kStream2Enable,
                            1152,
                            D::kStream2Size,
                            1183,
                            D::kStream2IInterval,
                            1184,
                            D::kStream2FrameRate,
                            1185,
                            D::kStream2BitRate,
                            1155,
                            D::kStream2Cbr,
                            D::kStream2Vbr,
                            1157,
                            D::kStream2PictureFirst,
                            D::kStream2FrameFirst,
                            true};
    auto* streams = new wxBoxSizer(wxHORIZONTAL);
    streams->Add(CreateStream(stream1, controls.stream1, m_stream1), 1, wxEXPAND | wxRIGHT, 12);
    streams->Add(CreateStream(stream2, controls.stream2, m_stream2), 1, wxEXPAND);

    m_applyTime = new wxCheckBox(this, D::kApplyTimeCheck, Designed(D::kApplyTimeCheck));
    m_applyTime->SetValue(controls.apply_time);
    m_time = new CDateTimeCtrl(this, D::kTimePicker, controls.time);
    m_syncWithPc = new wxCheckBox(this, D::kSyncWithPcCheck, Designed(D::kSyncWithPcCheck));
    m_syncWithPc->SetValue(controls.sync_with_pc);
    auto* time_row = new wxBoxSizer(wxHORIZONTAL);
    time_row->Add(m_applyTime, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 16);
    time_row->Add(m_time, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 16);
    time_row->Add(m_syncWithPc, 0, wxALIGN_CENTER_VERTICAL);

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(m_applyChannels, 0, wxLEFT | wxRIGHT | wxTOP, 16);
    top->Add(streams, 0, wxEXPAND | wxALL, 16);
    top->Add(time_row, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 16);
    top->Add(CreateOkCancelSizer(), 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 12);
    SetSizer(top);

    // Both boxes run the same full update, which reads the two states afresh, so neither handler
    // depends on which box was clicked.
    m_applyChannels->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { UpdateEnabledParts(); });
    m_applyTime->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { UpdateEnabledParts(); });
    // Runs the timer's step at once, so a change of this box does not wait for the next tick.
    m_syncWithPc->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnSyncTimer(); });
    // The id must be the one m_syncTimer was constructed with, or its ticks would not reach this
    // handler.
    Bind(
        wxEVT_TIMER, [this](wxTimerEvent&) { OnSyncTimer(); }, D::kSyncTimerId);
    // The timer runs as long as the dialog lives, whether or not the sync box is ticked; the box's
    // state reaches each step through ReadAll.
    m_syncTimer.Start(D::kSyncIntervalMs);
    // Check states set from code have not run the handlers above, so the initial enabling is done
    // here. It finds controls by id and therefore has to follow their creation.
    UpdateEnabledParts();
    FinishOpening(D::Caption());
}

CChannelSettingDlg::~CChannelSettingDlg() {
    // Stopped before the members go, so that no tick reaches OnSyncTimer, which reads the widgets,
    // during teardown.
    m_syncTimer.Stop();
}

// Creates one group, fills widgets with pointers to its controls and returns the sizer for the
// caller to place. The pointers do not own anything: the controls belong to their parent window
// and are destroyed with it.
wxSizer* CChannelSettingDlg::CreateStream(const StreamIds& ids, const StreamControls& controls,
                                          StreamWidgets& widgets) {
    auto* box = new wxStaticBoxSizer(wxVERTICAL, this, Designed(ids.box));
    // The group's controls are children of this box, not of the dialog itself. FindWindow on the
    // dialog still reaches them, as it searches nested children too.
    wxStaticBox* group = box->GetStaticBox();
    // The sizer's constructor takes no id for the box it creates, so it is set afterwards to make
    // the box findable by id.
    group->SetId(ids.box);
    // Room for seven digits plus 16 pixels; -1 keeps the default height.
    const wxSize number_size(GetTextExtent("0000000").x + 16, -1);

    widgets.enable = new wxCheckBox(group, ids.enable, Designed(ids.enable));
    widgets.enable->SetValue(controls.enabled);

    wxArrayString sizes;
    if (ids.editable_size) {
        for (const char* size : D::kStream2Sizes) sizes.Add(size);
        // The combo box takes its text directly, so a resolution outside the list still shows and
        // can be read back.
        widgets.size = new wxComboBox(group, ids.size, ToWx(controls.resolution), wxDefaultPosition,
                                      wxDefaultSize, sizes, wxCB_DROPDOWN);
    } else {
        for (const char* size : D::kStream1Sizes) sizes.Add(size);
        auto* choice = new wxChoice(group, ids.size, wxDefaultPosition, wxDefaultSize, sizes);
        // Selects only an entry that exists. With a resolution outside the list nothing is
        // selected, and ReadStream then gets an empty string.
        choice->SetStringSelection(ToWx(controls.resolution));
        widgets.size = choice;
    }
    // The longest size name and the drop-down button, but no narrower than the numbers.
    widgets.size->SetMinSize(wxSize(std::max(number_size.x, widgets.size->GetBestSize().x), -1));
    widgets.i_interval = new wxTextCtrl(group, ids.i_interval, ToWx(controls.i_interval),
                                        wxDefaultPosition, number_size);
    widgets.frame_rate = new wxTextCtrl(group, ids.frame_rate, ToWx(controls.frame_rate),
                                        wxDefaultPosition, number_size);
    widgets.bit_rate = new wxTextCtrl(group, ids.bit_rate, ToWx(controls.bit_rate),
                                      wxDefaultPosition, number_size);

    // wxRB_GROUP starts a group, and the radio buttons created next join it until the flag appears
    // again, so the creation order of these four buttons matters.
    widgets.cbr = new wxRadioButton(group, ids.cbr, Designed(ids.cbr), wxDefaultPosition,
                                    wxDefaultSize, wxRB_GROUP);
    widgets.vbr = new wxRadioButton(group, ids.vbr, Designed(ids.vbr));
    (controls.bit_rate_mode == 0 ? widgets.cbr : widgets.vbr)->SetValue(true);
    // The second wxRB_GROUP separates this pair from the bit rate mode; without it choosing one of
    // the four would clear the other three.
    widgets.picture_first = new wxRadioButton(group, ids.picture_first, Designed(ids.picture_first),
                                              wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
    widgets.frame_first = new wxRadioButton(group, ids.frame_first, Designed(ids.frame_first));
    (controls.preference == 0 ? widgets.picture_first : widgets.frame_first)->SetValue(true);

    // The two columns are filled in the order of the Add calls, label first and control second, so
    // each row must add exactly two items.
    auto* grid = new wxFlexGridSizer(2, wxSize(10, 6));
    grid->AddGrowableCol(1);
    auto label = [&](int id) {
        grid->Add(new wxStaticText(group, id, Designed(id)), 0, wxALIGN_CENTER_VERTICAL);
    };
    // Puts two controls into a single grid cell, which keeps the count of two items per row.
    auto pair = [&](wxWindow* a, wxWindow* b) {
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        row->Add(a, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 12);
        row->Add(b, 0, wxALIGN_CENTER_VERTICAL);
        grid->Add(row, 0, wxALIGN_CENTER_VERTICAL);
    };
    // An empty cell stands in for the label the enable box does not need. Without it each later
    // label would slip into the control column.
    grid->AddSpacer(0);
    grid->Add(widgets.enable, 0, wxALIGN_CENTER_VERTICAL);
    label(ids.size_label);
    grid->Add(widgets.size, 0, wxALIGN_CENTER_VERTICAL);
    label(ids.i_label);
    grid->Add(widgets.i_interval, 0, wxALIGN_CENTER_VERTICAL);
    label(ids.fps_label);
    grid->Add(widgets.frame_rate, 0, wxALIGN_CENTER_VERTICAL);
    label(ids.bps_label);
    grid->Add(widgets.bit_rate, 0, wxALIGN_CENTER_VERTICAL);
    label(ids.mode_label);
    pair(widgets.cbr, widgets.vbr);
    label(ids.encode_label);
    pair(widgets.picture_first, widgets.frame_first);
    box->Add(grid, 1, wxEXPAND | wxALL, 8);
    return box;
}

// Sets both parts from the current check boxes, so it can be called at any time once the controls
// exist. The two boxes themselves are read, and an id without a window is skipped.
void CChannelSettingDlg::UpdateEnabledParts() {
    const bool channels = m_applyChannels->GetValue();
    for (int id : D::kStreamControls) {
        if (wxWindow* control = FindWindow(id)) control->Enable(channels);
    }
    const bool time = m_applyTime->GetValue();
    for (int id : D::kTimeControls) {
        if (wxWindow* control = FindWindow(id)) control->Enable(time);
    }
}

// Lets the shared logic work on a copy of the control state and the current wall clock. Of that
// copy only the time goes back to the screen; changes to its other fields would be dropped.
void CChannelSettingDlg::OnSyncTimer() {
    ChannelSettingControls controls = ReadAll();
    D::OnSyncTimer(controls, platform::SystemClock().WallSeconds());
    // Compared first, so an unchanged text is not rewritten on every tick while the user may be in
    // the field.
    if (FromWx(m_time->GetValue()) != controls.time) m_time->SetText(controls.time);
}

StreamControls CChannelSettingDlg::ReadStream(const StreamWidgets& widgets) const {
    StreamControls controls;
    controls.enabled = widgets.enable->GetValue();
    // The size widget differs by stream: the editable combo box is read by its whole text, which
    // need not be a list entry, the other by its selected string.
    if (auto* combo = dynamic_cast<wxComboBox*>(widgets.size)) {
        controls.resolution = FromWx(combo->GetValue());
    } else {
        controls.resolution = FromWx(widgets.size->GetStringSelection());
    }
    controls.i_interval = FromWx(widgets.i_interval->GetValue());
    controls.frame_rate = FromWx(widgets.frame_rate->GetValue());
    controls.bit_rate = FromWx(widgets.bit_rate->GetValue());
    // Anything but 0 opened as VBR and is read back as 1, so a mode of 2 would come back as 1. The
    // preference below works the same way.
    controls.bit_rate_mode = widgets.vbr->GetValue() ? 1 : 0;
    controls.preference = widgets.frame_first->GetValue() ? 1 : 0;
    return controls;
}

// Numbers are still text as typed here; nothing is checked until Accept. The values are given by
// position and must keep the member order of ChannelSettingControls.
ChannelSettingControls CChannelSettingDlg::ReadAll() const {
    return ChannelSettingControls{m_applyChannels->GetValue(), ReadStream(m_stream1),
                                  ReadStream(m_stream2),       m_applyTime->GetValue(),
                                  FromWx(m_time->GetValue()),  m_syncWithPc->GetValue()};
}

// Reads the widgets afresh, so the check sees the latest input rather than the state of the last
// tick.
DialogCheck CChannelSettingDlg::ReadControls() {
    return D::Accept(ReadAll(), m_values);
}

}  // namespace ui::wx
