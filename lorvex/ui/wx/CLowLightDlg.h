#pragma once
// Dialog 180: the low-light enhancement level on a slider, shown as a number beside it.

#include <wx/slider.h>
#include <wx/stattext.h>

#include "lorvex/ui/LowLightDialog.h"
#include "lorvex/ui/wx/CLorvexDialog.h"

namespace ui::wx {

class CLowLightDlg : public CLorvexDialog {
public:
    CLowLightDlg(wxWindow* parent, const LowLightValues& values);

    const LowLightValues& Values() const { return m_values; }
    wxSlider& Slider() { return *m_slider; }
    wxStaticText& LevelLabel() { return *m_level; }

private:
    DialogCheck ReadControls() override;
    void ShowLevel();

    LowLightValues m_values;
    wxSlider* m_slider;
    wxStaticText* m_level;
};

}  // namespace ui::wx
