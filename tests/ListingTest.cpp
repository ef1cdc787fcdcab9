// The one test of both programs' tables of runs that end well; the tables
// stand with each program's other tests.
#include <gtest/gtest.h>

#include "ProgramRun.h"

namespace {

TEST_P(ListingTest, WritesExactlyTheListing) {
    const ListingCase& c = GetParam();
    const RunResult run = RunWithInput(c.program, c.input);
    EXPECT_TRUE(IsCleanRun(run));
    EXPECT_EQ(run.output, c.output);
}

}  // namespace
