// Runs of a Windows build under Wine that end in an error stop: Windows' own
// error numbers as exit statuses, the one 31-byte line on standard output,
// nothing on standard error, and what is left of "output.txt". The stops
// while reading "input.txt" are the shared tables' (WindowsTableTest.cpp).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <vector>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

#include "StalledPipe.h"
#include "Watchdog.h"
#include "WineRun.h"

namespace {

namespace fs = std::filesystem;

constexpr int PipeCapacity = 65536;

std::string StopProbeExe() { return FromEnvironment("STOP_PROBE_EXE"); }

// The tests run twice: with the programs as they ship, which take Wine's
// path under Wine, and with test builds told that they run on Windows.
bool OnWindowsPath() { return std::getenv("QUORVANE_WINDOWS_PATH") != nullptr; }

TEST(WindowsFailedRun, OutputThatIsADirectoryStopsWithFive) {
    TempDir dir;
    dir.Write("input.txt", "3\r\n");
    fs::create_directory(dir.path() / "output.txt");
    EXPECT_TRUE(IsStop(RunExe(Quorvane2Exe(), dir.path()), 5));
}

// Wine hands the device's ENOSPC on as ERROR_DISK_FULL. A character device
// takes every write statement at once, so the first number already fails.
TEST(WindowsFailedRun, OutputOnAFullDeviceStopsWith112) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this machine";
    TempDir dir;
    dir.Write("input.txt", "3\r\n");
    fs::create_symlink("/dev/full", dir.path() / "output.txt");
    EXPECT_TRUE(IsStop(RunExe(Quorvane2Exe(), dir.path()), 112));
}

// The share rules are the system's own: while another process holds
// "output.txt" open for writing, a run can neither create it nor empty it.
TEST(WindowsFailedRun, OutputHeldByAnotherProcessStopsWith32AndIsLeftAlone) {
    TempDir dir;
    dir.Write("input.txt", "3\r\n");
    ChildProcess holder(WineLoader(), dir.path(), {}, WineArguments(FaultProbeExe(), {"hold"}));
    ASSERT_TRUE(WaitForSize(dir.path() / "output.txt", 4, 30.0));
    const RunResult run = RunExe(Quorvane2Exe(), dir.path());
    EXPECT_TRUE(IsStop(run, 32));
    EXPECT_EQ(run.output, "held");
}

// A run of n sent `signal` once "output.txt" holds its first bytes; a run
// that has not ended 30 s later fails the test.
RunResult SignalALongRun(int signal, int n = 11) {
    TempDir dir;
    dir.Write("input.txt", std::to_string(n) + "\r\n");
    ChildProcess child(WineLoader(), dir.path(), {}, WineArguments(Quorvane2Exe()));
    Watchdog watchdog(child.pid(), std::chrono::seconds(30));
    EXPECT_TRUE(WaitForSize(dir.path() / "output.txt", 1, 30.0, 0.0002));
    child.Signal(signal);
    const RunResult run = child.Wait();
    EXPECT_FALSE(watchdog.fired());
    return run;
}

// Wine turns SIGINT into the console's control-C event, which the system
// delivers on a thread of its own while the main thread writes.
TEST(WindowsFailedRun, ControlCStopsALongRunWith217AndKeepsTheDrainedBlocks) {
    const RunResult run = SignalALongRun(SIGINT);
    EXPECT_TRUE(IsStop(run, 217));
    ASSERT_TRUE(run.output.has_value());
    EXPECT_TRUE(IsBlockPrefixOfListing(*run.output, 11));
}

// SIGQUIT is no console event: Wine ends the one thread it reaches, and a
// process whose main thread ends that way exits with 0, as any Windows
// program under Wine does. The run must end all the same: the threads of
// the layer's own (the stop's, the one that closes the file) must not keep
// the process waiting. Should SIGQUIT reach one of those instead, the run
// goes on to its end.
TEST(WindowsFailedRun, SigquitEndsTheRunAsWineEndsAnyProgram) {
    const RunResult run = SignalALongRun(SIGQUIT, 10);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "");
    ASSERT_TRUE(run.output.has_value());
    if (*run.output != OrderedListing(10)) {
        EXPECT_TRUE(IsBlockPrefixOfListing(*run.output, 10));
    }
}

