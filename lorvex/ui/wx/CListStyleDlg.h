#pragma once
// Dialog 157 (`CListStyleDlg`): which device-list columns are shown. The boxes stand in
// columns of ten as designed; the grid grows to what the toolkit's check boxes and the
// language's texts need.

#include <wx/checkbox.h>
#include <wx/panel.h>

#include <vector>

#include "lorvex/ui/ListStyleDialog.h"
#include "lorvex/ui/wx/CLorvexDialog.h"

namespace ui::wx {

class CListStyleDlg : public CLorvexDialog {
public:
    CListStyleDlg(wxWindow* parent, const ColumnFlags& visible);

    // The visibility after OK, forced columns applied.
    const ColumnFlags& Values() const { return m_result; }
    wxCheckBox* Box(int box_id) const;
    const StyleGridMetrics& Metrics() const { return m_metrics; }

private:
    void AfterTranslation() override;
    DialogCheck ReadControls() override;

    ListStyleDialog m_logic;
    ColumnFlags m_result;
    wxPanel* m_grid;
    std::vector<wxCheckBox*> m_boxes;  // in the order of kStyleBoxes
    StyleGridMetrics m_metrics;
};

}  // namespace ui::wx
