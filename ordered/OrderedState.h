// The globals of the ordered listing; they live for the whole run.
#pragma once

#include <cstdint>

#include "TextFile.h"

namespace Ordered {

constexpr int32_t LargestOrderedCount = 19;  // the last position of ChoiceSlots

extern int32_t ChoiceSlots[LargestOrderedCount + 1];  // position k: choice at depth k
extern int64_t PermutationCount;  // lines written; 64 bits, so the count line is true
extern int32_t ElementCount;      // n, as read
extern TextFile InputFile;
extern TextFile OutputFile;

}  // namespace Ordered
