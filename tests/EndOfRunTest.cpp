// How a run of Quorvane2 ends when a signal comes or another process holds a
// file: every signal that would end the process ends the run through the
// frame, one ignored at start stays ignored, a second signal ends a run whose
// last flush hangs, and a character device is never locked.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <string>

#include "ProgramRun.h"
#include "Terminal.h"
#include "Watchdog.h"

namespace fs = std::filesystem;

namespace {

const std::string Program = QUORVANE2_PATH;

// A stop that comes late is caught by this limit (27) long before the disk
// fills.
constexpr uint64_t LongRunLimit = 64u << 20;

RunOptions LongRunOptions() {
    RunOptions options;
    options.fileSizeLimit = LongRunLimit;
    return options;
}

bool WaitForFirstBlock(const fs::path& output) { return WaitForSize(output, 1, 5.0, 0.0002); }

void ExpectBlockPrefixOfEleven(const std::optional<std::string>& output) {
    ASSERT_TRUE(output.has_value());
    EXPECT_EQ(output->size() % 128, 0u);
    EXPECT_LT(output->size(), LongRunLimit);
    const std::string expected = OrderedListing(11, output->size());
    EXPECT_TRUE(*output == expected) << "not a prefix of the listing (" << output->size() << " bytes)";
}

std::string SignalName(const ::testing::TestParamInfo<int>& param) {
    return param.param == SIGRTMIN   ? std::string("RTMIN")
           : param.param == SIGRTMAX ? std::string("RTMAX")
                                     : std::string(sigabbrev_np(param.param));
}

// Signals outside the fault table: the run ends through the frame, with 255,
// the error line and the gathered bytes, not by the signal's default action.
class SignalOutsideTheTable : public ::testing::TestWithParam<int> {};

TEST_P(SignalOutsideTheTable, EndsTheRunWith255AndItsLine) {
    TempDir dir;
    dir.Write("input.txt", "11\r\n");
    ChildProcess child(Program, dir.path(), LongRunOptions());
    ASSERT_TRUE(WaitForFirstBlock(dir.path() / "output.txt"));
    child.Signal(GetParam());
    const RunResult run = child.Wait();
    EXPECT_EQ(run.termSignal, 0);
    EXPECT_EQ(run.exitCode, 255);
    EXPECT_TRUE(IsErrorLine(run.out, 255));
    EXPECT_EQ(run.err, "");
    ExpectBlockPrefixOfEleven(run.output);
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalOutsideTheTable,
                         ::testing::Values(SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU,
                                           SIGPWR, SIGSTKFLT, SIGIO, SIGRTMIN, SIGRTMAX),
                         SignalName);

// A console signal that the parent ignored (nohup, a shell's background job)
// stays ignored: the run goes on to the file-size limit. The run is held
// stopped while the signal is sent, so a handler would have it pending.
class IgnoredAtStart : public ::testing::TestWithParam<int> {};

TEST_P(IgnoredAtStart, StaysIgnored) {
    TempDir dir;
    dir.Write("input.txt", "11\r\n");
    const std::string command =
        "trap '' " + std::string(sigabbrev_np(GetParam())) + "; exec '" + Program + "'";
    ChildProcess child("/bin/sh", dir.path(), LongRunOptions(), {"-c", command});
    ASSERT_TRUE(WaitForFirstBlock(dir.path() / "output.txt"));
    child.Signal(SIGSTOP);
    child.Signal(GetParam());
    child.Signal(SIGCONT);
    const RunResult run = child.Wait();
    EXPECT_EQ(run.exitCode, 27);
    EXPECT_TRUE(IsErrorLine(run.out, 27));
    EXPECT_EQ(run.err, "");
    ASSERT_TRUE(run.output.has_value());
    EXPECT_EQ(run.output->size(), LongRunLimit);
}

INSTANTIATE_TEST_SUITE_P(Signals, IgnoredAtStart, ::testing::Values(SIGINT, SIGTERM, SIGHUP, SIGQUIT),
                         SignalName);

// "output.txt" a pipe whose reader opened it and never reads: the program
// blocks in a write once the pipe is full.
class StalledPipe {
public:
    explicit StalledPipe(const fs::path& dir) : output_(dir / "output.txt") {
        if (::mkfifo(output_.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
        // Opened before the program, so that its open does not wait for a reader.
        reader_ = ::open(output_.c_str(), O_RDONLY | O_NONBLOCK);
        if (reader_ < 0) throw std::runtime_error("cannot open the pipe");
    }
    ~StalledPipe() { ::close(reader_); }
    StalledPipe(const StalledPipe&) = delete;
    StalledPipe& operator=(const StalledPipe&) = delete;

    int reader() const { return reader_; }

    // Until the pipe holds all it can: the writer is then blocked in a write.
    bool WaitUntilFull() const {
        const int capacity = ::fcntl(reader_, F_GETPIPE_SZ);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < deadline) {
            int waiting = 0;
            if (::ioctl(reader_, FIONREAD, &waiting) != 0) return false;
            if (waiting >= capacity) return true;
            ::usleep(1000);
        }
        return false;
    }

private:
    fs::path output_;
    int reader_ = -1;
};

// A run blocked on a stalled pipe, sent SIGINT and then SIGTERM: two
// different signals, so that the second cannot merge with a first still
// pending. A run that only SIGKILL could end fails the test.
RunResult StopTwiceOnAStalledPipe() {
    TempDir dir;
    dir.Write("input.txt", "11\r\n");
    StalledPipe pipe(dir.path());
    ChildProcess child(Program, dir.path());
    EXPECT_TRUE(pipe.WaitUntilFull());
    child.Signal(SIGINT);
    child.Signal(SIGTERM);
    Watchdog watchdog(child.pid(), std::chrono::seconds(10));
    const RunResult run = child.Wait();
    EXPECT_FALSE(watchdog.fired()) << "only SIGKILL ended the run";
    return run;
}

// The first signal stops the run and its error line is written; the last
// flush then waits on the pipe for ever. The second ends it at once, with
// the code already shown.
TEST(SecondSignal, EndsARunWhoseLastFlushWaitsOnAStalledPipe) {
    const RunResult run = StopTwiceOnAStalledPipe();
    EXPECT_EQ(run.termSignal, 0);
    EXPECT_EQ(run.exitCode, 217);
    EXPECT_TRUE(IsErrorLine(run.out, 217));
    EXPECT_EQ(run.err, "");
}

// A stop during a kernel write lies in the C library's write: its location is
// relative to the library's image, the same on every run.
TEST(StopInTheCLibrary, HasTheSameLocationOnEveryRun) {
    std::string lines[2];
    for (std::string& line : lines) {
        line = StopTwiceOnAStalledPipe().out;
        ASSERT_TRUE(IsErrorLine(line, 217));
    }
    EXPECT_EQ(lines[0], lines[1]);
}

// Another process holds a lock on the file the run would open. A character
// device is never locked, so the run goes on; a regular file and a pipe keep
// their lock, and the run is refused with 11 before it empties anything.
TEST(DeviceLock, OutputOnALockedTerminalIsWritten) {
    Terminal terminal;
    if (!terminal.ok()) GTEST_SKIP() << "no pseudo-terminal";
    ASSERT_EQ(::flock(terminal.slave(), LOCK_EX | LOCK_NB), 0);
    TempDir dir;
    dir.Write("input.txt", "3\r\n");
    fs::create_symlink(terminal.name(), dir.path() / "output.txt");
    const RunResult run = RunProgram(Program, dir.path());
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(terminal.Read(51), OrderedListing(3));
}

TEST(DeviceLock, InputFromALockedTerminalIsRead) {
    Terminal terminal;
    if (!terminal.ok()) GTEST_SKIP() << "no pseudo-terminal";
    ASSERT_EQ(::flock(terminal.slave(), LOCK_EX | LOCK_NB), 0);
    // 0x1A ends the input, so the run never waits for more.
    ASSERT_EQ(::write(terminal.master(), "2\x1a", 2), 2);
    TempDir dir;
    fs::create_symlink(terminal.name(), dir.path() / "input.txt");
    const RunResult run = RunProgram(Program, dir.path());
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.output, OrderedListing(2));
}

TEST(DeviceLock, LockedRegularFileAndPipeRefuseTheRun) {
    {
        TempDir dir;
        dir.Write("input.txt", "3\r\n");
        dir.Write("output.txt", "an earlier run\r\n");
        const int held = ::open((dir.path() / "output.txt").c_str(), O_RDONLY);
        ASSERT_EQ(::flock(held, LOCK_SH | LOCK_NB), 0);
        const RunResult run = RunProgram(Program, dir.path());
        ::close(held);
        EXPECT_EQ(run.exitCode, 11);
        EXPECT_TRUE(IsErrorLine(run.out, 11));
        EXPECT_EQ(run.output, "an earlier run\r\n");
    }
    {
        TempDir dir;
        dir.Write("input.txt", "3\r\n");
        StalledPipe pipe(dir.path());
        ASSERT_EQ(::flock(pipe.reader(), LOCK_EX | LOCK_NB), 0);
        const RunResult run = RunProgram(Program, dir.path());
        EXPECT_EQ(run.exitCode, 11);
        EXPECT_TRUE(IsErrorLine(run.out, 11));
    }
}

}  // namespace
