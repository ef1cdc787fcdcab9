// The ordered listing's two forms, side by side on the fake platform: one
// statement per number (the reference, and what a character device gets) and
// fused statements (what a disk file or a pipe gets) must write the same bytes
// in the same 128-byte blocks.
#include <gtest/gtest.h>

#include "CaseName.h"
#include "FusedForms.h"
#include "NumberSet.h"
#include "OrderedPermute.h"
#include "OrderedPermuteFused.h"
#include "OrderedState.h"

namespace {

using namespace Ordered;

Drains RunOrdered(bool fused, int32_t n, NumberSet remaining, int32_t depth) {
    ElementCount = n;
    return RunListing(OutputFile, PermutationCount, [&] {
        if (fused)
            OrderedPermuteFused(remaining, depth);
        else
            OrderedPermute(remaining, depth);
    });
}

class OrderedForms : public ::testing::TestWithParam<int32_t> {};

TEST_P(OrderedForms, WriteTheSameBlocks) {
    const int32_t n = GetParam();
    const NumberSet all = MakeRangeSet(1, static_cast<uint8_t>(n), NumberSetBytes);
    const Drains plain = RunOrdered(false, n, all, 1);
    const Drains fused = RunOrdered(true, n, all, 1);
    ExpectSameDrains(plain, fused);
}

INSTANTIATE_TEST_SUITE_P(ZeroToTen, OrderedForms, ::testing::Range(0, 11), ElementCountName());

// A call deep in the listing of 19: the numbers above it come from
// ChoiceSlots, and the lines are as long as they get (50 bytes).
TEST(OrderedFormsDeep, WriteTheSameBlocksBelowPlacedNumbers) {
    for (int32_t depth : {13, 16, 19, 20}) {
        for (int32_t d = 1; d < depth; ++d) ChoiceSlots[d] = 20 - d;  // 19, 18, ...
        const NumberSet left = MakeRangeSet(1, static_cast<uint8_t>(20 - depth), NumberSetBytes);
        const Drains plain = RunOrdered(false, 19, left, depth);
        const Drains fused = RunOrdered(true, 19, left, depth);
        SCOPED_TRACE(depth);
        ExpectSameDrains(plain, fused);
    }
}

}  // namespace
