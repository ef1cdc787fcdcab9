// The ordered listing allocates nothing once it runs: not per line, not per
// number, in either form, through the real platform layer.
#include <gtest/gtest.h>

#include <string>

#include "AllocationCounter.h"
#include "OrderedPermute.h"
#include "OrderedPermuteFused.h"
#include "OrderedState.h"
#include "ProgramRun.h"
#include "TextBatch.h"

namespace {

// The counter sees what the listing would do wrong: a heap allocation.
TEST(OrderedAllocation, CounterSeesAnAllocation) {
    AllocationCounter counter;
    std::string text(100, 'x');
    EXPECT_GE(counter.Count(), 1u);
}

TEST(OrderedAllocation, NeitherFormAllocates) {
    TempDir dir;
    const std::string path = (dir.path() / "output.txt").string();
    for (const bool fused : {false, true}) {
        ElementCount = fused ? 9 : 7;
        PermutationCount = 0;
        BindFileName(OutputFile, path.c_str());
        CreateForWriting(OutputFile);
        ASSERT_EQ(PendingIoError, 0);
        ASSERT_TRUE(CanFuseStatements(OutputFile));
        const NumberSet all = MakeRangeSet(1, static_cast<uint8_t>(ElementCount), NumberSetBytes);
        uint64_t allocations = 0;
        {
            AllocationCounter counter;
            if (fused)
                OrderedPermuteFused(all, 1);
            else
                OrderedPermute(all, 1);
            WriteInteger(OutputFile, PermutationCount);
            WriteLineEnd(OutputFile);
            CloseTextFile(OutputFile);
            allocations = counter.Count();
        }
        EXPECT_EQ(PendingIoError, 0);
        EXPECT_EQ(PermutationCount, fused ? 362880 : 5040);
        EXPECT_EQ(allocations, 0u) << (fused ? "fused form" : "plain form");
    }
}

}  // namespace