// The event comes while the main thread's write waits on a full pipe: the
// console thread waits for that write, then sends what is left, so the reader
// gets every byte handed over, each once.
TEST(WindowsFailedRun, ControlCDuringAWaitingWriteSendsEveryByteOnce) {
    TempDir dir;
    dir.Write("input.txt", "11\r\n");
    const StalledPipe pipe(dir.path() / "output.txt");
    ChildProcess child(WineLoader(), dir.path(), {}, WineArguments(Quorvane2Exe()));
    ASSERT_TRUE(pipe.WaitUntilFull(PipeCapacity));
    child.Signal(SIGINT);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const std::string received = pipe.ReadToEnd();
    const RunResult run = child.Wait();
    EXPECT_TRUE(IsStop(run, 217));
    EXPECT_GT(received.size(), static_cast<size_t>(PipeCapacity));
    EXPECT_TRUE(IsBlockPrefixOfListing(received, 11));
}

// What one interrupted run showed, in words, so that a tally of many runs
// reads as the rate of each outcome.
std::string Outcome(const RunResult& run, const std::string& whole) {
    std::string outcome = run.termSignal != 0 ? "killed by signal " + std::to_string(run.termSignal)
                                              : "exit " + std::to_string(run.exitCode);
    outcome += IsErrorLine(run.out, run.exitCode) ? ", its error line" : ", no error line";
    if (!run.err.empty()) outcome += ", standard error";
    if (!run.output)
        outcome += ", no output.txt";
    else if (*run.output == whole)
        outcome += ", the whole listing";
    else
        outcome += IsBlockPrefixOfListing(*run.output, 10) ? ", a block prefix" : ", other bytes";
    return outcome;
}

::testing::AssertionResult IsPrefixOfListing(const std::string& bytes, int n) {
    if (bytes.size() >= 1000 && OrderedListing(n, bytes.size()) == bytes)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << bytes.size() << " bytes, not the listing's start";
}

