// The swap listing allocates nothing once it runs: not per line, not per
// number, in either form, through the real platform layer.
#include <gtest/gtest.h>

#include <string>

#include "AllocationCounter.h"
#include "ProgramRun.h"
#include "SwapPermute.h"
#include "SwapPermuteFused.h"
#include "SwapState.h"
#include "TextBatch.h"

namespace {

// The counter sees what the listing would do wrong: a heap allocation.
TEST(SwapAllocation, CounterSeesAnAllocation) {
    AllocationCounter counter;
    std::string text(100, 'x');
    EXPECT_GE(counter.Count(), 1u);
}

TEST(SwapAllocation, NeitherFormAllocates) {
    TempDir dir;
    const std::string path = (dir.path() / "output.txt").string();
    for (const bool fused : {false, true}) {
        const int32_t n = fused ? 9 : 7;
        for (int32_t p = 1; p <= n; ++p) Values.At(p) = p * 37 - 100;
        PermutationCount = 0;
        BindFileName(OutputFile, path.c_str());
        CreateForWriting(OutputFile);
        ASSERT_EQ(PendingIoError, 0);
        ASSERT_TRUE(CanFuseStatements(OutputFile));
        uint64_t allocations = 0;
        {
            AllocationCounter counter;
            if (fused)
                SwapPermuteFused(n, n, Values, OutputFile);
            else
                SwapPermute(n, n, Values, OutputFile);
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
