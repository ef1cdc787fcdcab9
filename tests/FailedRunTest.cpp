// Quorvane2 runs that end in an error stop: the exit status, the one 31-byte
// line on standard output, nothing on standard error, and what is left of
// "output.txt". Stops by a signal and refusals by a lock are in
// EndOfRunTest.cpp.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "ProgramTables.h"

namespace {

namespace fs = std::filesystem;

const std::string Program = QUORVANE2_PATH;
TEST(FailedRun, OutputThatIsADirectoryStopsWithTwentyOne) {
    TempDir dir;
    dir.Write("input.txt", "3\r\n");
    fs::create_directory(dir.path() / "output.txt");
    const RunResult run = RunProgram(Program, dir.path());
    EXPECT_TRUE(IsStop(run, 21));
}

// A character device takes every write statement at once, so the first
// number already fails.
TEST(FailedRun, OutputOnAFullDeviceStopsWithTwentyEight) {
    if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no writable /dev/full";
    TempDir dir;
    dir.Write("input.txt", "3\r\n");
    fs::create_symlink("/dev/full", dir.path() / "output.txt");
    // A device is never locked, so a run elsewhere writing it at this moment
    // does not refuse this one.
    EXPECT_TRUE(IsStop(RunProgram(Program, dir.path()), 28));
}

// Runs that stop while reading "input.txt", or on its n.
INSTANTIATE_TEST_SUITE_P(Ordered, ReadingStopTest,
                         ::testing::ValuesIn(RunsOf(LinuxBuild(Program), OrderedReadingStops)),
                         CaseName());

TEST(FailedRun, ClosedStandardOutputStillGivesTheCode) {
    TempDir dir;
    RunOptions options;
    options.closeStandardOutput = true;
    const RunResult run = RunProgram(Program, dir.path(), options);
    EXPECT_TRUE(IsSilentStop(run, 2));
}

// With descriptor 1 closed, the open of "output.txt" could be handed that
// descriptor, and the error line would then land in the file.
TEST(FailedRun, ClosedStandardOutputKeepsTheErrorLineOutOfTheFile) {
    RunOptions options;
    options.closeStandardOutput = true;
    options.fileSizeLimit = 1000;
    const RunResult run = RunWithInput(Program, "5\r\n", options);
    EXPECT_TRUE(IsSilentStop(run, 27));
    ASSERT_TRUE(run.output.has_value());
    EXPECT_EQ(*run.output, OrderedListing(5, 1000));
}

// One build names the same point on every run, and each check its own.
TEST(FailedRun, SameFailureGivesTheSameLine) {
    TempDir missing;
    const RunResult first = RunProgram(Program, missing.path());
    const RunResult second = RunProgram(Program, missing.path());
    EXPECT_TRUE(IsStop(first, 2));
    EXPECT_EQ(first.out, second.out);

    const RunResult malformed = RunWithInput(Program, "3x\r\n");
    const RunResult again = RunWithInput(Program, "3x\r\n");
    EXPECT_TRUE(IsStop(malformed, 106));
    EXPECT_EQ(malformed.out, again.out);
    // The open and the read are checked at different points.
    EXPECT_NE(first.out.substr(21, 8), malformed.out.substr(21, 8));
}

}  // namespace
