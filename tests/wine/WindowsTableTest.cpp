// The shared tables (ProgramTables.h) run on a Windows build under Wine: both
// programs' listings, arrangements and reading stops, and the fault probe's
// faults and error line, with Windows' own codes where the case gives them.
#include <gtest/gtest.h>

#include "ProgramTables.h"
#include "WineRun.h"

namespace {

const TestedProgram Ordered = WindowsBuild("QUORVANE2_EXE");
const TestedProgram Swap = WindowsBuild("QUORVANE_EXE");
const TestedProgram Probe = WindowsBuild("FAULT_PROBE_EXE");

INSTANTIATE_TEST_SUITE_P(Ordered, ListingTest, ::testing::ValuesIn(RunsOf(Ordered, OrderedListings)),
                         CaseName());
INSTANTIATE_TEST_SUITE_P(Swap, ListingTest, ::testing::ValuesIn(RunsOf(Swap, SwapListings)), CaseName());
INSTANTIATE_TEST_SUITE_P(Ordered, ArrangementTest,
                         ::testing::ValuesIn(RunsOf(Ordered, OrderedArrangements)), CaseName());
INSTANTIATE_TEST_SUITE_P(Swap, ArrangementTest, ::testing::ValuesIn(RunsOf(Swap, SwapArrangements)),
                         CaseName());
INSTANTIATE_TEST_SUITE_P(Ordered, ReadingStopTest,
                         ::testing::ValuesIn(RunsOf(Ordered, OrderedReadingStops)), CaseName());
INSTANTIATE_TEST_SUITE_P(Swap, ReadingStopTest, ::testing::ValuesIn(RunsOf(Swap, SwapReadingStops)),
                         CaseName());
INSTANTIATE_TEST_SUITE_P(Faults, FaultTest, ::testing::ValuesIn(RunsOf(Probe, FaultProbeCases)),
                         CaseName());
INSTANTIATE_TEST_SUITE_P(Faults, ProbeLineTest, ::testing::Values(Probe), ProbeName());

}  // namespace

// Windows has no file-size limit, and under Wine one ends the Wine process
// with SIGXFSZ instead of failing the write.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(SizeLimitTest);
