/*
 * Splits a text into runs of encoding modes that need few bits and finds the first version that
 * holds them. PlanEncoding tries the version ranges in turn and segments afresh for each, because
 * the count field widths, and with them the best split, depend on the range. SegmentText
 * classifies the bytes into runs, lets MergeAlphanumeric and then MergeByte join neighbours in a
 * linked list, and reads the list back. Each merge is priced with SegmentBits, which must agree
 * with the bits that the stream writer really emits.
 */
#include "lorvex/qr/internal/QrSegmenter.h"

#include <array>
#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>

#include "lorvex/qr/internal/QrTables.h"

namespace qr::internal {

namespace {

constexpr std::array<int8_t, 128> MakeAlphanumericTable() {
    std::array<int8_t, 128> t{};
    for (auto& v : t) v = -1;
    // A character's position is its value: '0' is 0, 'A' is 10 and ':' is 44.
    constexpr std::string_view kChars = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ $%*+-./:";
    for (size_t i = 0; i < kChars.size(); ++i)
        t[static_cast<unsigned char>(kChars[i])] = static_cast<int8_t>(i);
    return t;
}

constexpr std::array<int8_t, 128> kAlphanumeric = MakeAlphanumericTable();

// Wider than the leads IsKanjiPair accepts, which stop at 0xEB; pairs beyond that are kept as
// 8-bit data.
bool IsShiftJisLead(unsigned char c) {
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}
bool IsShiftJisTrail(unsigned char c) {
    return c >= 0x40 && c <= 0xFC && c != 0x7F;
}

size_t Bits(const Segment& s, int range) {
    return SegmentBits(s.mode, s.CharCount(), range);
}

// The price of `bytes` bytes in `mode`; a Kanji character takes two of them.
size_t BitsAs(Mode mode, size_t bytes, int range) {
    return SegmentBits(mode, mode == Mode::kKanji ? bytes / 2 : bytes, range);
}

// The runs as a linked list, so a merge costs the same wherever it happens; neighbouring
// runs always differ in mode.
class Runs {
public:
    using Id = int;
    static constexpr Id kNone = -1;

    explicit Runs(const std::vector<Segment>& runs) {
        m_nodes.reserve(runs.size());
        for (size_t i = 0; i < runs.size(); ++i) {
            const auto id = static_cast<Id>(i);
            m_nodes.push_back(Node{runs[i], id - 1, i + 1 < runs.size() ? id + 1 : kNone});
        }
        // The head never changes afterwards: a join always goes into the left-hand run, so node 0
        // is never absorbed.
        m_first = runs.empty() ? kNone : 0;
    }

    Id First() const { return m_first; }
    Id Next(Id i) const { return m_nodes[Index(i)].next; }
    Id Prev(Id i) const { return m_nodes[Index(i)].prev; }
    const Segment& operator[](Id i) const { return m_nodes[Index(i)].segment; }
    // Accepts kNone, so callers can ask about a neighbour that may not exist. Next, Prev and
    // operator[] need a real id.
    bool IsMode(Id i, Mode mode) const {
        return i != kNone && m_nodes[Index(i)].segment.mode == mode;
    }

    // Joins the run after `i` into `i`, which takes `mode`.
    void JoinNext(Id i, Mode mode) {
        // Needs a run after `i`. Runs are contiguous in the text, so adding the lengths is enough
        // and `begin` stays. The absorbed node remains in the vector, unlinked, so the other ids
        // stay valid.
        Node& node = m_nodes[Index(i)];
        const Node& next = m_nodes[Index(node.next)];
        node.segment.mode = mode;
        node.segment.length += next.segment.length;
        node.next = next.next;
        if (node.next != kNone) m_nodes[Index(node.next)].prev = i;
    }
    // Joins run `i`, taking `mode`, with its neighbours already in `mode`; returns the
    // joined run.
    Id AbsorbNeighbours(Id i, Mode mode) {
        m_nodes[Index(i)].segment.mode = mode;
        // One look to each side is enough, because neighbouring runs differ in mode and a second
        // run in `mode` cannot follow directly. The right side goes first, while `i` is still the
        // joined run's id.
        if (IsMode(Next(i), mode)) JoinNext(i, mode);
        if (IsMode(Prev(i), mode)) {
            i = Prev(i);
            JoinNext(i, mode);
        }
        return i;
    }

