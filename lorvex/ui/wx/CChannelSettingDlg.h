#pragma once
// Dialog 172: the two encoder streams and the device clock of the device-setting operation.

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include "lorvex/ui/ChannelSettingDialog.h"
#include "lorvex/ui/wx/CDateTimeCtrl.h"
#include "lorvex/ui/wx/CLorvexDialog.h"

namespace ui::wx {

class CChannelSettingDlg : public CLorvexDialog {
public:
    CChannelSettingDlg(wxWindow* parent, const ChannelSettingValues& values);
    ~CChannelSettingDlg() override;

    const ChannelSettingValues& Values() const { return m_values; }

    // The switch boxes' effect on the controls they govern.
    void UpdateEnabledParts();
    // What timer 200 does.
    void OnSyncTimer();

private:
    struct StreamWidgets {
        wxCheckBox* enable = nullptr;
        wxControlWithItems* size = nullptr;  // a drop-down list for stream 1, editable for 2
        wxTextCtrl* i_interval = nullptr;
        wxTextCtrl* frame_rate = nullptr;
        wxTextCtrl* bit_rate = nullptr;
        wxRadioButton* cbr = nullptr;
        wxRadioButton* vbr = nullptr;
        wxRadioButton* picture_first = nullptr;
        wxRadioButton* frame_first = nullptr;
    };
    struct StreamIds;

    wxSizer* CreateStream(const StreamIds& ids, const StreamControls& controls,
                          StreamWidgets& widgets);
    StreamControls ReadStream(const StreamWidgets& widgets) const;
    ChannelSettingControls ReadAll() const;
    DialogCheck ReadControls() override;

    ChannelSettingValues m_values;
    wxCheckBox* m_applyChannels;
    StreamWidgets m_stream1;
    StreamWidgets m_stream2;
    wxCheckBox* m_applyTime;
    CDateTimeCtrl* m_time;
    wxCheckBox* m_syncWithPc;
    wxTimer m_syncTimer;
};

}  // namespace ui::wx
