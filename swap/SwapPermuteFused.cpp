// The swap enumerator, fused form. One statement per number costs 842
// instructions a line (n = 10, callgrind: 3.03 G); this form costs 21 (75 M),
// and writes n = 11 (1.04 GB) close to the speed of the disk:
// - every value is formatted once, at the start, into a token of its own; the
//   recursion exchanges token numbers, not values;
// - the copy that each call holds is its caller's arrangement with one
//   exchange done and undone in place: every call leaves the arrangement as
//   it found it, so no call's exchanges reach its caller, as with a copy per
//   call, and no call copies 400 bytes;
// - the last four levels are one table of their 24 orders: a block of 24
//   lines that share the text of positions 5 to n;
// - the lines are built in place and go out through a TextBatch, in the same
//   128-byte blocks as one statement per number.
#include "SwapPermuteFused.h"

#include <array>
#include <cstring>
#include <utility>

#include "SwapState.h"
#include "TextBatch.h"

namespace Swap {

namespace {

constexpr int32_t TableLevels = 4;
constexpr uint32_t TokenBytes = 16;  // "-2147483648 " and room for one store

// The orders in which the exchange arranges positions 1 to 4: line j shows at
// position p the value that stood at position Orders[j][p] when the call for
// k = 4 began. Derived by running the exchange itself.
struct OrderTable {
    uint32_t count = 0;
    std::array<std::array<uint8_t, TableLevels>, 24> orders{};
};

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
static_assert(Orders.count == 24);

struct Token {
    alignas(16) uint8_t text[TokenBytes];  // the number and its blank
    uint32_t width;
};

Token tokens[ValueSlots + 1];     // token t: the value that came in at position t
uint8_t arrangement[ValueSlots + 1];  // position p shows token arrangement[p]
int32_t lineCount = 0;            // n
bool smallTokens = false;         // every token fits a 4-byte word
TextBatch* batch = nullptr;

[[gnu::always_inline]] inline uint8_t* StoreToken(uint8_t* at, const Token& token) {
    std::memcpy(at, token.text, TokenBytes);
    return at + token.width;
}

// One line of all positions as they stand: only for lists of fewer than four.
void WriteOneLine() {
    uint32_t length = 2;
    for (int32_t p = 1; p <= lineCount; ++p) length += tokens[arrangement[p]].width;
    uint8_t* out = batch->Reserve(length);
    CheckIo();
    for (int32_t p = 1; p <= lineCount; ++p) out = StoreToken(out, tokens[arrangement[p]]);
    out[0] = '\r';
    out[1] = '\n';
    batch->Commit(out + 2);
    ++PermutationCount;
}

// Small numbers (-99 to 999, the common case) are written as words: the two
// tokens at positions 1 and 2 in one 8-byte store, those at 3 and 4 in one
// 4-byte store each. Others take one 16-byte store per token. (At n = 11 with
// the values 1 to 11, medians of six runs: 0.27 s of user time with 16-byte
// stores, 0.22 s with words, though callgrind counts more instructions.)
template <bool SmallTokens, uint32_t Copy>
void WriteBlockWithTail(const uint8_t* tail, uint32_t tailLength) {
    // Local copies: stores through `out` could otherwise alias them.
    Token head[TableLevels];
    uint32_t word[TableLevels];
    uint32_t width[TableLevels];
    uint32_t headLength = 0;
    for (int p = 0; p < TableLevels; ++p) {
        head[p] = tokens[arrangement[p + 1]];
        std::memcpy(&word[p], head[p].text, 4);
        width[p] = head[p].width;
        headLength += width[p];
    }
    uint64_t pair[TableLevels][TableLevels];
    for (int x = 0; x < TableLevels; ++x)
        for (int y = 0; y < TableLevels; ++y)
            pair[x][y] = uint64_t{word[x]} | (SmallTokens ? uint64_t{word[y]} << (8 * width[x]) : 0);
    uint8_t tailText[Copy == 0 ? 1 : Copy];
    if constexpr (Copy != 0) std::memcpy(tailText, tail, Copy);
    const uint32_t lineLength = headLength + tailLength;

    uint8_t* out = batch->Reserve(24 * lineLength);
    CheckIo();
#pragma GCC unroll 24
    for (uint32_t j = 0; j < 24; ++j) {
        const auto& order = Orders.orders[j];
        uint8_t* at = out;
        if constexpr (SmallTokens) {
            std::memcpy(at, &pair[order[0]][order[1]], 8);
            at += width[order[0]] + width[order[1]];
            std::memcpy(at, &word[order[2]], 4);
            at += width[order[2]];
            std::memcpy(at, &word[order[3]], 4);
            at += width[order[3]];
        } else {
            for (const uint8_t position : order) at = StoreToken(at, head[position]);
        }
        if constexpr (Copy != 0)
            std::memcpy(at, tailText, Copy);
        else
            std::memcpy(at, tail, tailLength);
        out += lineLength;
    }
    batch->Commit(out);
    PermutationCount += 24;
}

template <bool SmallTokens>
void WriteBlockWithTail(const uint8_t* tail, uint32_t tailLength) {
    // A fixed copy of what the tail needs, instead of memcpy of its length,
    // halves the work of a line (n = 10: 147 M instructions with memcpy, 75 M).
    if (tailLength <= 16)
        WriteBlockWithTail<SmallTokens, 16>(tail, tailLength);
    else if (tailLength <= 32)
        WriteBlockWithTail<SmallTokens, 32>(tail, tailLength);
    else if (tailLength <= 48)
        WriteBlockWithTail<SmallTokens, 48>(tail, tailLength);
    else
        WriteBlockWithTail<SmallTokens, 0>(tail, tailLength);
}

// The 24 lines of the call for k = 4: positions 5 to n and the line end are
// the same text in all of them.
void WriteBlock() {
    alignas(16) uint8_t tail[ValueSlots * TokenBytes + 64];
    uint8_t* end = tail;
    for (int32_t p = TableLevels + 1; p <= lineCount; ++p) end = StoreToken(end, tokens[arrangement[p]]);
    end[0] = '\r';
    end[1] = '\n';
    const auto tailLength = static_cast<uint32_t>(end + 2 - tail);
    if (smallTokens)
        WriteBlockWithTail<true>(tail, tailLength);
    else
        WriteBlockWithTail<false>(tail, tailLength);
}

void Arrange(int32_t k) {
    if (k == TableLevels) {
        WriteBlock();
        return;
    }
    if (k <= 1) {
        WriteOneLine();
        return;
    }
    Arrange(k - 1);
    for (int32_t i = 1; i < k; ++i) {
        std::swap(arrangement[i], arrangement[k]);
        Arrange(k - 1);
        std::swap(arrangement[i], arrangement[k]);
    }
}

}  // namespace

void SwapPermuteFused(int32_t k, int32_t n, ValueArray items, TextFile& out) {
    lineCount = n;
    smallTokens = true;
    for (int32_t p = 1; p <= n; ++p) {
        Token& token = tokens[p];
        char text[LongestIntegerText];
        char* const end = text + sizeof text;
        const char* const first = FormatInteger(items.At(p), end);
        token.width = static_cast<uint32_t>(end - first) + 1;
        std::memset(token.text, 0, TokenBytes);
        std::memcpy(token.text, first, token.width - 1);
        token.text[token.width - 1] = ' ';
        arrangement[p] = static_cast<uint8_t>(p);
        smallTokens = smallTokens && token.width <= 4;
    }
    TextBatch lines(out);
    CheckIo();
    batch = &lines;
    Arrange(k);
    batch = nullptr;
}

}  // namespace Swap
