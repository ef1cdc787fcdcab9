// The faults that the fault probes raise on request, the same on every
// platform.
#pragma once

#include <cstdint>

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

}  // namespace ProbeFaults