// Until `file` holds `bytes` bytes, looking every 0.1 ms; false once the
// run has ended without them.
bool WaitForSizeWhileRunning(const ChildProcess& child, const fs::path& file, uint64_t bytes) {
    const std::string state = "/proc/" + std::to_string(child.pid()) + "/stat";
    for (;;) {
        std::error_code error;
        if (fs::file_size(file, error) >= bytes && !error) return true;
        std::ifstream stat(state);
        std::string pid, name, status;
        if (!(stat >> pid >> name >> status) || status == "Z") return false;
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
}

std::string Tally(const std::map<std::string, int>& outcomes) {
    std::string text;
    for (const auto& [outcome, times] : outcomes) text += outcome + ": " + std::to_string(times) + "\n";
    return text;
}

// A Ctrl-C once the whole listing is in "output.txt", while the file is
// closed: under Wine on ext4 the close writes the file back (a few
// milliseconds at n = 10), and the run must still end with 217, its line and
// the whole file. Repeated, since a lost event shows only as a rate: one
// whose thread a busy machine holds up past the end of the run is lost with
// the process, as at any end (doc/Windows.md), and the run then ends with
// 0 and the whole listing; two of 20 may. Any other outcome fails.
TEST(WindowsFailedRun, ControlCDuringTheLastCloseEndsWith217AndTheWholeListing) {
    if (OnWindowsPath())
        GTEST_SKIP() << "exists for Wine's delivery of a Ctrl-C, which the closing thread of Wine's path serves";
    const std::string whole = OrderedListing(10);
    std::map<std::string, int> outcomes;
    for (int i = 0; i < 20; ++i) {
        TempDir dir;
        dir.Write("input.txt", "10\r\n");
        ChildProcess child(WineLoader(), dir.path(), {}, WineArguments(Quorvane2Exe()));
        Watchdog watchdog(child.pid(), std::chrono::seconds(30));
        if (WaitForSizeWhileRunning(child, dir.path() / "output.txt", whole.size()))
            child.Signal(SIGINT);
        const RunResult run = child.Wait();
        ++outcomes[watchdog.fired() ? "hung" : Outcome(run, whole)];
    }
    const std::string stopped = "exit 217, its error line, the whole listing";
    const std::string late = "exit 0, no error line, the whole listing";
    EXPECT_EQ(outcomes[stopped] + outcomes[late], 20) << Tally(outcomes);
    EXPECT_LE(outcomes[late], 2) << Tally(outcomes);
}

// Under Wine a FIFO named "output.txt" is opened for reading as well, by
// Wine itself, so once the pipe is full a write into it waits for ever,
// whether its reader stalls or goes away: no broken pipe is ever seen. A
// Ctrl-C then ends the run after a bounded wait, with 217 and its line, and
// the pipe holds the start of the listing. Five runs at a time, four times
// over, for each way of reading.
TEST(WindowsFailedRun, ControlCEndsARunWhoseWriteIntoAPipeNeverReturns) {
    for (const bool readerGoes : {false, true}) {
        SCOPED_TRACE(readerGoes ? "the reader goes away" : "the reader stops reading");
        std::map<std::string, int> outcomes;
        for (int round = 0; round < 4; ++round) {
            struct Run {
                TempDir dir;
                std::unique_ptr<StalledPipe> pipe;
                std::unique_ptr<ChildProcess> child;
                std::string received;
            };
            std::vector<std::unique_ptr<Run>> runs;
            for (int i = 0; i < 5; ++i) {
                auto run = std::make_unique<Run>();
                run->dir.Write("input.txt", "11\r\n");
                run->pipe = std::make_unique<StalledPipe>(run->dir.path() / "output.txt");
                run->child = std::make_unique<ChildProcess>(WineLoader(), run->dir.path(), RunOptions{},
                                                            WineArguments(Quorvane2Exe()));
                runs.push_back(std::move(run));
            }
            for (auto& run : runs) {
                ASSERT_TRUE(run->pipe->WaitUntilFull(PipeCapacity));
                if (readerGoes) {
                    run->received = run->pipe->Read(1000);
                    run->pipe->Close();
                }
            }
            for (auto& run : runs) run->child->Signal(SIGINT);
            for (auto& run : runs) {
                Watchdog watchdog(run->child->pid(), std::chrono::seconds(30));
                const RunResult result = run->child->Wait();
                std::string outcome = watchdog.fired() ? "hung" : Outcome(result, "");
                if (!readerGoes) run->received = run->pipe->Read(static_cast<size_t>(PipeCapacity));
                if (!IsPrefixOfListing(run->received, 11)) outcome += ", the pipe not the listing's start";
                ++outcomes[outcome];
            }
        }
        EXPECT_EQ(Tally(outcomes), "exit 217, its error line, no output.txt: 20\n");
    }
}

// Standard output a pipe that is full before the run starts and that
// nobody reads, so that the error line's write waits for ever: a FIFO in
// the run's directory, which the shell that starts the run opens.
class FullStandardOutput {
public:
    explicit FullStandardOutput(const fs::path& dir) : dir_(dir), pipe_(dir / "stdout.fifo") {
        const int writer = ::open((dir / "stdout.fifo").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer < 0) throw std::runtime_error("cannot open the FIFO for writing");
        const std::string filler(4096, 'x');
        size_t size = filler.size();
        while (size > 0) {
            if (::write(writer, filler.data(), size) < 0) size /= 2;
        }
        ::close(writer);
    }

    std::unique_ptr<ChildProcess> Start(const std::string& exe, const std::vector<std::string>& arguments = {}) const {
        std::vector<std::string> command{"-c", "exec \"$@\" >stdout.fifo", "sh", WineLoader(), exe};
        command.insert(command.end(), arguments.begin(), arguments.end());
        RunOptions options;
        options.hostProgram = true;
        return std::make_unique<ChildProcess>("/bin/sh", dir_, options, command);
    }

private:
    fs::path dir_;
    StalledPipe pipe_;
};

// A Ctrl-C stops the run, whose error line then waits for ever on the full
// pipe; a second Ctrl-C a second later ends it at once with 217. A console
// may hand its events to one thread in turn, as Wine's does: had the first
// event's call waited, the second would never have come.
TEST(WindowsFailedRun, SecondControlCEndsARunWhoseErrorLineWaitsForEver) {
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        TempDir dir;
        dir.Write("input.txt", "11\r\n");
        const FullStandardOutput out(dir.path());
        const auto child = out.Start(Quorvane2Exe());
        {
            Watchdog watchdog(child->pid(), std::chrono::seconds(30));
            ASSERT_TRUE(WaitForSize(dir.path() / "output.txt", 1, 30.0, 0.0002));
        }
        child->Signal(SIGINT);
        std::this_thread::sleep_for(std::chrono::seconds(1));
        child->Signal(SIGINT);
        Watchdog watchdog(child->pid(), std::chrono::seconds(10));
        const RunResult run = child->Wait();
        EXPECT_FALSE(watchdog.fired()) << "still running 10 s after the second Ctrl-C";
        EXPECT_EQ(run.exitCode, 217);
        EXPECT_EQ(run.err, "");
        ASSERT_TRUE(run.output.has_value());
        EXPECT_TRUE(IsBlockPrefixOfListing(*run.output, 11));
    }
}

