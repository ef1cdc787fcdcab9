// The faults that the fault probes raise on request, the same on every
// platform.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "ProgramFrame.h"

namespace ProbeFaults {

// Volatile, so that the compiler can neither fold the fault away nor turn it
// into a trap instruction of its own. The dividend too: 1 / x needs no
// division at all, and g++ knows it.
inline volatile int32_t Dividend = 1000;
inline volatile int32_t Zero = 0;
inline int32_t* volatile NullTarget = nullptr;
inline volatile int32_t Endless = INT32_MAX;

inline int32_t Divide() { return Dividend / Zero; }

// Each frame keeps a live array and uses the deeper call's result after it
// returns, so the recursion is neither a loop nor inlined.
[[gnu::noinline]] inline int32_t Descend(int32_t depth) {
    volatile char frame[256];
    frame[0] = static_cast<char>(depth);
    if (depth >= Endless) return frame[0];
    return Descend(depth + 1) + frame[0];
}

inline void StoreThroughNull() { *NullTarget = 1; }

// Raises the fault that argv[1] names, once the frame has started:
//   divide    integer division by zero
//   stack     unbounded recursion until the stack overflows
//   null      a store through a null pointer
//   code N    N left pending, then the check after a file statement
// Returns only when nothing ended the run: 1 for a name it does not know,
// 3 or 4 when the fault did not happen.
inline int RaiseNamedFault(int argc, char** argv) {
    if (argc < 2) return 1;
    const char* what = argv[1];
    int32_t result = 0;
    if (std::strcmp(what, "divide") == 0) {
        result = Divide();
    } else if (std::strcmp(what, "stack") == 0) {
        result = Descend(0);
    } else if (std::strcmp(what, "null") == 0) {
        StoreThroughNull();
    } else if (std::strcmp(what, "code") == 0 && argc >= 3) {
        SetPendingIoError(static_cast<int32_t>(std::strtol(argv[2], nullptr, 10)));
        CheckIo();
    } else {
        return 1;
    }
    return result == 0 ? 3 : 4;
}

}  // namespace ProbeFaults
