#pragma once
// The motion-detection grid drawn over the picture. The text has one digit per cell and
// ends each row with ","; a non-zero digit marks a cell.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace qxsdk {

class MdGrid {
public:
    static constexpr int kMaxCells = 64;  // per row and per column
    static constexpr size_t kMaxText = kMaxCells * (kMaxCells + 1);

    // Nothing for an empty text, a character other than a digit or ",", or more than
    // kMaxCells rows or columns. Short rows are filled with unmarked cells.
    static std::optional<MdGrid> Parse(std::string_view text);

    int Rows() const { return m_rows; }
    int Columns() const { return m_columns; }
    bool Marked(int row, int column) const {
        return m_cells[static_cast<size_t>(row * m_columns + column)] != 0;
    }

    // Tints the marked cells of a 24-bit RGB picture that shows the region (x0, y0, w, h)
    // of a full picture of fullWidth x fullHeight, and outlines them.
    void Draw(uint8_t* rgb, int width, int height, int x0, int y0, int fullWidth,
              int fullHeight) const;

private:
    int m_rows = 0;
    int m_columns = 0;
    std::vector<uint8_t> m_cells;
};

}  // namespace qxsdk
