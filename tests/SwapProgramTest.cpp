// Quorvane as a user runs it: exact bytes of "output.txt", stdout, stderr and
// exit status, from the shared tables.
#include <gtest/gtest.h>

#include "ProgramTables.h"

namespace {

const TestedProgram Program = LinuxBuild(QUORVANE_PATH);

INSTANTIATE_TEST_SUITE_P(Swap, ListingTest, ::testing::ValuesIn(RunsOf(Program, SwapListings)),
                         CaseName());
// Every stop in the reading phase leaves an existing "output.txt" as it was.
INSTANTIATE_TEST_SUITE_P(Swap, ReadingStopTest, ::testing::ValuesIn(RunsOf(Program, SwapReadingStops)),
                         CaseName());
INSTANTIATE_TEST_SUITE_P(Swap, SizeLimitTest, ::testing::ValuesIn(RunsOf(Program, SwapSizeLimits)),
                         CaseName());
INSTANTIATE_TEST_SUITE_P(Swap, ArrangementTest, ::testing::ValuesIn(RunsOf(Program, SwapArrangements)),
                         CaseName());

}  // namespace
