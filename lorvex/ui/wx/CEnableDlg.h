#pragma once
// Dialog 174: one check box under the caption the operation gives.

#include <wx/checkbox.h>

#include "lorvex/ui/EnableDialog.h"
#include "lorvex/ui/wx/CLorvexDialog.h"

namespace ui::wx {

class CEnableDlg : public CLorvexDialog {
public:
    CEnableDlg(wxWindow* parent, const EnableValues& values);

    const EnableValues& Values() const { return m_values; }

private:
    DialogCheck ReadControls() override;

    EnableValues m_values;
    wxCheckBox* m_enable;
};

}  // namespace ui::wx
