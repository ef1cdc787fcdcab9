// The tests of the programs' shared tables (ProgramTables.h), the same for a
// Linux build and for a Windows build under Wine; each system's tests
// instantiate them with its programs.
#include <gtest/gtest.h>

#include <string>

#include "ProgramTables.h"

namespace {

TEST_P(ListingTest, WritesExactlyTheListing) {
    const ListingCase& c = GetParam();
    const RunResult run = RunWithInput(c.program, c.input);
    EXPECT_TRUE(IsCleanRun(run));
    EXPECT_EQ(run.output, c.output);
}

TEST_P(ArrangementTest, ListsEachOnceInItsOrder) {
    const ArrangementCase& c = GetParam();
    const RunResult run = RunWithInput(c.program, c.input);
    EXPECT_TRUE(IsCleanRun(run));
    ASSERT_TRUE(run.output.has_value());
    EXPECT_TRUE(ListsEachArrangementOnce(*run.output, c.values, c.order));
}

TEST_P(ReadingStopTest, StopsBeforeTouchingTheOutput) {
    const ReadingStopCase& c = GetParam();
    const std::string earlier = "bytes of an earlier run\r\n";
    TempDir dir;
    dir.Put("input.txt", c.input);
    if (c.outputExists) dir.Write("output.txt", earlier);
    const RunResult run = RunProgram(c.program, dir.path());
    EXPECT_TRUE(IsStop(run, c.code.On(c.program.system)));
    if (c.outputExists) {
        EXPECT_EQ(run.output, earlier);
    } else {
        EXPECT_FALSE(dir.Exists("output.txt"));
    }
}

TEST_P(SizeLimitTest, StopsWith27AfterExactlyTheAllowedBytes) {
    const SizeLimitCase& c = GetParam();
    const RunResult run = RunWithInput(c.program, c.input, {.fileSizeLimit = c.limit});
    EXPECT_TRUE(IsStop(run, 27));
    ASSERT_TRUE(run.output.has_value());
    EXPECT_EQ(run.output->size(), c.limit);
    EXPECT_EQ(run.output->substr(0, c.start.size()), c.start);
    if (c.start.size() >= c.limit) return;

    // The run without the limit gives the rest of what the limited run must
    // start with.
    const RunResult full = RunWithInput(c.program, c.input);
    ASSERT_TRUE(IsCleanRun(full));
    ASSERT_TRUE(full.output.has_value());
    ASSERT_GT(full.output->size(), c.limit);
    EXPECT_TRUE(*run.output == full.output->substr(0, c.limit)) << "not the start of the listing";
}

}  // namespace