    // Follows the links, so absorbed nodes are left out and the runs come in text order.
    std::vector<Segment> Take() const {
        std::vector<Segment> out;
        for (Id i = m_first; i != kNone; i = Next(i)) out.push_back((*this)[i]);
        return out;
    }

private:
    struct Node {
        Segment segment;
        Id prev;
        Id next;
    };
    static size_t Index(Id i) { return static_cast<size_t>(i); }

    std::vector<Node> m_nodes;
    Id m_first = kNone;
};

// Numeric and alphanumeric neighbours become one alphanumeric run where that is shorter,
// unless giving one of them to a neighbouring 8-bit run is at least as good.
void MergeAlphanumeric(Runs& runs, int range) {
    Runs::Id i = runs.First();
    while (i != Runs::kNone && runs.Next(i) != Runs::kNone) {
        const Runs::Id j = runs.Next(i);
        const Segment a = runs[i];
        const Segment b = runs[j];
        const bool pair = (a.mode == Mode::kNumeric && b.mode == Mode::kAlphanumeric) ||
                          (a.mode == Mode::kAlphanumeric && b.mode == Mode::kNumeric);
        if (!pair) {
            i = j;
            continue;
        }
        // With a 9-bit alphanumeric and a 10-bit numeric count field, "ABC" and "12" cost 30 + 21
        // = 51 bits apart and 41 joined, so they merge. "A" and 20 digits cost 19 + 81 = 100 apart
        // and 129 joined, so they stay.
        const size_t merged = BitsAs(Mode::kAlphanumeric, a.length + b.length, range);
        if (merged >= Bits(a, range) + Bits(b, range)) {
            i = j;
            continue;
        }
        // Each alternative is measured over the same runs as the merge it competes with:
        // left: [prev+a as 8-bit][b] against [prev][ab]; right: [a][b+next as 8-bit]
        // against [ab][next].
        const Runs::Id prev = runs.Prev(i);
        const Runs::Id next = runs.Next(j);
        std::optional<size_t> left;
        std::optional<size_t> right;
        size_t prev_bits = 0;
        size_t next_bits = 0;
        // IsMode is false for kNone, so at either end of the text that alternative simply drops
        // out.
        if (runs.IsMode(prev, Mode::kByte)) {
            prev_bits = Bits(runs[prev], range);
            const size_t bits =
                BitsAs(Mode::kByte, runs[prev].length + a.length, range) + Bits(b, range);
            if (bits <= merged + prev_bits) left = bits;
        }
        if (runs.IsMode(next, Mode::kByte)) {
            next_bits = Bits(runs[next], range);
            const size_t bits =
                Bits(a, range) + BitsAs(Mode::kByte, b.length + runs[next].length, range);
            if (bits <= merged + next_bits) right = bits;
        }
        if (left && right) {
            // Compare over all four runs; the right-hand alternative wins a tie. (With these
            // costs a numeric run never pays to become 8-bit, so at most one counts.)
            if (*left + next_bits < *right + prev_bits)
                right.reset();
            else
                left.reset();
        }
        if (left) {
            // Run `i` disappears into `prev` here, so its id must not be used again.
            runs.JoinNext(prev, Mode::kByte);
            i = j;  // b now stands where a stood
        } else if (right) {
            // `i` stays where it is; the next turn sees an 8-bit run after it and moves on.
            runs.JoinNext(j, Mode::kByte);
        } else {
            runs.JoinNext(i, Mode::kAlphanumeric);
            // `i` does not advance, so the joined run is compared with its new right-hand
            // neighbour next.
            i = runs.AbsorbNeighbours(i, Mode::kAlphanumeric);
        }
    }
}

// Neighbours of any modes become one 8-bit run where that is shorter, counting the mode
// indicator and count field saved for each 8-bit neighbour that joins.
void MergeByte(Runs& runs, int range) {
    const size_t join_saving = static_cast<size_t>(CountFieldBits(Mode::kByte, range)) + 4;
    Runs::Id i = runs.First();
    while (i != Runs::kNone && runs.Next(i) != Runs::kNone) {
        const Runs::Id j = runs.Next(i);
        const Segment a = runs[i];
        const Segment b = runs[j];
        // With 8-bit count fields a joining neighbour saves 12 bits. "a12345" costs 20 + 31 = 51
        // bits as two runs and 60 as one, so it stays split. In "a12345b" the limit rises to 63
        // and all three runs become one of 68 bits instead of 71.
        size_t saving = 0;
        if (runs.IsMode(runs.Prev(i), Mode::kByte)) saving += join_saving;
        if (runs.IsMode(runs.Next(j), Mode::kByte)) saving += join_saving;
        const size_t merged = BitsAs(Mode::kByte, a.length + b.length, range);
        if (merged < Bits(a, range) + Bits(b, range) + saving) {
            runs.JoinNext(i, Mode::kByte);
            i = runs.AbsorbNeighbours(i, Mode::kByte);
            // Steps back because the grown 8-bit run may now make a pair worth joining that was
            // turned down before. The loop still ends, since each step back has used up a run.
            if (runs.Prev(i) != Runs::kNone) i = runs.Prev(i);
        } else {
            i = j;
        }
    }
}

// The most any text can need at level M is 5596 digits; longer texts are refused before
// any segmentation work.
constexpr size_t kMaxTextBytes = 5596;

std::string TooLongMessage(size_t bytes, size_t bits) {
    char buffer[256];
    // Zero bits means the text was refused on its length alone, before any segmentation.
    if (bits == 0)
        std::snprintf(buffer, sizeof buffer,
                      "the text is too long for a QR code: %zu bytes, and the largest symbol "
                      "(version 40, level M) holds at most 5596 digits or 2331 bytes of text",
                      bytes);
    else
        std::snprintf(buffer, sizeof buffer,
                      "the text is too long for a QR code: it needs %zu data bits, and the largest "
                      "symbol (version 40, level M) holds %d (2331 bytes of text)",
                      bits, DataCodewords(QrCode::kMaxVersion) * 8);
    return buffer;
}

// Returns an empty plan in every case, so callers can return its result directly; `error` may be
// null.
std::optional<EncodingPlan> Fail(EncodeError* error, EncodeErrorCode code, std::string message) {
    if (error != nullptr) *error = EncodeError{code, std::move(message)};
    return std::nullopt;
}

}  // namespace

std::optional<EncodingPlan> PlanEncoding(std::string_view text, TextEncoding encoding,
                                         EncodeError* error) {
    if (text.empty()) return Fail(error, EncodeErrorCode::kEmptyText, "the text is empty");
    if (text.size() > kMaxTextBytes)
        return Fail(error, EncodeErrorCode::kTooLong, TooLongMessage(text.size(), 0));
    // Lives outside the loop so that the failure message can report the cost from the last range
    // tried.
    size_t bits = 0;
    for (int range = 0; range < kVersionRanges; ++range) {
        std::vector<Segment> segments = SegmentText(text, encoding, range);
        bits = SegmentationBits(segments, range);
        // A run too long for its count field rules out this range only; a later one may have wider
        // fields.
        if (!CountsFit(segments, range)) continue;
        // Rounds up to whole codewords: 41 bits need 6. The terminator is not counted, because it
        // may be cut short.
        const size_t bytes = (bits + 7) / 8;
        // Versions are tried in ascending order, so the first one that fits is taken.
        for (int v = RangeFirstVersion(range); v <= RangeLastVersion(range); ++v)
            if (static_cast<size_t>(DataCodewords(v)) >= bytes)
                return EncodingPlan{std::move(segments), v};
    }
    return Fail(error, EncodeErrorCode::kTooLong, TooLongMessage(text.size(), bits));
}

bool IsKanjiPair(unsigned char lead, unsigned char trail) {
    if (trail < 0x40) return false;
    // The ranges are 0x8140 to 0x9FFC and 0xE040 to 0xEBBF, compared as 16-bit values, so only the
    // last lead byte of each has an upper limit for its trail byte.
    if (lead >= 0x81 && lead <= 0x9F) return !(lead == 0x9F && trail > 0xFC);
    if (lead >= 0xE0 && lead <= 0xEB) return !(lead == 0xEB && trail >= 0xC0);
    return false;
}

bool IsAlphanumeric(unsigned char c) {
    return c < 128 && kAlphanumeric[c] >= 0;
}

int AlphanumericValue(unsigned char c) {
    // The range test must come before the lookup, as the table covers only bytes below 128.
    return c < 128 ? kAlphanumeric[c] : -1;
}

// `n` counts characters, so for Kanji it is half the number of bytes.
size_t SegmentBits(Mode mode, size_t n, int range) {
    size_t data = 0;
    switch (mode) {
        case Mode::kNumeric: {
            // Bits for 0, 1 or 2 digits left after the groups of three: 5 digits take 10 + 7 = 17.
            static constexpr size_t kRemainder[3] = {0, 4, 7};
            data = 10 * (n / 3) + kRemainder[n % 3];
            break;
        }
        case Mode::kAlphanumeric:
            data = 11 * (n / 2) + 6 * (n % 2);
            break;
        case Mode::kByte:
            data = 8 * n;
            break;
        case Mode::kKanji:
            data = 13 * n;
            break;
    }
    return 4 + static_cast<size_t>(CountFieldBits(mode, range)) + data;
}

size_t SegmentationBits(const std::vector<Segment>& segments, int range) {
    size_t bits = 0;
    for (const Segment& s : segments) bits += Bits(s, range);
    return bits;
}

bool CountsFit(const std::vector<Segment>& segments, int range) {
    for (const Segment& s : segments)
        if (s.CharCount() >> CountFieldBits(s.mode, range) != 0) return false;
    return true;
}

std::vector<Segment> ClassifyRuns(std::string_view text, TextEncoding encoding) {
    std::vector<Segment> runs;
    // Extends the last run when the mode repeats, which gives Runs its rule that neighbours
    // differ. Extending ignores `begin`, so calls must cover the text in order without gaps.
    auto add = [&runs](Mode mode, size_t begin, size_t length) {
        if (!runs.empty() && runs.back().mode == mode)
            runs.back().length += length;
        else
            runs.push_back(Segment{mode, begin, length});
    };
    const auto byte = [&text](size_t i) { return static_cast<unsigned char>(text[i]); };
    size_t i = 0;
    while (i < text.size()) {
        const unsigned char c = byte(i);
        // A lead byte at the very end has no partner and is classified below as a single byte.
        if (encoding == TextEncoding::kShiftJis && i + 1 < text.size()) {
            if (IsKanjiPair(c, byte(i + 1))) {
                add(Mode::kKanji, i, 2);
                i += 2;
                continue;
            }
            // Any other double-byte character stays whole, so its trail byte is never
            // read as a letter or digit of its own.
            if (IsShiftJisLead(c) && IsShiftJisTrail(byte(i + 1))) {
                // For example 0xED 0x41: the lead is past the Kanji range, and 0x41 alone would
                // count as the letter A.
                add(Mode::kByte, i, 2);
                i += 2;
                continue;
            }
        }
        // Digits are also in the alphanumeric table, so they have to be tested first.
        if (c >= '0' && c <= '9')
            add(Mode::kNumeric, i, 1);
        else if (IsAlphanumeric(c))
            add(Mode::kAlphanumeric, i, 1);
        else
            add(Mode::kByte, i, 1);
        ++i;
    }
    return runs;
}

std::vector<Segment> SegmentText(std::string_view text, TextEncoding encoding, int range) {
    Runs runs(ClassifyRuns(text, encoding));
    // Runs before MergeByte, so that the 8-bit decision is made against alphanumeric runs that are
    // already joined.
    MergeAlphanumeric(runs, range);
    MergeByte(runs, range);
    return runs.Take();
}

}  // namespace qr::internal
