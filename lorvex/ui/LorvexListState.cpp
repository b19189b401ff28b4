// Keeping the user's ticks, highlight, Status texts and column widths across a rebuild of
// the device list's columns.

#include "lorvex/ui/LorvexController.h"

namespace ui {

CLorvexController::KeptList CLorvexController::KeepList() const {
    KeptList kept;
    const int rows = m_table.RowCount();
    kept.rows.resize(static_cast<size_t>(rows));
    for (int row = 0; row < rows; ++row) {
        auto& r = kept.rows[static_cast<size_t>(row)];
        r.ticked = m_view.IsRowTicked(row);
        r.status = m_view.CellText(row, kColumnStatus);
    }
    for (const int row : m_view.SelectedRows())
        if (row >= 0 && row < rows) kept.rows[static_cast<size_t>(row)].selected = true;
    for (int k = 0; k < kDeviceColumnCount; ++k)
        kept.widths[static_cast<size_t>(k)] = m_view.ColumnWidth(k);
    return kept;
}

void CLorvexController::RestoreList(const KeptList& kept) {
    const int rows = std::min(m_table.RowCount(), static_cast<int>(kept.rows.size()));
    for (int row = 0; row < rows; ++row) {
        const auto& r = kept.rows[static_cast<size_t>(row)];
        if (r.ticked) m_view.SetRowTicked(row, true);
        if (r.selected) m_view.SetRowSelected(row, true);
        if (!r.status.empty()) m_view.SetCellText(row, kColumnStatus, r.status);
    }
    // A column shown before and after keeps its width; a newly shown one starts at its own.
    for (int k = 0; k < kDeviceColumnCount; ++k) {
        const int width = kept.widths[static_cast<size_t>(k)];
        if (width > 0 && m_bColVisible[static_cast<size_t>(k)]) m_view.SetColumnWidth(k, width);
    }
}

}  // namespace ui