// What the stop probe hands over: 'a' to 'z', over and over.
std::string Letters(size_t count) {
    std::string letters(count, ' ');
    for (size_t i = 0; i < count; ++i) letters[i] = static_cast<char>('a' + i % 26);
    return letters;
}

// Until `file` exists, for at most 30 s.
bool WaitForFile(const fs::path& file) {
    for (int i = 0; i < 30000; ++i) {
        if (fs::exists(file)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// A stopped run whose error line waits for ever on the full pipe still
// writes every byte handed over for a disk file: they reach it before the
// line is written, and a second Ctrl-C that comes before or during that
// flush is held, and ends the run at once as soon as the line's wait
// begins. Each disk write of the probe takes half a second (and first makes
// a file "writingN"), so that the Ctrl-Cs come where each case says.
TEST(WindowsFailedRun, SecondControlCNeverCostsADiskFileItsBytes) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        size_t handedOver;
    };
    // 512 KiB less 1000: the probe's flushing count (WindowsStopProbe.cpp).
    constexpr size_t FlushingCount = 512 * 1024 - 1000;
    const std::vector<Case> cases = {
        // The first Ctrl-C's stop flushes the gathered bytes, and the second
        // comes during that flush.
        {"during the disk flush", {"wait", "3000"}, 3000},
        // Both come while the main thread's write of the whole pages is in
        // flight: the stop is due, and its flush of the rest is still to come.
        {"before the disk flush", {"flushing"}, FlushingCount},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const FullStandardOutput out(dir.path());
        const auto child = out.Start(StopProbeExe(), c.arguments);
        Watchdog watchdog(child->pid(), std::chrono::seconds(30));
        if (c.arguments[0] == "wait") {
            ASSERT_TRUE(WaitForFile(dir.path() / "ready"));
            child->Signal(SIGINT);
            ASSERT_TRUE(WaitForFile(dir.path() / "writing1"));
        } else {
            ASSERT_TRUE(WaitForFile(dir.path() / "writing1"));
            child->Signal(SIGINT);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        child->Signal(SIGINT);
        const RunResult run = child->Wait();
        EXPECT_FALSE(watchdog.fired());
        EXPECT_EQ(run.exitCode, 217);
        EXPECT_EQ(run.err, "");
        ASSERT_TRUE(run.output.has_value());
        EXPECT_EQ(run.output->size(), c.handedOver);
        EXPECT_TRUE(*run.output == Letters(c.handedOver));
    }
}

// A failed check with the stack all but spent: should the stop's own path
// overflow the stack (its writes, its exit), the run still ends with the
// check's code, its line and the block handed over. Below some 300 bytes
// left the overflow comes before the check, and is the first stop.
TEST(WindowsFailedRun, StopOnASpentStackKeepsItsCodeLineAndBlock) {
    for (const int left : {3072, 2048, 1536, 1024, 768, 512}) {
        SCOPED_TRACE(testing::Message() << left << " bytes left");
        TempDir dir;
        ChildProcess child(WineLoader(), dir.path(), {}, WineArguments(StopProbeExe(), {"spent", std::to_string(left)}));
        Watchdog watchdog(child.pid(), std::chrono::seconds(30));
        const RunResult run = child.Wait();
        EXPECT_FALSE(watchdog.fired());
        EXPECT_TRUE(IsStop(run, 28));
        EXPECT_EQ(run.output, Letters(128));
    }
}

// The location is the point right after the failed check, relative to the
// image base: with the base added back, addr2line names that check's line.
TEST(WindowsFailedRun, LocationAndImageBaseNameTheFailedCheck) {
    const uint64_t base = std::stoull(FromEnvironment("QUORVANE_IMAGE_BASE"), nullptr, 16);
    for (const CheckLocationCase& c : OrderedCheckLocations) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.Put("input.txt", c.input);
        dir.Put("output.txt", c.output);
        const RunResult run = RunExe(Quorvane2Exe(), dir.path());
        ASSERT_EQ(run.out.size(), 31u);
        const uint64_t location = std::stoull(run.out.substr(21, 8), nullptr, 16);
        std::ostringstream address;
        address << std::hex << base + location;
        EXPECT_EQ(SourceLineOf(FromEnvironment("QUORVANE_ADDR2LINE"), Quorvane2Exe(), address.str(),
                               "Quorvane2.cpp"),
                  CheckLineAfter(FromEnvironment("QUORVANE2_SOURCE"), c.marker))
            << "location " << run.out.substr(21, 8);
    }
}

}  // namespace
