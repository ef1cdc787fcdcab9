// The ordered enumerator, fused form. It writes a line in about a hundredth
// of the instructions that one statement per number takes, and a listing
// close to the speed of the disk (doc/Performance.md, "What a line costs"):
// - the members of the remaining set are visited in increasing order by
//   their bits, instead of testing every candidate;
// - the last four levels are a block of 24 lines that share the text of the
//   levels above;
// - a line of 16 to 32 bytes is two 16-byte stores of chunks held in
//   registers, its last four numbers taken from a precomputed table;
//   longer lines are kept as text, each level rewriting only its number;
// - the lines are built in place and go out through a TextBatch, in the same
//   128-byte blocks as one statement per number.
#include "OrderedPermuteFused.h"

#include <array>
#include <bit>
#include <cstring>

#include "FusedLines.h"
#include "OrderedState.h"

namespace Ordered {

namespace {

using namespace FusedLines;

constexpr uint32_t WidestNumeral = 3;  // "19 "

// The lexicographic orders of the indices 0 .. levels-1: the order in which
// the last levels of OrderedPermute place the numbers left to them.

constexpr OrderTable MakeOrderTable(int levels) {
    OrderTable table;
    std::array<uint8_t, TableLevels> order{};
    for (int i = 0; i < levels; ++i) order[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
    for (;;) {
        table.orders[table.count++] = order;
        // The next order in lexicographic order, or the end.
        int pivot = levels - 2;
        while (pivot >= 0 && order[static_cast<size_t>(pivot)] > order[static_cast<size_t>(pivot + 1)]) --pivot;
        if (pivot < 0) return table;
        int swap = levels - 1;
        while (order[static_cast<size_t>(swap)] < order[static_cast<size_t>(pivot)]) --swap;
        std::swap(order[static_cast<size_t>(pivot)], order[static_cast<size_t>(swap)]);
        for (int lo = pivot + 1, hi = levels - 1; lo < hi; ++lo, --hi)
            std::swap(order[static_cast<size_t>(lo)], order[static_cast<size_t>(hi)]);
    }
}

constexpr std::array<OrderTable, TableLevels + 1> OrderTables = {
    MakeOrderTable(0), MakeOrderTable(1), MakeOrderTable(2), MakeOrderTable(3), MakeOrderTable(4)};

// A numeral: a number and its blank as text, in the low bytes of a word, so
// that one store writes it.
struct Numeral {
    uint32_t text;
    uint32_t width;
};

constexpr std::array<Numeral, 32> MakeNumerals() {
    std::array<Numeral, 32> numerals{};
    for (uint32_t e = 0; e < 32; ++e) {
        if (e < 10)
            numerals[e] = {('0' + e) | uint32_t{' '} << 8, 2};
        else
            numerals[e] = {('0' + e / 10) | ('0' + e % 10) << 8 | uint32_t{' '} << 16, 3};
    }
    return numerals;
}
constexpr std::array<Numeral, 32> Numerals = MakeNumerals();

FusedOutput output;

[[gnu::always_inline]] inline uint8_t* StoreNumeral(uint8_t* at, Numeral numeral) {
    std::memcpy(at, &numeral.text, 4);
    return at + numeral.width;
}

// The lowest member of a set, as an index into Numerals.
[[gnu::always_inline]] inline uint32_t Lowest(uint32_t bits) {
    return static_cast<uint32_t>(std::countr_zero(bits)) & 31;
}

// ---------------------------------------------------------------------------
// Lines of 16 to 32 bytes (n = 7 to 13, the listings that fit on a disk):
// each line is two chunk stores, its first 16 bytes and then its last 16,
// which overlap in the middle. The text of the levels above the last four is
// held in those two chunks, passed down the recursion; the last four numbers
// and the line end take one of 24 precomputed chunks, already at their place
// in the last 16 bytes. A line is one load, one OR and two stores, where a
// table of the last three levels would leave the fourth to be placed for
// every six lines.

namespace ShortLines {

constexpr uint32_t LargestNumber = 13;  // 1 to 13: 32 bytes

// The sets of four numbers of 1 to 13, by their rank in the combinatorial
// number system: {w < x < y < z} is RankTerms[w][0] + [x][1] + [y][2] + [z][3],
// RankTerms[e][k] being (e - 1) choose (k + 1).
constexpr uint32_t SetCount = 715;  // 13 choose 4
constexpr auto RankTerms = [] {
    std::array<std::array<uint16_t, TableLevels>, LargestNumber + 1> terms{};
    for (uint32_t e = 1; e <= LargestNumber; ++e) {
        uint32_t choose = 0;
        for (uint32_t k = 0; k < TableLevels; ++k) {
            choose = k == 0 ? e - 1 : choose * (e - 1 - k) / (k + 1);
            terms[e][k] = static_cast<uint16_t>(choose);
        }
    }
    return terms;
}();
static_assert(RankTerms[LargestNumber][3] + RankTerms[LargestNumber - 1][2] + RankTerms[LargestNumber - 2][1] +
                  RankTerms[LargestNumber - 3][0] == SetCount - 1);

[[gnu::always_inline]] inline uint32_t Rank(NumberSet set) {
    uint32_t rank = 0;
    uint32_t bits = set.bits;
#pragma GCC unroll 4
    for (uint32_t k = 0; k < TableLevels; ++k) {
        rank += RankTerms[Lowest(bits)][k];
        bits &= bits - 1;
    }
    return rank;
}

// Every numeral between zeros, so that any window of a line takes it with one
// load.
constexpr auto Strips = [] {
    std::array<TextStrip, 32> strips{};
    for (uint32_t e = 0; e < 32; ++e) {
        uint8_t text[4];
        for (uint32_t i = 0; i < 4; ++i) text[i] = static_cast<uint8_t>(Numerals[e].text >> (8 * i));
        strips[e] = TextStrip(text, Numerals[e].width);
    }
    return strips;
}();

// The last four numbers and the line end, in each of their 24 orders, ending
// at the end of a chunk: the last 16 bytes of a line, with zeros where the
// levels above go. Built for the sets the listing reaches.
LineChunk lastFour[SetCount][TableLines];

void BuildLastFourTable(uint32_t largest) {
    const OrderTable& table = OrderTables[TableLevels];
    for (uint32_t bits = 0xF; bits < 1u << (largest + 1); ++bits) {
        if (std::popcount(bits) != TableLevels || (bits & 1) != 0) continue;
        uint32_t set[TableLevels];
        uint32_t rest = bits;
        for (auto& e : set) {
            e = Lowest(rest);
            rest &= rest - 1;
        }
        for (uint32_t j = 0; j < TableLines; ++j) {
            uint8_t text[LineChunk::Bytes + 4] = {};
            uint8_t* at = text;
            for (const uint8_t k : table.orders[j]) at = StoreNumeral(at, Numerals[set[k]]);
            std::memcpy(at, LineEndBytes, LineEndLength);
            const auto length = static_cast<uint32_t>(at + LineEndLength - text);
            uint8_t chunk[LineChunk::Bytes] = {};
            std::memcpy(chunk + LineChunk::Bytes - length, text, length);
            lastFour[Rank({bits})][j] = LineChunk::Load(chunk);
        }
    }
}

ShortLineGeometry geometry;

// The ends with `number` placed at byte `at`.
[[gnu::always_inline]] inline LineEnds Place(const LineEnds& ends, uint32_t number, uint32_t at) {
    return geometry.Place(ends, Strips[number], at);
}

// The 24 lines of the last four levels, four members of `remaining`, their
// text after the levels above. Returns the end of the lines.
[[gnu::always_inline]] inline uint8_t* BuildLastFourLines(uint8_t* out, NumberSet remaining, const LineEnds& ends) {
    const LineChunk(&last)[TableLines] = lastFour[Rank(remaining)];
    const uint32_t length = geometry.lineLength;
    const uint32_t tail = geometry.tailStart;
#pragma GCC unroll 8
    for (uint32_t j = 0; j < TableLines; ++j) {
        ends.head.Store(out);
        (ends.tail | last[j]).Store(out + tail);
        out += length;
    }
    return out;
}

// The short lines of the last `members` levels, four or five, as one fused
// statement: each statement has its reserve and commit to pay, so one for
// every 120 lines rather than every 24.
void WriteLastLevelsShort(NumberSet remaining, int32_t depth, uint32_t at, int members, const LineEnds& ends) {
    const uint32_t lines = LinesOfLastLevels(members);
    uint8_t* out = output.Reserve(lines, geometry.lineLength);
    if (members == TableLevels) {
        out = BuildLastFourLines(out, remaining, ends);
    } else {
        for (uint32_t bits = remaining.bits; bits != 0; bits &= bits - 1) {
            const uint32_t i = Lowest(bits);
            ChoiceSlots[depth] = static_cast<int32_t>(i);
            out = BuildLastFourLines(out, Without(remaining, MakeSingletonSet(static_cast<uint8_t>(i), NumberSetBytes)),
                                     Place(ends, i, at));
        }
    }
    output.Commit(out, lines, PermutationCount);
}

void WriteShortLines(NumberSet remaining, int32_t depth, uint32_t at, int members, const LineEnds& ends) {
    if (members <= TableLevels + 1) {
        WriteLastLevelsShort(remaining, depth, at, members, ends);
        return;
    }
    for (uint32_t bits = remaining.bits; bits != 0; bits &= bits - 1) {
        const uint32_t i = Lowest(bits);
        ChoiceSlots[depth] = static_cast<int32_t>(i);
        WriteShortLines(Without(remaining, MakeSingletonSet(static_cast<uint8_t>(i), NumberSetBytes)),
                        depth + 1, at + Numerals[i].width, members - 1, Place(ends, i, at));
    }
}

// Lists `remaining` below the numbers at depths 1 to depth - 1, when its
// lines are short enough; false when they are not, and nothing is written.
bool TryWriteShortLines(NumberSet remaining, int32_t depth) {
    const int members = std::popcount(remaining.bits);
    if (members < TableLevels || remaining.bits >> (LargestNumber + 1) != 0) return false;
    uint32_t length = LineEndLength;
    for (int32_t d = 1; d < depth; ++d) length += Numerals[static_cast<uint32_t>(ChoiceSlots[d]) & 31].width;
    for (uint32_t bits = remaining.bits; bits != 0; bits &= bits - 1) length += Numerals[Lowest(bits)].width;
    if (!ShortLineGeometry::Fits(length)) return false;

    geometry.Set(length);
    BuildLastFourTable(32u - static_cast<uint32_t>(std::countl_zero(remaining.bits)) - 1);
    LineEnds ends;
    uint32_t at = 0;
    for (int32_t d = 1; d < depth; ++d) {
        const uint32_t number = static_cast<uint32_t>(ChoiceSlots[d]) & 31;
        ends = Place(ends, number, at);
        at += Numerals[number].width;
    }
    WriteShortLines(remaining, depth, at, members, ends);
    return true;
}

}  // namespace ShortLines

// ---------------------------------------------------------------------------
// Lines of any length: the text is kept in lineText and each level rewrites
// the number it places.

namespace TextLines {

// The text of the levels above the table, and where each depth's number
// starts in it.
constexpr uint32_t PrefixCopy = 48;  // one fixed copy covers every prefix
static_assert((LargestOrderedCount - TableLevels) * WidestNumeral <= PrefixCopy);
// A whole line of 19 numbers is 48 bytes; a numeral's word store may pass its
// end by up to 3.
alignas(16) uint8_t lineText[PrefixCopy + 4];
uint32_t prefixLength[LargestOrderedCount + 2];

// The lines of a call with fewer than four numbers left: those above are in
// lineText, the last `Levels` are the members of `remaining`.
template <int Levels>
void WriteLastFewLevels(NumberSet remaining, int32_t depth) {
    static_assert(Levels < TableLevels);
    const OrderTable& table = OrderTables[Levels];
    Numeral left[TableLevels - 1]{};
    uint32_t bits = remaining.bits;
    uint32_t suffix = 0;
    for (int k = 0; k < Levels; ++k) {
        left[k] = Numerals[Lowest(bits)];
        suffix += left[k].width;
        bits &= bits - 1;
    }
    const uint32_t prefix = prefixLength[depth];
    const uint32_t lineLength = prefix + suffix + LineEndLength;

    uint8_t* out = output.Reserve(table.count, lineLength);
    for (uint32_t j = 0; j < table.count; ++j) {
        std::memcpy(out, lineText, PrefixCopy);
        uint8_t* at = out + prefix;
        for (int k = 0; k < Levels; ++k) at = StoreNumeral(at, left[table.orders[j][static_cast<size_t>(k)]]);
        std::memcpy(at, LineEndBytes, LineEndLength);
        out += lineLength;
    }
    output.Commit(out, table.count, PermutationCount);
}

// The full table: four numbers left, 24 lines, of more than 32 bytes (n = 14
// and above). Each line is the prefix, two numerals, and one word that holds
// the last two numerals and the line end; the loop over the table unrolls
// completely, so a line is a handful of stores with no loop around them.
constexpr uint64_t PairWord(Numeral x, Numeral y) {
    return uint64_t{x.text} | uint64_t{y.text} << (8 * x.width) | LineEndWord << (8 * (x.width + y.width));
}

// "x y " and the line end for every two numbers: the last eight bytes of a
// line or fewer, in one word.
constexpr auto PairWords = [] {
    std::array<std::array<uint64_t, 32>, 32> words{};
    for (uint32_t x = 0; x < 32; ++x)
        for (uint32_t y = 0; y < 32; ++y) words[x][y] = PairWord(Numerals[x], Numerals[y]);
    return words;
}();

template <uint32_t Copy>
void WriteLastFourAfterPrefix(const uint32_t (&left)[TableLevels], uint32_t prefix, uint32_t lineLength) {
    uint8_t text[Copy];
    std::memcpy(text, lineText, Copy);

    // Local copies: the stores through `out` could otherwise alias them, and
    // they would be loaded again for every line.
    uint32_t text4[TableLevels];
    uint32_t width[TableLevels];
    uint64_t pair[TableLevels][TableLevels];
    for (int k = 0; k < TableLevels; ++k) {
        text4[k] = Numerals[left[k]].text;
        width[k] = Numerals[left[k]].width;
        for (int m = 0; m < TableLevels; ++m) pair[k][m] = PairWords[left[k]][left[m]];
    }

    const OrderTable& table = OrderTables[TableLevels];
    uint8_t* out = output.Reserve(TableLines, lineLength);
#pragma GCC unroll 24
    for (uint32_t j = 0; j < TableLines; ++j) {
        const auto& order = table.orders[j];
        std::memcpy(out, text, Copy);
        uint8_t* at = out + prefix;
        std::memcpy(at, &text4[order[0]], 4);
        at += width[order[0]];
        std::memcpy(at, &text4[order[1]], 4);
        at += width[order[1]];
        std::memcpy(at, &pair[order[2]][order[3]], 8);
        out += lineLength;
    }
    output.Commit(out, TableLines, PermutationCount);
}

void WriteTextLines(NumberSet remaining, int32_t depth, int members) {
    switch (members) {
        case 0: WriteLastFewLevels<0>(remaining, depth); return;
        case 1: WriteLastFewLevels<1>(remaining, depth); return;
        case 2: WriteLastFewLevels<2>(remaining, depth); return;
        case 3: WriteLastFewLevels<3>(remaining, depth); return;
        default: break;
    }
    if (members == TableLevels) {
        uint32_t left[TableLevels];
        uint32_t bits = remaining.bits;
        uint32_t suffix = 0;
        for (auto& number : left) {
            number = Lowest(bits);
            suffix += Numerals[number].width;
            bits &= bits - 1;
        }
        const uint32_t prefix = prefixLength[depth];
        const uint32_t lineLength = prefix + suffix + LineEndLength;
        // Copying only what the prefix needs saves a store a line against
        // one 48-byte copy for every prefix.
        if (prefix <= 16)
            WriteLastFourAfterPrefix<16>(left, prefix, lineLength);
        else if (prefix <= 32)
            WriteLastFourAfterPrefix<32>(left, prefix, lineLength);
        else
            WriteLastFourAfterPrefix<PrefixCopy>(left, prefix, lineLength);
        return;
    }
    // Above the table: place each member, smallest first, and go deeper.
    for (uint32_t bits = remaining.bits; bits != 0; bits &= bits - 1) {
        const uint32_t i = Lowest(bits);
        ChoiceSlots[depth] = static_cast<int32_t>(i);
        const uint32_t at = prefixLength[depth];
        StoreNumeral(lineText + at, Numerals[i]);
        prefixLength[depth + 1] = at + Numerals[i].width;
        WriteTextLines(Without(remaining, MakeSingletonSet(static_cast<uint8_t>(i), NumberSetBytes)),
                       depth + 1, members - 1);
    }
}

// Lists `remaining` below the numbers at depths 1 to depth - 1.
void StartTextLines(NumberSet remaining, int32_t depth) {
    // The numbers placed above this call stand at the start of every line.
    prefixLength[1] = 0;
    for (int32_t d = 1; d < depth; ++d) {
        const Numeral numeral = Numerals[static_cast<uint32_t>(ChoiceSlots[d]) & 31];
        prefixLength[d + 1] = static_cast<uint32_t>(StoreNumeral(lineText + prefixLength[d], numeral) - lineText);
    }
    WriteTextLines(remaining, depth, std::popcount(remaining.bits));
}

}  // namespace TextLines

}  // namespace

void OrderedPermuteFused(NumberSet Remaining, int32_t Depth) {
    output.Run(OutputFile, [&] {
        if (!ShortLines::TryWriteShortLines(Remaining, Depth)) TextLines::StartTextLines(Remaining, Depth);
    });
}

}  // namespace Ordered
