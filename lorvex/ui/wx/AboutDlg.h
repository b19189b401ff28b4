#pragma once
// The About box (dialog 100): the product line (1043), the rights notice (1044) and the
// build stamp (1089, "Build Version: " with the compiler's date and time) with the
// program's version beside it, closed by its one button. Texts from the language file, as every
// dialog takes them when it opens.

#include <wx/stattext.h>

#include <string>

#include "lorvex/ui/wx/CLorvexDialog.h"

namespace ui::wx {

class CAboutDlg : public CLorvexDialog {
public:
    static constexpr int kDialogId = 100;
    static constexpr int kProductLine = 1043;
    static constexpr int kRightsNotice = 1044;
    static constexpr int kBuildVersion = 1089;
    static constexpr int kProgramVersion = 1090;

    CAboutDlg(wxWindow* parent, const std::string& build_version,
              const std::string& program_version = {});

    wxStaticText* Text(int control_id) const;

private:
    void AfterTranslation() override;
    DialogCheck ReadControls() override { return DialogCheck::Accept(); }

    std::string m_buildVersion;
    std::string m_programVersion;
};

}  // namespace ui::wx
