// The swap listing allocates nothing once it runs: not per line, not per
// number, in either form, through the real platform layer.
#include <gtest/gtest.h>

#include "AllocationCounter.h"
#include "SwapPermute.h"
#include "SwapPermuteFused.h"
#include "SwapState.h"

namespace {

using namespace Swap;

TEST(SwapAllocation, NeitherFormAllocates) {
    for (int32_t p = 1; p <= 9; ++p) Values.At(p) = p * 37 - 100;
    EXPECT_EQ(AllocationsOfListing(OutputFile, PermutationCount,
                                   [] { SwapPermute(7, 7, Values, OutputFile); }),
              0u);
    EXPECT_EQ(PermutationCount, 5040);

    EXPECT_EQ(AllocationsOfListing(OutputFile, PermutationCount,
                                   [] { SwapPermuteFused(9, 9, Values, OutputFile); }),
              0u);
    EXPECT_EQ(PermutationCount, 362880);
}

}  // namespace
