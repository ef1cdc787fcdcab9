// The fused form of OrderedPermute for a disk file or a pipe: the same lines in
// the same order, built in place many at a time.
#pragma once

#include <cstdint>

#include "NumberSet.h"

namespace Ordered {

// Writes what OrderedPermute(Remaining, Depth) writes, as fused statements,
// and adds the same count to PermutationCount, for a call as the listing makes
// them: ChoiceSlots holds the numbers placed at depths 1 to Depth - 1, and
// Remaining the others of 1 to ElementCount. OutputFile must be open for
// writing and not a character device (CanFuseStatements).
void OrderedPermuteFused(NumberSet Remaining, int32_t Depth);

}  // namespace Ordered
