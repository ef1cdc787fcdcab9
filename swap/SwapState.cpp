// Storage of the swap listing's globals, zero at start.
#include "SwapState.h"

namespace Swap {

ValueArray Values;
int64_t PermutationCount;
TextFile InputFile;
TextFile OutputFile;

}  // namespace Swap
