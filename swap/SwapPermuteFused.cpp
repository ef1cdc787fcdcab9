// The swap enumerator, fused form. It writes a line in about a hundredth of
// the instructions that one statement per number takes, and a listing close
// to the speed of the disk (doc/Performance.md, "What a line costs"):
// - every value is formatted once, at the start, into a numeral of its own
//   (its text and a blank); the recursion exchanges the numerals' indices,
//   not values;
// - the copy that each call holds is its caller's arrangement with one
//   exchange done and undone in place: every call leaves the arrangement as
//   it found it, so no call's exchanges reach its caller, as with a copy per
//   call, and no call copies 400 bytes;
// - the last four levels are a block of 24 lines that share the text of
//   positions 5 to n;
// - a line of 16 to 32 bytes is two 16-byte stores of chunks held in
//   registers, the changing start of it taken from a precomputed table;
//   longer lines are stored numeral by numeral;
// - the lines are built in place and go out through a TextBatch, in the same
//   128-byte blocks as one statement per number.
#include "SwapPermuteFused.h"

#include <array>
#include <cstring>
#include <utility>

#include "FusedLines.h"
#include "SwapState.h"

namespace Swap {

namespace {

using namespace FusedLines;

constexpr uint32_t NumeralBytes = 16;  // "-2147483648 " and room for one store

// The orders in which the exchange arranges positions 1 to 4: line j shows at
// position p the value that stood at position Orders[j][p] when the call for
// k = 4 began. Derived by running the exchange itself.

constexpr void Exchange(OrderTable& table, std::array<uint8_t, TableLevels> items, int k) {
    if (k <= 1) {
        table.orders[table.count++] = items;
        return;
    }
    Exchange(table, items, k - 1);
    for (int i = 0; i < k - 1; ++i) {
        std::swap(items[static_cast<size_t>(i)], items[static_cast<size_t>(k - 1)]);
        Exchange(table, items, k - 1);
        std::swap(items[static_cast<size_t>(i)], items[static_cast<size_t>(k - 1)]);
    }
}

constexpr OrderTable Orders = [] {
    OrderTable table;
    Exchange(table, {0, 1, 2, 3}, TableLevels);
    return table;
}();
static_assert(Orders.count == TableLines);

struct Numeral {
    alignas(16) uint8_t text[NumeralBytes];  // the number and its blank
    uint32_t width;
};

Numeral numerals[ValueSlots + 1];     // numeral t: the value that came in at position t
uint8_t arrangement[ValueSlots + 1];  // position p shows numeral arrangement[p]
int32_t valueCount = 0;               // n, the numbers on every line
bool smallNumerals = false;           // every numeral fits a 4-byte word
FusedOutput output;

[[gnu::always_inline]] inline uint8_t* StoreNumeral(uint8_t* at, const Numeral& numeral) {
    std::memcpy(at, numeral.text, NumeralBytes);
    return at + numeral.width;
}

// ---------------------------------------------------------------------------
// Lines of 16 to 32 bytes (up to 15 values, the lists whose listings fit on a
// disk): each line is two chunk stores, its first 16 bytes and its last 16,
// which overlap in the middle. The text of positions 5 to n and the line end
// is held in those two chunks, passed down the recursion, and position 4 joins
// it for every six lines; positions 1 to 3 take one of six precomputed
// chunks, already at their place at the start of the line. A line is one
// load, one OR and two stores.

namespace ShortLines {

constexpr int32_t LargestCount = 15;    // 15 numbers of one digit: 32 bytes
constexpr int32_t GroupLevels = 3;      // the positions a precomputed chunk covers
constexpr uint32_t GroupLines = 6;

// The orders of positions 1 to 3 in the six lines of the call for k = 3.
constexpr OrderTable GroupOrders = [] {
    OrderTable table;
    Exchange(table, {0, 1, 2, 3}, GroupLevels);
    return table;
}();
static_assert(GroupOrders.count == GroupLines);

// Positions 1 to 3 in each of their six orders, for every three numerals that
// can stand there, indexed by the numerals in their order at the call for
// k = 3: the first bytes of a line, zeros after them (the numerals' own
// padding). 316 KiB for 15 values, of which a listing of 11 uses 125.
LineChunk firstThree[LargestCount * LargestCount * LargestCount][GroupLines];
uint32_t moving = 0;  // k: numerals 1 to k move

TextStrip strips[LargestCount + 1];  // strip t: numeral t between zeros, anchored at its end
ShortLineGeometry geometry;

[[gnu::always_inline]] inline uint32_t Triple(uint32_t x, uint32_t y, uint32_t z) {
    return ((x - 1) * moving + (y - 1)) * moving + (z - 1);
}

void BuildFirstThree() {
    for (uint32_t x = 1; x <= moving; ++x)
        for (uint32_t y = 1; y <= moving; ++y)
            for (uint32_t z = 1; z <= moving; ++z) {
                if (x == y || y == z || x == z) continue;
                const uint32_t triple[GroupLevels] = {x, y, z};
                for (uint32_t p = 0; p < GroupLines; ++p) {
                    alignas(16) uint8_t text[GroupLevels * NumeralBytes] = {};
                    uint8_t* at = text;
                    for (int q = 0; q < GroupLevels; ++q)
                        at = StoreNumeral(at, numerals[triple[GroupOrders.orders[p][static_cast<size_t>(q)]]]);
                    firstThree[Triple(x, y, z)][p] = LineChunk::Load(text);
                }
            }
}

// The ends with numeral `numeral` added, the end of its text at `end`.
[[gnu::always_inline]] inline LineEnds Place(const LineEnds& ends, uint32_t numeral, uint32_t end) {
    return geometry.Place(ends, strips[numeral], end);
}

// The 24 lines of the call for k = 4, whose positions 1 to 4 hold the numerals
// `four` and end at `end`: position 4 holds in turn each of the four numerals,
// and positions 1 to 3 the six orders of the other three. Returns the end of
// the lines.
//
// Each line's two stores go in increasing order of address where they can,
// the head and then the tail, which perf found the faster order: that needs
// positions 1 to 3 to end before the tail starts, which the tail's zeros
// would otherwise overwrite.
template <bool HeadFirst>
[[gnu::always_inline]] inline uint8_t* BuildLastFourLines(uint8_t* out, const uint32_t (&four)[TableLevels],
                                                          uint32_t end, const LineEnds& ends) {
    const uint32_t a = four[0], b = four[1], c = four[2], d = four[3];
    const uint32_t fourth[TableLevels] = {d, a, b, c};
    const uint32_t first[TableLevels] = {Triple(a, b, c), Triple(d, b, c), Triple(a, d, c), Triple(a, b, d)};
    const uint32_t length = geometry.lineLength;
    const uint32_t tail = geometry.tailStart;
#pragma GCC unroll 4
    for (uint32_t g = 0; g < TableLevels; ++g) {
        const LineEnds group = Place(ends, fourth[g], end);
        const LineChunk(&lines)[GroupLines] = firstThree[first[g]];
#pragma GCC unroll 6
        for (uint32_t p = 0; p < GroupLines; ++p) {
            if constexpr (HeadFirst) {
                (group.head | lines[p]).Store(out);
                group.tail.Store(out + tail);
            } else {
                group.tail.Store(out + tail);
                (group.head | lines[p]).Store(out);
            }
            out += length;
        }
    }
    return out;
}

// The short lines of the call for k = 4 or 5 as one fused statement: each
// statement has its reserve and commit to pay, so one for every 120 lines
// rather than every 24. The exchanges of the call for k = 5 are made on its
// five numerals in registers: exchanged in the arrangement, each would be
// stored and loaded again on the way to the table's address.
template <bool HeadFirst>
void WriteLastLevelsShort(int32_t k, uint32_t end, const LineEnds& ends) {
    const uint32_t lines = LinesOfLastLevels(k);
    uint8_t* out = output.Reserve(lines, geometry.lineLength);
    const uint32_t four[TableLevels] = {arrangement[1], arrangement[2], arrangement[3], arrangement[4]};
    if (k == TableLevels) {
        out = BuildLastFourLines<HeadFirst>(out, four, end, ends);
    } else {
        // Position 5 keeps its numeral, then takes those of positions 1 to 4.
        const uint32_t fifth = arrangement[5];
#pragma GCC unroll 5
        for (uint32_t i = 0; i <= TableLevels; ++i) {
            uint32_t below[TableLevels] = {four[0], four[1], four[2], four[3]};
            uint32_t numeral = fifth;
            if (i > 0) std::swap(below[i - 1], numeral);
            const uint32_t at = end - numerals[numeral].width;
            out = BuildLastFourLines<HeadFirst>(out, below, at, Place(ends, numeral, end));
        }
    }
    output.Commit(out, lines, PermutationCount);
}

// Arranges positions 1 to k of short lines, whose text ends at `end`.
template <bool HeadFirst>
void ArrangeShortLines(int32_t k, uint32_t end, const LineEnds& ends) {
    if (k <= TableLevels + 1) {
        WriteLastLevelsShort<HeadFirst>(k, end, ends);
        return;
    }
    for (int32_t i = 0; i < k; ++i) {
        if (i > 0) std::swap(arrangement[i], arrangement[k]);
        const uint32_t numeral = arrangement[k];
        const uint32_t at = end - numerals[numeral].width;
        ArrangeShortLines<HeadFirst>(k - 1, at, Place(ends, numeral, end));
        if (i > 0) std::swap(arrangement[i], arrangement[k]);
    }
}

// Lists the arrangements of positions 1 to k, when their lines are short
// enough; false when they are not, and nothing is written.
bool TryArrangeShortLines(int32_t k) {
    if (k < TableLevels || valueCount > LargestCount) return false;
    uint32_t length = LineEndLength;
    for (int32_t p = 1; p <= valueCount; ++p) length += numerals[p].width;
    if (!ShortLineGeometry::Fits(length)) return false;
    // Positions 1 to 3 fit in a chunk, whichever three numerals stand there.
    uint32_t widest[GroupLevels] = {};
    for (int32_t p = 1; p <= k; ++p) {
        uint32_t width = numerals[p].width;
        for (uint32_t& w : widest)
            if (width > w) std::swap(width, w);
    }
    const uint32_t firstThreeWidth = widest[0] + widest[1] + widest[2];
    if (firstThreeWidth > LineChunk::Bytes) return false;

    geometry.Set(length);
    moving = static_cast<uint32_t>(k);
    for (int32_t t = 1; t <= valueCount; ++t)
        strips[t] = TextStrip::AnchoredAfter(numerals[t].text, numerals[t].width);
    BuildFirstThree();
    LineEnds ends = geometry.Place({}, LineEndStrip, length);
    uint32_t end = length - LineEndLength;
    for (int32_t p = valueCount; p > k; --p) {
        ends = Place(ends, static_cast<uint32_t>(p), end);
        end -= numerals[p].width;
    }
    if (firstThreeWidth <= geometry.tailStart)
        ArrangeShortLines<true>(k, end, ends);
    else
        ArrangeShortLines<false>(k, end, ends);
    return true;
}

}  // namespace ShortLines

// ---------------------------------------------------------------------------
// Lines of any length, stored numeral by numeral.

namespace TextLines {

// One line of all positions as they stand: only for lists of fewer than four.
void WriteOneLine() {
    uint32_t length = LineEndLength;
    for (int32_t p = 1; p <= valueCount; ++p) length += numerals[arrangement[p]].width;
    uint8_t* out = output.Reserve(1, length);
    for (int32_t p = 1; p <= valueCount; ++p) out = StoreNumeral(out, numerals[arrangement[p]]);
    std::memcpy(out, LineEndBytes, LineEndLength);
    output.Commit(out + LineEndLength, 1, PermutationCount);
}

// Small numbers (-99 to 999, the common case) are written as words: the two
// numerals at positions 1 and 2 in one 8-byte store, those at 3 and 4 in one
// 4-byte store each. Others take one 16-byte store per numeral. (Words took
// less user time than 16-byte stores, though callgrind counts more
// instructions for them.)
template <bool SmallNumerals, uint32_t Copy>
void WriteLastFourAboveTail(const uint8_t* tail, uint32_t tailLength) {
    // Local copies: stores through `out` could otherwise alias them.
    Numeral head[TableLevels];
    uint32_t word[TableLevels];
    uint32_t width[TableLevels];
    uint32_t headLength = 0;
    for (int p = 0; p < TableLevels; ++p) {
        head[p] = numerals[arrangement[p + 1]];
        std::memcpy(&word[p], head[p].text, 4);
        width[p] = head[p].width;
        headLength += width[p];
    }
    uint64_t pair[TableLevels][TableLevels];
    for (int x = 0; x < TableLevels; ++x)
        for (int y = 0; y < TableLevels; ++y)
            pair[x][y] = uint64_t{word[x]} | (SmallNumerals ? uint64_t{word[y]} << (8 * width[x]) : 0);
    uint8_t tailText[Copy == 0 ? 1 : Copy];
    if constexpr (Copy != 0) std::memcpy(tailText, tail, Copy);
    const uint32_t lineLength = headLength + tailLength;

    uint8_t* out = output.Reserve(TableLines, lineLength);
#pragma GCC unroll 24
    for (uint32_t j = 0; j < TableLines; ++j) {
        const auto& order = Orders.orders[j];
        uint8_t* at = out;
        if constexpr (SmallNumerals) {
            std::memcpy(at, &pair[order[0]][order[1]], 8);
            at += width[order[0]] + width[order[1]];
            std::memcpy(at, &word[order[2]], 4);
            at += width[order[2]];
            std::memcpy(at, &word[order[3]], 4);
            at += width[order[3]];
        } else {
            for (const uint8_t position : order) at = StoreNumeral(at, head[position]);
        }
        if constexpr (Copy != 0)
            std::memcpy(at, tailText, Copy);
        else
            std::memcpy(at, tail, tailLength);
        out += lineLength;
    }
    output.Commit(out, TableLines, PermutationCount);
}

template <bool SmallNumerals>
void PickTailCopy(const uint8_t* tail, uint32_t tailLength) {
    // A fixed copy of what the tail needs, a few vector moves, instead of
    // memcpy of its length, a call for every line.
    if (tailLength <= 16)
        WriteLastFourAboveTail<SmallNumerals, 16>(tail, tailLength);
    else if (tailLength <= 32)
        WriteLastFourAboveTail<SmallNumerals, 32>(tail, tailLength);
    else if (tailLength <= 48)
        WriteLastFourAboveTail<SmallNumerals, 48>(tail, tailLength);
    else
        WriteLastFourAboveTail<SmallNumerals, 0>(tail, tailLength);
}

// The 24 lines of the call for k = 4: positions 5 to n and the line end are
// the same text in all of them.
void WriteLastFourLevels() {
    alignas(16) uint8_t tail[ValueSlots * NumeralBytes + 64];
    uint8_t* end = tail;
    for (int32_t p = TableLevels + 1; p <= valueCount; ++p) end = StoreNumeral(end, numerals[arrangement[p]]);
    std::memcpy(end, LineEndBytes, LineEndLength);
    const auto tailLength = static_cast<uint32_t>(end + LineEndLength - tail);
    if (smallNumerals)
        PickTailCopy<true>(tail, tailLength);
    else
        PickTailCopy<false>(tail, tailLength);
}

// Arranges positions 1 to k of lines of any length.
void ArrangeTextLines(int32_t k) {
    if (k == TableLevels) {
        WriteLastFourLevels();
        return;
    }
    if (k <= 1) {
        WriteOneLine();
        return;
    }
    ArrangeTextLines(k - 1);
    for (int32_t i = 1; i < k; ++i) {
        std::swap(arrangement[i], arrangement[k]);
        ArrangeTextLines(k - 1);
        std::swap(arrangement[i], arrangement[k]);
    }
}

}  // namespace TextLines

}  // namespace

void SwapPermuteFused(int32_t k, int32_t n, ValueArray items, TextFile& out) {
    valueCount = n;
    smallNumerals = true;
    for (int32_t p = 1; p <= n; ++p) {
        Numeral& numeral = numerals[p];
        char text[LongestIntegerText];
        char* const end = text + sizeof text;
        const char* const first = FormatInteger(items.At(p), end);
        numeral.width = static_cast<uint32_t>(end - first) + 1;
        std::memset(numeral.text, 0, NumeralBytes);
        std::memcpy(numeral.text, first, numeral.width - 1);
        numeral.text[numeral.width - 1] = ' ';
        arrangement[p] = static_cast<uint8_t>(p);
        smallNumerals = smallNumerals && numeral.width <= 4;
    }
    output.Run(out, [&] {
        if (!ShortLines::TryArrangeShortLines(k)) TextLines::ArrangeTextLines(k);
    });
}

}  // namespace Swap
