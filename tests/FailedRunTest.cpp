// Quorvane2 runs that end in an error stop: the exit status, the one 31-byte
// line on standard output, nothing on standard error, and what is left of
// "output.txt". Stops by a signal and refusals by a lock are in
// EndOfRunTest.cpp.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>

#include "ProgramRun.h"

namespace {

namespace fs = std::filesystem;

const std::string Program = QUORVANE2_PATH;
const std::string Earlier = "bytes of an earlier run\r\n";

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

// 10000 is no multiple of 128: the kernel takes exactly what the limit
// allows of a larger write, and the next write fails with EFBIG.
TEST(FailedRun, WriteFailureUnderAFileSizeLimitKeepsWhatTheLimitAllowed) {
    const RunResult full = RunWithInput(Program, "8\r\n");
    ASSERT_TRUE(IsCleanRun(full));
    ASSERT_TRUE(full.output.has_value());
    ASSERT_GT(full.output->size(), 10000u);

    RunOptions options;
    options.fileSizeLimit = 10000;
    const RunResult run = RunWithInput(Program, "8\r\n", options);
    EXPECT_TRUE(IsStop(run, 27));
    ASSERT_TRUE(run.output.has_value());
    EXPECT_EQ(run.output->size(), 10000u);
    EXPECT_TRUE(*run.output == full.output->substr(0, 10000)) << "not a prefix of the full output";
}

// Runs that stop while reading "input.txt", or on its n, before "output.txt"
// is created: an existing one keeps its bytes, and none is made.
struct ReadingStopCase {
    const char* name;
    const char* input;  // nullptr: no "input.txt"; "/": a directory of that name
    bool outputExists;
    int code;
};

void PrintTo(const ReadingStopCase& c, std::ostream* out) { *out << c.name; }

class ReadingStopTest : public ::testing::TestWithParam<ReadingStopCase> {};

TEST_P(ReadingStopTest, StopsBeforeTouchingTheOutput) {
    const ReadingStopCase& c = GetParam();
    TempDir dir;
    if (c.input != nullptr && std::string(c.input) == "/")
        fs::create_directory(dir.path() / "input.txt");
    else if (c.input != nullptr)
        dir.Write("input.txt", c.input);
    if (c.outputExists) dir.Write("output.txt", Earlier);
    const RunResult run = RunProgram(Program, dir.path());
    EXPECT_TRUE(IsStop(run, c.code));
    if (c.outputExists) {
        EXPECT_EQ(run.output, Earlier);
    } else {
        EXPECT_FALSE(dir.Exists("output.txt"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Stops, ReadingStopTest,
    ::testing::Values(ReadingStopCase{"MissingInputOverExisting", nullptr, true, 2},
                      ReadingStopCase{"MissingInputNoOutput", nullptr, false, 2},
                      ReadingStopCase{"InputIsADirectory", "/", true, 21},
                      ReadingStopCase{"MalformedNumber", "3x\r\n", true, 106},
                      ReadingStopCase{"TwentyOverExisting", "20\r\n", true, 201},
                      ReadingStopCase{"TwentyNoOutput", "20\r\n", false, 201},
                      ReadingStopCase{"MinusOneOverExisting", "-1\r\n", true, 201},
                      ReadingStopCase{"MinusOneNoOutput", "-1\r\n", false, 201}),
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

// The location is the point right after the failed check, and addr2line
// names that check's source line.
struct LocationCase {
    const char* name;
    const char* input;  // nullptr: no "input.txt"
    bool outputIsDirectory;
    const char* marker;
};

void PrintTo(const LocationCase& c, std::ostream* out) { *out << c.name; }

class LocationTest : public ::testing::TestWithParam<LocationCase> {};

TEST_P(LocationTest, NamesTheFailedCheckInTheSource) {
    const LocationCase& c = GetParam();
    TempDir dir;
    if (c.input != nullptr) dir.Write("input.txt", c.input);
    if (c.outputIsDirectory) fs::create_directory(dir.path() / "output.txt");
    const RunResult run = RunProgram(Program, dir.path());
    ASSERT_EQ(run.out.size(), 31u);
    const int named = SourceLineOf("addr2line", Program, run.out.substr(21, 8), "Quorvane2.cpp");
    if (named < 0) GTEST_SKIP() << "no addr2line, or a build without debug information";
    EXPECT_EQ(named, CheckLineAfter(QUORVANE2_SOURCE, c.marker))
        << "location " << run.out.substr(21, 8);
}

INSTANTIATE_TEST_SUITE_P(
    Checks, LocationTest,
    ::testing::Values(LocationCase{"OpenOfTheInput", nullptr, false, "OpenForReading(InputFile);"},
                      LocationCase{"ReadOfN", "3x\r\n", false, "SkipToNextLine(InputFile);"},
                      LocationCase{"CreateOfTheOutput", "3\r\n", true, "CreateForWriting(OutputFile);"}),
    CaseName());

}  // namespace
