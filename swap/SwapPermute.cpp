// The swap enumerator: one statement per number, each with its check.
#include "SwapPermute.h"

#include <utility>

#include "SwapState.h"

namespace Swap {

void SwapPermute(int32_t k, int32_t n, ValueArray items, TextFile& out) {
    // k = 0 comes only from n = 0 and is a leaf too: the empty list has one
    // arrangement, the empty line, just as the ordered listing writes it.
    if (k <= 1) {
        for (int32_t i = 1; i <= n; ++i) {
            WriteInteger(out, items.At(i));
            WriteCharacter(out, ' ');
            EndWriteStatement(out);
            CheckIo();
        }
        WriteLineEnd(out);
        CheckIo();
        ++PermutationCount;
        return;
    }

    SwapPermute(k - 1, n, items, out);
    for (int32_t i = 1; i < k; ++i) {
        std::swap(items.At(i), items.At(k));
        SwapPermute(k - 1, n, items, out);
        std::swap(items.At(i), items.At(k));
    }
}

}  // namespace Swap
