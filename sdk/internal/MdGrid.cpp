/*
 * Turns the grid text into a rectangle of 0/1 cells and blends those cells in red onto an RGB
 * picture. Parsing pads every row to the longest one, so the drawing code can index any row and
 * column without a length check. Drawing works in full-picture coordinates and shifts them by the
 * region's origin, so the grid stays in place when the picture is zoomed.
 */
#include "sdk/internal/MdGrid.h"

#include <algorithm>

namespace qxsdk {

std::optional<MdGrid> MdGrid::Parse(std::string_view text) {
    if (text.empty() || text.size() > kMaxText) return std::nullopt;
    // One row is open from the start and each "," opens another, so "101,01," yields 101, 01 and
    // an empty row that is dropped below.
    std::vector<std::vector<uint8_t>> rows(1);
    for (const char c : text) {
        if (c == ',') {
            rows.emplace_back();
        } else if (c >= '0' && c <= '9') {
            rows.back().push_back(c != '0');
            if (rows.back().size() > kMaxCells) return std::nullopt;
        } else {
            return std::nullopt;
        }
    }
    if (rows.back().empty()) rows.pop_back();  // the last row's ","
    size_t columns = 0;
    for (const auto& row : rows) columns = std::max(columns, row.size());
    // A lone "," reaches this point as one row without cells and is refused here, which keeps Draw
    // from dividing by zero columns.
    if (rows.empty() || columns == 0 || rows.size() > kMaxCells) return std::nullopt;

    MdGrid grid;
    grid.m_rows = static_cast<int>(rows.size());
    grid.m_columns = static_cast<int>(columns);
    grid.m_cells.assign(rows.size() * columns, 0);
    for (size_t r = 0; r < rows.size(); ++r)
        std::copy(rows[r].begin(), rows[r].end(),
                  grid.m_cells.begin() + static_cast<long>(r * columns));
    return grid;
}

void MdGrid::Draw(uint8_t* rgb, int width, int height, int x0, int y0, int fullWidth,
                  int fullHeight) const {
    if (rgb == nullptr || width <= 0 || height <= 0 || fullWidth <= 0 || fullHeight <= 0) return;
    const auto pixel = [&](int x, int y) {
        return rgb +
               (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3;
    };
    for (int r = 0; r < m_rows; ++r) {
        for (int c = 0; c < m_columns; ++c) {
            if (!Marked(r, c)) continue;
            // Cell bounds in the full picture, then in the shown region.
            const int left = c * fullWidth / m_columns - x0;
            // The right bound is the next cell's left bound, so rounding leaves no gaps: 3 columns
            // over 100 pixels give 0..33, 33..66 and 66..100.
            const int right = (c + 1) * fullWidth / m_columns - x0;
            const int top = r * fullHeight / m_rows - y0;
            const int bottom = (r + 1) * fullHeight / m_rows - y0;
            const int xa = std::max(left, 0), xb = std::min(right, width);
            const int ya = std::max(top, 0), yb = std::min(bottom, height);
            for (int y = ya; y < yb; ++y) {
                for (int x = xa; x < xb; ++x) {
                    uint8_t* p = pixel(x, y);
                    // Compared with the unclipped bounds, so a cell cut off by the region gets no
                    // outline along the cut.
                    const bool edge = x == left || x == right - 1 || y == top || y == bottom - 1;
                    if (edge) {
                        p[0] = 255;
                        p[1] = 0;
                        p[2] = 0;
                    } else {
                        // Three parts picture and one part red: a grey of 100, 100, 100 becomes
                        // 138, 75, 75.
                        p[0] = static_cast<uint8_t>((p[0] * 3 + 255) / 4);
                        p[1] = static_cast<uint8_t>(p[1] * 3 / 4);
                        p[2] = static_cast<uint8_t>(p[2] * 3 / 4);
                    }
                }
            }
        }
    }
}

}  // namespace qxsdk
