// The ordered listing's two forms, side by side on the fake platform: one
// statement per number (the reference, and what a character device gets) and
// fused statements (what a disk file or a pipe gets) must write the same bytes
// in the same 128-byte blocks.
#include <gtest/gtest.h>

#include <vector>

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

// Calls deep in a listing: the numbers above them come from ChoiceSlots. Lines
// of 29, 32 and 35 bytes (n = 12 to 14) take a few thousand lines each, where
// the whole listings would take billions; those of 19 are as long as lines
// get (50 bytes).
TEST(OrderedFormsDeep, WriteTheSameBlocksBelowPlacedNumbers) {
    struct Case {
        int32_t n;
        std::vector<int32_t> placed;  // at depths 1, 2, ...; the rest of 1 to n remains
    };
    std::vector<Case> cases = {
        {12, {12, 11, 1, 2}},        // 29 bytes
        {13, {1, 2, 3, 4, 5}},       // 32 bytes, two-digit numbers last
        {13, {13, 12, 11, 10, 9}},   // 32 bytes, one-digit numbers last
        {14, {14, 1, 2, 3, 4, 5}},   // 35 bytes
    };
    for (int32_t depth : {13, 16, 19, 20}) {
        Case deep{19, {}};
        for (int32_t d = 1; d < depth; ++d) deep.placed.push_back(20 - d);  // 19, 18, ...
        cases.push_back(deep);
    }
    for (const Case& c : cases) {
        NumberSet left = MakeRangeSet(1, static_cast<uint8_t>(c.n), NumberSetBytes);
        for (size_t d = 0; d < c.placed.size(); ++d) {
            ChoiceSlots[d + 1] = c.placed[d];
            left = Without(left, MakeSingletonSet(static_cast<uint8_t>(c.placed[d]), NumberSetBytes));
        }
        const auto depth = static_cast<int32_t>(c.placed.size()) + 1;
        const Drains plain = RunOrdered(false, c.n, left, depth);
        const Drains fused = RunOrdered(true, c.n, left, depth);
        SCOPED_TRACE(testing::Message() << "n = " << c.n << ", depth " << depth);
        ExpectSameDrains(plain, fused);
    }
}

}  // namespace
