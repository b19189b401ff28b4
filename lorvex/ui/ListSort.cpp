/*
 * Computes row orders for a list without moving the rows themselves. SortedRowOrder merge-sorts
 * indices, comparing either the raw texts in natural order or CellKeys parsed once beforehand.
 * CompareCellTexts and Compare on keys apply the same rules in two forms, so a change to one must
 * be made in the other. CHeaderSort only supplies the direction; its caller passes that on to the
 * sort.
 */
#include "lorvex/ui/ListSort.h"

#include <cstring>
#include <limits>
#include <string_view>
#include <utility>

namespace ui {
namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
bool IsSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The C library's decimal conversion (blanks, sign, digits; no digits give 0), but
// saturating instead of undefined on overflow. `pos` ends after the last digit read;
// `read` tells whether any digit was.
int64_t ReadDecimal(std::string_view text, size_t& pos, bool& read) {
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    size_t i = pos;
    while (i < text.size() && IsSpace(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    int64_t value = 0;
    read = false;
    while (i < text.size() && IsDigit(text[i])) {
        const int digit = text[i] - '0';
        // Tests before multiplying, so the sum cannot pass kMax. Once there, value stays at kMax
        // for the remaining digits, and negating it is still in range.
        value = value > (kMax - digit) / 10 ? kMax : value * 10 + digit;
        read = true;
        ++i;
    }
    // Without digits pos stays where it was, even if blanks or a sign were skipped.
    if (read) pos = i;
    return negative ? -value : value;
}

int64_t Atoi(std::string_view text) {
    size_t pos = 0;
    bool read = false;
    return ReadDecimal(text, pos, read);
}

int64_t AtoiAt(std::string_view text, size_t start, size_t count) {
    // substr throws when start is past the end, so a text too short for this part reads as 0.
    return start < text.size() ? Atoi(text.substr(start, count)) : 0;
}

// True for an empty text too, which therefore sorts as the number 0.
bool AllDigits(std::string_view text) {
    for (char c : text) {
        if (!IsDigit(c)) return false;
    }
    return true;
}

bool IsDayMonthYear(std::string_view text) {
    if (text.size() != 10 || text[2] != '-' || text[5] != '-') return false;
    for (size_t i : {0u, 1u, 3u, 4u, 6u, 7u, 8u, 9u}) {
        if (!IsDigit(text[i])) return false;
    }
    return true;
}

// Reads like sscanf "%d.%d.%d.%d": returns how many numbers were read; the others are 0.
int ReadDotted(std::string_view text, int64_t (&parts)[4]) {
    size_t pos = 0;
    int fields = 0;
    for (auto& part : parts) part = 0;
    for (int i = 0; i < 4; ++i) {
        bool read = false;
        const int64_t value = ReadDecimal(text, pos, read);
        if (!read) break;
        parts[i] = value;
        ++fields;
        if (i < 3) {
            if (pos >= text.size() || text[pos] != '.') break;
            ++pos;
        }
    }
    return fields;
}

// Compares instead of subtracting, since the difference of two int64_t values can overflow.
int Sign(int64_t a, int64_t b) {
    return a < b ? -1 : (a > b ? 1 : 0);
}

int SignOf(int value) {
    return value < 0 ? -1 : (value > 0 ? 1 : 0);
}

// Bottom-up merge sort of indices. It only ever compares two indices in range and moves
// whole runs, so it stays correct in bounds with a comparison that is not an order.
template <typename Less>
void MergeSort(std::vector<size_t>& items, Less less) {
    std::vector<size_t> buffer(items.size());
    // Before each pass the runs of length width are sorted; the pass merges them in pairs. Five
    // items take passes with width 1, 2 and 4.
    for (size_t width = 1; width < items.size(); width *= 2) {
        for (size_t left = 0; left < items.size(); left += 2 * width) {
            // Clamping covers the tail: a last run without a partner gets an empty right run and
            // is just copied, which the swap below relies on.
            const size_t middle = std::min(left + width, items.size());
            const size_t right = std::min(left + 2 * width, items.size());
            size_t i = left, j = middle, out = left;
            while (i < middle && j < right) {
                // Take from the right run only when it strictly comes first: stable.
                buffer[out++] = less(items[j], items[i]) ? items[j++] : items[i++];
            }
            while (i < middle) buffer[out++] = items[i++];
            while (j < right) buffer[out++] = items[j++];
        }
        items.swap(buffer);
    }
}

}  // namespace

int CompareCellTexts(const std::string& a, const std::string& b) {
    // Only `a` picks the rule; `b` is read the same way whatever it looks like, so "12" against
    // "abc" compares 12 with 0.
    if (AllDigits(a)) return Sign(Atoi(a), Atoi(b));
    if (IsDayMonthYear(a)) {
        // Year, month, day, by position in dd-mm-yyyy: 20-01-2024 comes before 05-03-2024 because
        // the months, 1 and 3, decide first.
        for (auto [start, count] : {std::pair<size_t, size_t>{6, 4}, {3, 2}, {0, 2}}) {
            const int sign = Sign(AtoiAt(a, start, count), AtoiAt(b, start, count));
            if (sign != 0) return sign;
        }
        return 0;
    }
    int64_t pa[4];
    if (ReadDotted(a, pa) == 4) {
        int64_t pb[4];
        ReadDotted(b, pb);
        for (int i = 0; i < 4; ++i) {
            if (pa[i] != pb[i]) return Sign(pa[i], pb[i]);
        }
        return 0;
    }
    return SignOf(std::strcoll(a.c_str(), b.c_str()));
}

int CompareNatural(const std::string& a, const std::string& b) {
    const std::string_view x = a, y = b;
    size_t i = 0, j = 0;
    while (i < x.size() && j < y.size()) {
        const bool digits = IsDigit(x[i]);
        // Both positions are at the start of a run here, so the comparison after the loop sees
        // whole remainders.
        if (digits != IsDigit(y[j])) break;
        size_t end_i = i, end_j = j;
        while (end_i < x.size() && IsDigit(x[end_i]) == digits) ++end_i;
        while (end_j < y.size() && IsDigit(y[end_j]) == digits) ++end_j;
        if (digits) {
            // By value: leading zeros aside, the longer run is the larger number.
            while (i + 1 < end_i && x[i] == '0') ++i;
            while (j + 1 < end_j && y[j] == '0') ++j;
            // Comparing lengths and then digits needs no conversion, so a run of any length cannot
            // overflow. One zero is kept for "000", making it equal to "0".
            if (end_i - i != end_j - j) return end_i - i < end_j - j ? -1 : 1;
            const int sign = x.substr(i, end_i - i).compare(y.substr(j, end_j - j));
            if (sign != 0) return SignOf(sign);
        } else {
            // Copied because strcoll needs null-terminated text; its result follows the current C
            // locale.
            const std::string run_a(x.substr(i, end_i - i)), run_b(y.substr(j, end_j - j));
            const int sign = std::strcoll(run_a.c_str(), run_b.c_str());
            if (sign != 0) return SignOf(sign);
        }
        i = end_i;
        j = end_j;
    }
    if (i < x.size() && j < y.size()) {
        // A digit against another character: as texts.
        return SignOf(
            std::strcoll(std::string(x.substr(i)).c_str(), std::string(y.substr(j)).c_str()));
    }
    // One text ran out with everything before it equal, so the shorter comes first.
    if (i < x.size() || j < y.size()) return i < x.size() ? 1 : -1;
    // Separates texts that differ only in leading zeros, such as "Camera 07" and "Camera 7".
    return SignOf(std::strcoll(a.c_str(), b.c_str()));
}

// Fills in every reading, not just the one for its own kind, because as the second key it is
// compared by the kind of the first.
CellKey::CellKey(const std::string& text) : m_text(&text) {
    const std::string_view view = text;
    m_number = Atoi(view);
    m_date[0] = AtoiAt(view, 6, 4);
    m_date[1] = AtoiAt(view, 3, 2);
    m_date[2] = AtoiAt(view, 0, 2);
    const int dotted_fields = ReadDotted(view, m_dotted);
    if (AllDigits(view)) {
        m_kind = Kind::kNumber;
    } else if (IsDayMonthYear(view)) {
        m_kind = Kind::kDate;
    } else if (dotted_fields == 4) {
        m_kind = Kind::kDotted;
    } else {
        m_kind = Kind::kText;
    }
}

int Compare(const CellKey& a, const CellKey& b) {
    switch (a.m_kind) {
        case CellKey::Kind::kNumber:
            return Sign(a.m_number, b.m_number);
        case CellKey::Kind::kDate:
            for (int i = 0; i < 3; ++i) {
                if (a.m_date[i] != b.m_date[i]) return Sign(a.m_date[i], b.m_date[i]);
            }
            return 0;
        case CellKey::Kind::kDotted:
            for (int i = 0; i < 4; ++i) {
                if (a.m_dotted[i] != b.m_dotted[i]) return Sign(a.m_dotted[i], b.m_dotted[i]);
            }
            return 0;
        case CellKey::Kind::kText:
            break;
    }
    return SignOf(std::strcoll(a.m_text->c_str(), b.m_text->c_str()));
}

std::vector<size_t> SortedRowOrder(const std::vector<std::string>& texts, bool ascending,
                                   bool natural) {
    if (natural) {
        std::vector<size_t> order(texts.size());
        for (size_t i = 0; i < order.size(); ++i) order[i] = i;
        const int direction = ascending ? 1 : -1;
        MergeSort(order, [&](size_t x, size_t y) {
            // Negating the comparison keeps equal rows at 0, so they stay in their old order when
            // descending too; reversing an ascending result would flip them.
            return direction * CompareNatural(texts[x], texts[y]) < 0;
        });
        return order;
    }
    std::vector<CellKey> keys;
    keys.reserve(texts.size());
    // The keys point into `texts`, which stays alive for the whole call.
    for (const auto& text : texts) keys.emplace_back(text);
    std::vector<size_t> order(texts.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    const int direction = ascending ? 1 : -1;
    MergeSort(order, [&](size_t x, size_t y) { return direction * Compare(keys[x], keys[y]) < 0; });
    return order;
}

std::optional<bool> CHeaderSort::OnHeaderClick(int column) {
    // A click while sorting is off changes neither the column nor the direction.
    if (!m_bSortingEnabled) return std::nullopt;
    m_nSortColumn = column;
    const bool ascending = m_bAscending;
    // Flips for the next click and returns the old value: the first click gives ascending, the
    // second descending, even on another column. Column -1 also flips it, though nothing is
    // returned.
    m_bAscending = !m_bAscending;
    if (m_nSortColumn == -1) return std::nullopt;
    return ascending;
}

}  // namespace ui
