// Quorvane2 runs that end in an error stop: the exit status, the one 31-byte
// line on standard output, nothing on standard error, and what is left of
// "output.txt".
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>

#include "ProgramRun.h"

namespace {

namespace fs = std::filesystem;

const std::string Program = QUORVANE2_PATH;
const std::string Earlier = "bytes of an earlier run\r\n";

// A run of 11 would write 1 GB in well under a second; the tests stop it
// after a few MB. Should a stop come late, this limit ends the run (with 27)
// long before the disk fills.
constexpr uint64_t LongRunLimit = 64u << 20;

RunOptions LongRunOptions() {
    RunOptions options;
    options.fileSizeLimit = LongRunLimit;
    return options;
}

// Until the long run's first block is in its file; looked for often, since
// every millisecond of delay lets it write more.
bool WaitForFirstBlock(const fs::path& output) { return WaitForSize(output, 1, 5.0, 0.0002); }

uint64_t SizeOf(const fs::path& file) {
    std::error_code error;
    const auto size = fs::file_size(file, error);
    return error ? 0 : size;
}

// What a stopped run of 11 left must be the start of the listing, cut at a
// 128-byte block: the bytes still in the text buffer are lost.
void ExpectBlockPrefixOfEleven(const std::optional<std::string>& output) {
    ASSERT_TRUE(output.has_value());
    EXPECT_GT(output->size(), 0u);
    EXPECT_LT(output->size(), LongRunLimit);
    EXPECT_EQ(output->size() % 128, 0u);
    const std::string expected = OrderedListing(11, output->size());
    const auto differ = std::mismatch(output->begin(), output->end(), expected.begin());
    EXPECT_TRUE(differ.first == output->end())
        << "not a prefix of the listing (" << output->size() << " bytes): first difference at byte "
        << (differ.first - output->begin());
}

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
    // The device is one file for the whole machine: a run elsewhere that
    // writes it at this moment holds its lock and refuses this one with 11
    // for the few microseconds it takes to fail.
    RunResult run = RunProgram(Program, dir.path());
    for (int retry = 0; retry < 50 && run.exitCode == 11; ++retry) {
        ::usleep(2000);
        run = RunProgram(Program, dir.path());
    }
    EXPECT_TRUE(IsStop(run, 28));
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

// Every console signal ends the run as control-C does.
class ConsoleSignalTest : public ::testing::TestWithParam<int> {};

TEST_P(ConsoleSignalTest, StopsALongRunWith217AndKeepsTheDrainedBlocks) {
    TempDir dir;
    dir.Write("input.txt", "11\r\n");
    ChildProcess child(Program, dir.path(), LongRunOptions());
    ASSERT_TRUE(WaitForFirstBlock(dir.path() / "output.txt"));
    child.Signal(GetParam());
    const RunResult run = child.Wait();
    EXPECT_TRUE(IsStop(run, 217));
    ExpectBlockPrefixOfEleven(run.output);
}

INSTANTIATE_TEST_SUITE_P(Signals, ConsoleSignalTest,
                         ::testing::Values(SIGINT, SIGTERM, SIGHUP, SIGQUIT),
                         [](const ::testing::TestParamInfo<int>& param) {
                             return std::string(sigabbrev_np(param.param));
                         });

// The running one holds "output.txt" locked: the second is refused before it
// empties the file. The first is held stopped meanwhile, so that it neither
// runs far ahead nor hides an emptied file by writing on.
TEST(FailedRun, SecondRunWhileTheFirstWritesIsRefusedWithEleven) {
    TempDir dir;
    dir.Write("input.txt", "11\r\n");
    const fs::path output = dir.path() / "output.txt";
    ChildProcess first(Program, dir.path(), LongRunOptions());
    ASSERT_TRUE(WaitForFirstBlock(output));
    first.Signal(SIGSTOP);
    const uint64_t before = SizeOf(output);

    const RunResult second = RunProgram(Program, dir.path());
    EXPECT_TRUE(IsStop(second, 11));
    EXPECT_GE(SizeOf(output), before);

    first.Signal(SIGINT);
    first.Signal(SIGCONT);
    const RunResult run = first.Wait();
    EXPECT_TRUE(IsStop(run, 217));
    ASSERT_TRUE(run.output.has_value());
    EXPECT_GE(run.output->size(), before);
    ExpectBlockPrefixOfEleven(run.output);
}

// A file that a run is writing cannot be read by another: here the second
// run's "input.txt" is the first's "output.txt".
TEST(FailedRun, InputThatAnotherRunWritesIsRefusedWithEleven) {
    TempDir writing;
    writing.Write("input.txt", "11\r\n");
    ChildProcess first(Program, writing.path(), LongRunOptions());
    ASSERT_TRUE(WaitForFirstBlock(writing.path() / "output.txt"));
    first.Signal(SIGSTOP);

    TempDir reading;
    fs::create_symlink(writing.path() / "output.txt", reading.path() / "input.txt");
    const RunResult second = RunProgram(Program, reading.path());
    EXPECT_TRUE(IsStop(second, 11));
    EXPECT_FALSE(reading.Exists("output.txt"));

    first.Signal(SIGINT);
    first.Signal(SIGCONT);
    EXPECT_TRUE(IsStop(first.Wait(), 217));
}

// "output.txt" a pipe that the test reads only after the signal: the run is
// blocked in a kernel write when the signal comes, and the stop still hands
// every gathered block to the pipe, each once.
struct PipeRun {
    RunResult run;
    std::string received;  // everything the program wrote to the pipe
    size_t waiting = 0;    // bytes in the pipe when the signal was sent
};

PipeRun SignalDuringABlockedWrite(int signal) {
    PipeRun result;
    TempDir dir;
    dir.Write("input.txt", "11\r\n");
    const fs::path output = dir.path() / "output.txt";
    if (::mkfifo(output.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
    // Opened before the program, so that its open does not wait for a reader.
    const int reader = ::open(output.c_str(), O_RDONLY | O_NONBLOCK);
    if (reader < 0) throw std::runtime_error("cannot open the pipe");
    ChildProcess child(Program, dir.path());

    // Until the pipe is full and stays full: the writer is blocked.
    int waiting = 0;
    int previous = -1;
    for (int polls = 0; polls < 5000 && (waiting == 0 || waiting != previous); ++polls) {
        previous = waiting;
        ::usleep(1000);
        if (::ioctl(reader, FIONREAD, &waiting) != 0) break;
    }
    result.waiting = static_cast<size_t>(waiting);
    child.Signal(signal);

    ::fcntl(reader, F_SETFL, 0);
    char chunk[65536];
    for (;;) {
        const ssize_t got = ::read(reader, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        result.received.append(chunk, static_cast<size_t>(got));
    }
    ::close(reader);
    result.run = child.Wait();
    return result;
}

TEST(FailedRun, SignalDuringABlockedWriteToAPipeKeepsEveryGatheredBlock) {
    const PipeRun pipe = SignalDuringABlockedWrite(SIGINT);
    EXPECT_GT(pipe.waiting, 0u);
    EXPECT_TRUE(IsStop(pipe.run, 217));
    EXPECT_GE(pipe.received.size(), pipe.waiting);
    ExpectBlockPrefixOfEleven(pipe.received);
}

// A fault signal sent from outside during a kernel write: the write may have
// taken bytes that the gathering has not yet counted, and the stop must not
// write them a second time.
TEST(FailedRun, FaultSignalDuringABlockedWriteWritesNoBlockTwice) {
    const PipeRun pipe = SignalDuringABlockedWrite(SIGABRT);
    EXPECT_GT(pipe.waiting, 0u);
    EXPECT_TRUE(IsStop(pipe.run, 255));
    ExpectBlockPrefixOfEleven(pipe.received);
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

// The source line that `addr2line -e PROGRAM 0xLOCATION` gives for a location
// in the program; 0 when it names none in Quorvane2.cpp, -1 without debug
// information or addr2line.
int SourceLineOf(const std::string& location) {
    const std::string command = "addr2line -e '" + Program + "' 0x" + location + " 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return -1;
    std::string text;
    char chunk[256];
    while (std::fgets(chunk, sizeof chunk, pipe) != nullptr) text += chunk;
    if (::pclose(pipe) != 0 || text.empty() || text.find("??") != std::string::npos) return -1;
    const std::string file = "Quorvane2.cpp:";
    const size_t at = text.find(file);
    if (at == std::string::npos) return 0;
    // "Quorvane2.cpp:?": the file is known, its lines are not.
    if (text.compare(at + file.size(), 1, "?") == 0) return -1;
    return std::atoi(text.c_str() + at + file.size());
}

// The line of the first check after the statement that holds `marker`.
int CheckLineAfter(const std::string& marker) {
    std::ifstream source(QUORVANE2_SOURCE);
    std::string line;
    bool seen = false;
    for (int number = 1; std::getline(source, line); ++number) {
        if (line.find(marker) != std::string::npos) seen = true;
        if (seen && line.find("CheckIo()") != std::string::npos) return number;
    }
    return 0;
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
    const int named = SourceLineOf(run.out.substr(21, 8));
    if (named < 0) GTEST_SKIP() << "no addr2line, or a build without debug information";
    EXPECT_EQ(named, CheckLineAfter(c.marker)) << "location " << run.out.substr(21, 8);
}

INSTANTIATE_TEST_SUITE_P(
    Checks, LocationTest,
    ::testing::Values(LocationCase{"OpenOfTheInput", nullptr, false, "OpenForReading(InputFile);"},
                      LocationCase{"ReadOfN", "3x\r\n", false, "SkipToNextLine(InputFile);"},
                      LocationCase{"CreateOfTheOutput", "3\r\n", true, "CreateForWriting(OutputFile);"}),
    CaseName());

}  // namespace
