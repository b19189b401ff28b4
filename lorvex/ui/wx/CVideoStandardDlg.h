#pragma once
// Dialog 178: PAL or NTSC. Its frame-rate edit stays hidden, as designed.

#include <wx/radiobut.h>
#include <wx/textctrl.h>

#include "lorvex/ui/VideoStandardDialog.h"
#include "lorvex/ui/wx/CLorvexDialog.h"

namespace ui::wx {

class CVideoStandardDlg : public CLorvexDialog {
public:
    CVideoStandardDlg(wxWindow* parent, const VideoStandardValues& values);

    const VideoStandardValues& Values() const { return m_values; }

private:
    DialogCheck ReadControls() override;

    VideoStandardValues m_values;
    wxRadioButton* m_pal;
    wxRadioButton* m_ntsc;
    wxTextCtrl* m_frameRate;
};

}  // namespace ui::wx
