#pragma once
// Dialog 179: audio input on or off and its type.

#include <wx/checkbox.h>
#include <wx/combobox.h>

#include "lorvex/ui/AudioDialog.h"
#include "lorvex/ui/wx/CLorvexDialog.h"

namespace ui::wx {

class CAudioDlg : public CLorvexDialog {
public:
    CAudioDlg(wxWindow* parent, const AudioValues& values);

    const AudioValues& Values() const { return m_values; }

private:
    DialogCheck ReadControls() override;

    AudioValues m_values;
    wxCheckBox* m_enable;
    wxComboBox* m_inputType;
};

}  // namespace ui::wx
