#pragma once
// Dialog 131: the boot settings of the additional functions (sensor, largest picture
// height, device type, lens IR-cut type) inside their group box.

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/textctrl.h>

#include "lorvex/ui/DevAffiFunDialog.h"
#include "lorvex/ui/wx/CLorvexDialog.h"

namespace ui::wx {

class CDevAffiFunDlg : public CLorvexDialog {
public:
    CDevAffiFunDlg(wxWindow* parent, const DevAffiFunValues& values);

    const DevAffiFunValues& Values() const { return m_values; }

private:
    DialogCheck ReadControls() override;
    void AfterTranslation() override;

    DevAffiFunValues m_values;
    wxComboBox* m_sensor;
    wxComboBox* m_maxHeight;
    wxTextCtrl* m_devType;
    wxChoice* m_lens;
    wxWindow* m_ok;
    wxWindow* m_cancel;
};

}  // namespace ui::wx
