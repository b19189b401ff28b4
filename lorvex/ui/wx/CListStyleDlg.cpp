/*
 * Offers one check box per entry of the dialog logic's opening state and turns the ticks into a
 * new set of column flags. The constructor creates the boxes without positions; AfterTranslation
 * places them once their captions are known. ReadControls collects the ticks by box id and stores
 * what m_logic makes of them in m_result, which holds the original flags until then.
 */
#include "lorvex/ui/wx/CListStyleDlg.h"

#include <algorithm>
#include <map>

namespace ui::wx {
CListStyleDlg::CListStyleDlg(wxWindow* parent, const ColumnFlags& visible)
    : CLorvexDialog(parent, ListStyleDialog::kDialogId), m_logic(visible), m_result(visible) {
    m_grid = new wxPanel(this, wxID_ANY);
    for (const StyleBoxState& state : m_logic.Opening()) {
        auto* box = new wxCheckBox(m_grid, state.box_id, Designed(state.box_id));
        box->SetValue(state.checked);
        box->Enable(state.enabled);
        box->Show(state.shown);
        // Hidden boxes are kept too, so their values still reach Accept in ReadControls.
        m_boxes.push_back(box);
    }
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(m_grid, 0, wxEXPAND);
    top->Add(CreateOkCancelSizer(), 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 12);
    SetSizer(top);
    FinishOpening(ListStyleDialog::Caption());
}

wxCheckBox* CListStyleDlg::Box(int box_id) const {
    for (wxCheckBox* box : m_boxes) {
        if (box->GetId() == box_id) return box;
    }
    return nullptr;
}

void CListStyleDlg::AfterTranslation() {
    // The designed grid, widened to the widest box and heightened to the tallest one.
    StyleGridMetrics metrics;
    for (const wxCheckBox* box : m_boxes) {
        if (!box->IsShown()) continue;
        const wxSize best = box->GetBestSize();
        metrics.box_width = std::max(metrics.box_width, best.x);
        metrics.box_height = std::max(metrics.box_height, best.y);
    }
    const StyleGridMetrics designed;
    // Keeps the designed gap between columns while the boxes grow: if the design had a step of 100
    // for a width of 80, a widest box of 130 would give a step of 150.
    metrics.column_step = metrics.box_width + (designed.column_step - designed.box_width);
    metrics.row_step = metrics.box_height + (designed.row_step - designed.box_height);
    m_metrics = metrics;

    int n = 0;
    int right = 0, bottom = 0;
    for (wxCheckBox* box : m_boxes) {
        if (!box->IsShown()) continue;
        // The counter advances for shown boxes only, so hidden ones leave no holes in the grid.
        const BoxRect rect = ListStyleDialog::BoxRectangle(n++, metrics);
        box->SetSize(rect.left, rect.top, rect.width, rect.height);
        right = std::max(right, rect.left + rect.width);
        bottom = std::max(bottom, rect.top + rect.height);
    }
    // The boxes are placed by hand, not by a sizer, so the panel must state the room they need to
    // the dialog's sizer.
    m_grid->SetMinSize(wxSize(right + metrics.margin, bottom + metrics.margin));
}

DialogCheck CListStyleDlg::ReadControls() {
    std::map<int, bool> checked;
    for (const wxCheckBox* box : m_boxes) checked[box->GetId()] = box->GetValue();
    m_result = m_logic.Accept(checked);
    return DialogCheck::Accept();
}

}  // namespace ui::wx
