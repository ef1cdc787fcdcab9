// Every arrangement of a list of values, in the order of the recursive
// exchange: exchange, recurse, undo.
#pragma once

#include <cstdint>

#include "TextFile.h"
#include "ValueArray.h"

namespace Swap {

// Writes the k! arrangements of positions 1 to k of `items` to `out`, one line
// each showing positions 1 to n (every value followed by a blank, then CR LF),
// and adds k! to PermutationCount. Position k holds in turn the value it came
// in with, then those at positions 1, 2, ..., k - 1; each of these k blocks
// arranges positions 1 to k - 1 the same way, one level down. The exchanges
// work on the call's own copy of `items`: its caller's array never changes.
// Values are never compared, so equal values give repeated lines.
//   (3, 3, [1 2 3]): 1 2 3 / 2 1 3 / 3 2 1 / 2 3 1 / 1 3 2 / 3 1 2
//   k = 1: the one line of `items` as it is.
//   k = 0 (n = 0): one empty line, counted as one arrangement.
// `out` is open for writing; at the first failed write the run stops at that
// statement's check and the call does not return.
void SwapPermute(int32_t k, int32_t n, ValueArray items, TextFile& out);

}  // namespace Swap
