#pragma once
// Ordering of list rows by a header click. The kind of comparison (number, day-month-year
// date, dotted address, locale text) is chosen by the first text of each comparison, so a
// column of mixed texts is not a consistent order: the row sort below stays well defined
// (stable, in bounds, terminating) whatever the comparison answers.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ui {

// Negative, 0 or positive for ascending order of `a` before, with, after `b`.
int CompareCellTexts(const std::string& a, const std::string& b);

// Natural order for names: runs of digits compare by their value ("Camera 2" before
// "Camera 11"), the rest as CompareCellTexts compares texts; texts alike that way fall back
// to that comparison, so the order stays total.
int CompareNatural(const std::string& a, const std::string& b);

// A cell text read once for every kind of comparison, so a sort of n rows reads each text
// once instead of 2 n log n times. It refers to the text, which must outlive it.
class CellKey {
public:
    explicit CellKey(const std::string& text);
    explicit CellKey(std::string&&) = delete;  // would refer to a temporary

    // Same result as CompareCellTexts(a.Text(), b.Text()).
    friend int Compare(const CellKey& a, const CellKey& b);

    const std::string& Text() const { return *m_text; }

private:
    enum class Kind : uint8_t { kNumber, kDate, kDotted, kText };

    const std::string* m_text;
    Kind m_kind;
    int64_t m_number;     // C decimal conversion of the whole text
    int64_t m_date[3];    // year, month, day parts, read at the date positions
    int64_t m_dotted[4];  // the "%d.%d.%d.%d" parts; unread parts are 0
};

// The order of rows after a sort of their texts: result[i] is the old index of the row
// that goes to position i. Stable; `ascending` false negates the comparison. `natural`:
// by CompareNatural instead.
std::vector<size_t> SortedRowOrder(const std::vector<std::string>& texts, bool ascending,
                                   bool natural = false);

// The sort state of one list: the last clicked column and the direction of the next sort,
// which flips at every sort whatever column is clicked.
class CHeaderSort {
public:
    void EnableSorting(bool enabled) { m_bSortingEnabled = enabled; }
    bool SortingEnabled() const { return m_bSortingEnabled; }
    int SortColumn() const { return m_nSortColumn; }
    bool Ascending() const { return m_bAscending; }

    // A click on the header of list position `column`: the direction to sort that column
    // by (true ascending), or nothing when the rows stay as they are.
    std::optional<bool> OnHeaderClick(int column);

private:
    bool m_bSortingEnabled = false;
    int m_nSortColumn = -1;
    bool m_bAscending = true;
};

}  // namespace ui
