// The ordered enumerator: one statement per number, each with its check.
#include "OrderedPermute.h"

#include "OrderedState.h"

namespace Ordered {

void OrderedPermute(NumberSet Remaining, int32_t Depth) {
    for (int32_t i = 1; i <= ElementCount; ++i) {
        if (!IsMember(Remaining, i)) continue;
        ChoiceSlots[Depth] = i;
        OrderedPermute(Without(Remaining, MakeSingletonSet(static_cast<uint8_t>(i), NumberSetBytes)),
                       Depth + 1);
    }
    if (!IsEmpty(Remaining)) return;

    for (int32_t p = 1; p <= ElementCount; ++p) {
        WriteInteger(OutputFile, ChoiceSlots[p]);
        WriteCharacter(OutputFile, ' ');
        EndWriteStatement(OutputFile);
        CheckIo();
    }
    WriteLineEnd(OutputFile);
    CheckIo();
    ++PermutationCount;
}

}  // namespace Ordered
