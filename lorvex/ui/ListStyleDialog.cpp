/*
 * Maps column visibility flags to check boxes and back. Opening derives each box from the stored
 * flags and its kind, and Accept calls it again to know which boxes were displayed and what value
 * the others fall back to. The stored flags are never changed; the caller gets a new set.
 */
#include "lorvex/ui/ListStyleDialog.h"

#include "lorvex/i18n/MessageTable.h"

namespace ui {

std::string ListStyleDialog::Caption() {
    return i18n::GetMessage(kCaptionCommand);
}

std::vector<StyleBoxState> ListStyleDialog::Opening() const {
    std::vector<StyleBoxState> boxes;
    boxes.reserve(kStyleBoxes.size());
    for (const StyleBox& box : kStyleBoxes) {
        StyleBoxState state{box.box_id, box.column, m_visible[static_cast<size_t>(box.column)],
                            true, true};
        switch (box.kind) {
            case StyleBox::Kind::kNormal:
                break;
            case StyleBox::Kind::kDisabled:
                state.checked = true;
                state.enabled = false;
                break;
            case StyleBox::Kind::kHidden:
                state.shown = false;
                break;
            case StyleBox::Kind::kClearedHidden:
                state.checked = false;
                state.shown = false;
                break;
        }
        boxes.push_back(state);
    }
    return boxes;
}

// Fills downwards, then to the right: with the default metrics n = 12 is column 1, row 2, so left
// is 150 and top 70. metrics.rows must not be 0.
BoxRect ListStyleDialog::BoxRectangle(int n, const StyleGridMetrics& metrics) {
    return BoxRect{(n / metrics.rows) * metrics.column_step + metrics.margin,
                   (n % metrics.rows) * metrics.row_step + metrics.margin, metrics.box_width,
                   metrics.box_height};
}

ColumnFlags ListStyleDialog::Accept(const std::map<int, bool>& checked) const {
    // Starting from the stored flags carries over columns 0 and 5, which have no box.
    ColumnFlags flags = m_visible;
    for (const StyleBoxState& box : Opening()) {
        const auto found = checked.find(box.box_id);
        const bool value = (box.shown && found != checked.end()) ? found->second : box.checked;
        flags[static_cast<size_t>(box.column)] = value;
    }
    // Must follow the loop, or the values read from the boxes could overwrite the forced columns.
    ForceStyleDialogVisibility(flags);
    return flags;
}

}  // namespace ui
