// The globals of the swap listing; they live for the whole run.
#pragma once

#include <cstdint>

#include "TextFile.h"
#include "ValueArray.h"

namespace Swap {

extern ValueArray Values;         // position i: the i-th value read; all 0 at start
extern int64_t PermutationCount;  // lines written; 64 bits, so the count line is true
extern TextFile InputFile;
extern TextFile OutputFile;

}  // namespace Swap
