// Every arrangement of 1 to ElementCount in increasing lexicographic order.
#pragma once

#include <cstdint>

#include "NumberSet.h"

namespace Ordered {

// Places each member of `Remaining`, smallest first, at position `Depth` of
// ChoiceSlots and recurses with it taken out; a call whose set is empty writes
// positions 1 to ElementCount as one line of OutputFile and counts it.
//   n = 3 from ({1,2,3}, 1): 1 2 3 / 1 3 2 / 2 1 3 / 2 3 1 / 3 1 2 / 3 2 1
//   n = 0 from ({}, 1): one empty line
void OrderedPermute(NumberSet Remaining, int32_t Depth);

}  // namespace Ordered
