// The ordered enumerator, fused form. One statement per number costs 966
// instructions a line (n = 10, callgrind: 3.48 G); this form costs 18 (65 M),
// and takes n = 11 (1.04 GB) from 7.6 s to close to the speed of the disk:
// - the text of the line being built is kept, and each level rewrites only
//   the number it places;
// - the members of the remaining set are visited in increasing order by
//   their bits, instead of testing every candidate;
// - the last four levels are one table of their 24 orders: a block of 24
//   lines that share the text of the levels above;
// - the lines are built in place and go out through a TextBatch, in the same
//   128-byte blocks as one statement per number.
#include "OrderedPermuteFused.h"

#include <array>
#include <bit>
#include <cstring>

#include "OrderedState.h"
#include "TextBatch.h"

namespace Ordered {

namespace {

constexpr int32_t TableLevels = 4;
constexpr uint32_t WidestToken = 3;  // "19 "

// The lexicographic orders of the indices 0 .. levels-1: the order in which
// the last levels of OrderedPermute place the numbers left to them.
struct OrderTable {
    uint32_t count = 0;
    std::array<std::array<uint8_t, TableLevels>, 24> orders{};
};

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

// A number and its blank as text, in the low bytes of a word, so that one
// store writes it.
struct Token {
    uint32_t text;
    uint32_t width;
};

constexpr std::array<Token, 32> MakeTokens() {
    std::array<Token, 32> tokens{};
    for (uint32_t e = 0; e < 32; ++e) {
        if (e < 10)
            tokens[e] = {('0' + e) | uint32_t{' '} << 8, 2};
        else
            tokens[e] = {('0' + e / 10) | ('0' + e % 10) << 8 | uint32_t{' '} << 16, 3};
    }
    return tokens;
}
constexpr std::array<Token, 32> Tokens = MakeTokens();

// The text of the levels above the table, and where each depth's number
// starts in it.
constexpr uint32_t PrefixCopy = 48;  // one fixed copy covers every prefix
static_assert((LargestOrderedCount - TableLevels) * WidestToken <= PrefixCopy);
// A whole line of 19 numbers is 48 bytes; a token's word store may pass its
// end by up to 3.
alignas(16) uint8_t lineText[PrefixCopy + 4];
uint32_t prefixLength[LargestOrderedCount + 2];

TextBatch* batch = nullptr;

[[gnu::always_inline]] inline void StoreToken(uint8_t* at, uint32_t word) { std::memcpy(at, &word, 4); }

// Writes the block of lines whose numbers above the table are in lineText and
// whose last `levels` numbers are the members of `remaining`.
template <int Levels>
void WriteBlock(NumberSet remaining, int32_t depth) {
    const OrderTable& table = OrderTables[Levels];
    Token left[TableLevels > 0 ? TableLevels : 1]{};
    uint32_t bits = remaining.bits;
    uint32_t suffix = 0;
    for (int k = 0; k < Levels; ++k) {
        left[k] = Tokens[static_cast<uint32_t>(std::countr_zero(bits)) & 31];
        suffix += left[k].width;
        bits &= bits - 1;
    }
    const uint32_t prefix = prefixLength[depth];
    const uint32_t lineLength = prefix + suffix + 2;

    uint8_t* out = batch->Reserve(table.count * lineLength);
    CheckIo();
    for (uint32_t j = 0; j < table.count; ++j) {
        std::memcpy(out, lineText, PrefixCopy);
        uint8_t* at = out + prefix;
        for (int k = 0; k < Levels; ++k) {
            const Token token = left[table.orders[j][static_cast<size_t>(k)]];
            StoreToken(at, token.text);
            at += token.width;
        }
        at[0] = '\r';
        at[1] = '\n';
        out += lineLength;
    }
    batch->Commit(out);
    PermutationCount += table.count;
}

// The full table: four numbers left, 24 lines. Each line is the prefix, two
// tokens, and one word that holds the last two tokens and the line end; the
// loop over the table unrolls completely, so a line is a handful of stores
// (38 instructions a line with the loop kept, 18 unrolled, at n = 10).
constexpr uint64_t PairWord(Token x, Token y) {
    constexpr uint64_t LineEnd = uint64_t{'\r'} | uint64_t{'\n'} << 8;
    return uint64_t{x.text} | uint64_t{y.text} << (8 * x.width) |
           LineEnd << (8 * (x.width + y.width));
}

// "x y " and the line end for every two numbers: the last eight bytes of a
// line or fewer, in one word.
constexpr auto PairWords = [] {
    std::array<std::array<uint64_t, 32>, 32> words{};
    for (uint32_t x = 0; x < 32; ++x)
        for (uint32_t y = 0; y < 32; ++y) words[x][y] = PairWord(Tokens[x], Tokens[y]);
    return words;
}();

template <uint32_t Copy>
void WriteFullBlock(const uint32_t (&left)[TableLevels], uint32_t prefix, uint32_t lineLength) {
    uint8_t text[Copy];
    std::memcpy(text, lineText, Copy);

    // Local copies: the stores through `out` could otherwise alias them, and
    // they would be loaded again for every line.
    uint32_t text4[TableLevels];
    uint32_t width[TableLevels];
    uint64_t pair[TableLevels][TableLevels];
    for (int k = 0; k < TableLevels; ++k) {
        text4[k] = Tokens[left[k]].text;
        width[k] = Tokens[left[k]].width;
        for (int m = 0; m < TableLevels; ++m) pair[k][m] = PairWords[left[k]][left[m]];
    }

    uint8_t* out = batch->Reserve(24 * lineLength);
    CheckIo();
    const OrderTable& table = OrderTables[TableLevels];
#pragma GCC unroll 24
    for (uint32_t j = 0; j < 24; ++j) {
        const auto& order = table.orders[j];
        std::memcpy(out, text, Copy);
        uint8_t* at = out + prefix;
        StoreToken(at, text4[order[0]]);
        at += width[order[0]];
        StoreToken(at, text4[order[1]]);
        at += width[order[1]];
        std::memcpy(at, &pair[order[2]][order[3]], 8);
        out += lineLength;
    }
    batch->Commit(out);
    PermutationCount += 24;
}

void WriteLines(NumberSet remaining, int32_t depth, int members) {
    switch (members) {
        case 0: WriteBlock<0>(remaining, depth); return;
        case 1: WriteBlock<1>(remaining, depth); return;
        case 2: WriteBlock<2>(remaining, depth); return;
        case 3: WriteBlock<3>(remaining, depth); return;
        default: break;
    }
    if (members == TableLevels) {
        uint32_t left[TableLevels];
        uint32_t bits = remaining.bits;
        uint32_t suffix = 0;
        for (auto& number : left) {
            number = static_cast<uint32_t>(std::countr_zero(bits)) & 31;
            suffix += Tokens[number].width;
            bits &= bits - 1;
        }
        const uint32_t prefix = prefixLength[depth];
        const uint32_t lineLength = prefix + suffix + 2;
        // Copying only what the prefix needs saves a store a line (n = 10:
        // 71 M instructions with one 48-byte copy for every prefix, 64 M).
        if (prefix <= 16)
            WriteFullBlock<16>(left, prefix, lineLength);
        else if (prefix <= 32)
            WriteFullBlock<32>(left, prefix, lineLength);
        else
            WriteFullBlock<PrefixCopy>(left, prefix, lineLength);
        return;
    }
    // Above the table: place each member, smallest first, and go deeper.
    for (uint32_t bits = remaining.bits; bits != 0; bits &= bits - 1) {
        const auto i = static_cast<uint32_t>(std::countr_zero(bits)) & 31;
        ChoiceSlots[depth] = static_cast<int32_t>(i);
        const uint32_t at = prefixLength[depth];
        StoreToken(lineText + at, Tokens[i].text);
        prefixLength[depth + 1] = at + Tokens[i].width;
        WriteLines(Without(remaining, MakeSingletonSet(static_cast<uint8_t>(i), NumberSetBytes)),
                   depth + 1, members - 1);
    }
}

}  // namespace

void OrderedPermuteFused(NumberSet Remaining, int32_t Depth) {
    TextBatch lines(OutputFile);
    CheckIo();
    batch = &lines;
    // The numbers placed above this call stand at the start of every line.
    prefixLength[1] = 0;
    for (int32_t d = 1; d < Depth; ++d) {
        const Token token = Tokens[static_cast<uint32_t>(ChoiceSlots[d]) & 31];
        StoreToken(lineText + prefixLength[d], token.text);
        prefixLength[d + 1] = prefixLength[d] + token.width;
    }
    WriteLines(Remaining, Depth, std::popcount(Remaining.bits));
    batch = nullptr;
}

}  // namespace Ordered
