// The fused form of SwapPermute for a disk file or a pipe: the same lines in
// the same order, built in place many at a time.
#pragma once

#include <cstdint>

#include "TextFile.h"
#include "ValueArray.h"

namespace Swap {

// Writes what SwapPermute(k, n, items, out) writes, as fused statements, and
// adds the same count to PermutationCount. `out` must be open for writing and
// not a character device (CanFuseStatements).
void SwapPermuteFused(int32_t k, int32_t n, ValueArray items, TextFile& out);

}  // namespace Swap
