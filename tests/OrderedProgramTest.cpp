// Quorvane2 as a user runs it: exact bytes of "output.txt", stdout, stderr and
// exit status, from the shared tables.
#include <gtest/gtest.h>

#include "ProgramTables.h"

namespace {

const TestedProgram Program = LinuxBuild(QUORVANE2_PATH);

INSTANTIATE_TEST_SUITE_P(Ordered, ListingTest, ::testing::ValuesIn(RunsOf(Program, OrderedListings)),
                         CaseName());
INSTANTIATE_TEST_SUITE_P(Ordered, SizeLimitTest, ::testing::ValuesIn(RunsOf(Program, OrderedSizeLimits)),
                         CaseName());
INSTANTIATE_TEST_SUITE_P(Ordered, ArrangementTest,
                         ::testing::ValuesIn(RunsOf(Program, OrderedArrangements)), CaseName());

}  // namespace
