// The ordered listing allocates nothing once it runs: not per line, not per
// number, in either form, through the real platform layer.
#include <gtest/gtest.h>

#include "AllocationCounter.h"
#include "OrderedPermute.h"
#include "OrderedPermuteFused.h"
#include "OrderedState.h"

namespace {

using namespace Ordered;

TEST(OrderedAllocation, NeitherFormAllocates) {
    ElementCount = 7;
    EXPECT_EQ(AllocationsOfListing(OutputFile, PermutationCount,
                                   [] { OrderedPermute(MakeRangeSet(1, 7, NumberSetBytes), 1); }),
              0u);
    EXPECT_EQ(PermutationCount, 5040);

    ElementCount = 9;
    EXPECT_EQ(AllocationsOfListing(OutputFile, PermutationCount,
                                   [] { OrderedPermuteFused(MakeRangeSet(1, 9, NumberSetBytes), 1); }),
              0u);
    EXPECT_EQ(PermutationCount, 362880);
}

}  // namespace
