// Storage of the ordered listing's globals, zero at start.
#include "OrderedState.h"

namespace Ordered {

int32_t ChoiceSlots[LargestOrderedCount + 1];
int64_t PermutationCount;
int32_t ElementCount;
TextFile InputFile;
TextFile OutputFile;

}  // namespace Ordered
