// The frame's handler of last resort, through a real process: each fault and
// each pending code ends the run with its code, the error line and nothing
// else.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <ostream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "ProgramTables.h"
#include "StalledPipe.h"
#include "Watchdog.h"

namespace {

const std::string Probe = FAULT_PROBE_PATH;
// The probe's exit status when the system lets it set up no system-call
// filter.
constexpr int CannotFilter = 77;

INSTANTIATE_TEST_SUITE_P(Faults, FaultTest, ::testing::ValuesIn(RunsOf(LinuxBuild(Probe), FaultProbeCases)),
                         CaseName());
INSTANTIATE_TEST_SUITE_P(Faults, ProbeLineTest, ::testing::Values(LinuxBuild(Probe)), ProbeName());

// The faults that only a Linux build raises: the abort, a bus error, an
// illegal instruction, a breakpoint and a system call that a filter refuses.
class LinuxFaultTest : public ::testing::TestWithParam<FaultCase> {};

TEST_P(LinuxFaultTest, EndsWithTheCodeAndItsErrorLine) {
    const FaultCase& c = GetParam();
    TempDir dir;
    const RunResult run = RunProgram(c.program, dir.path(), {}, c.arguments);
    if (run.exitCode == CannotFilter) GTEST_SKIP() << "no system-call filter allowed here";
    EXPECT_TRUE(IsStop(run, c.code));
}

INSTANTIATE_TEST_SUITE_P(Faults, LinuxFaultTest,
                         ::testing::ValuesIn(RunsOf(LinuxBuild(Probe), std::vector<FaultCase>{
                             {"Abort", {"abort"}, 255},
                             {"Bus", {"bus"}, 216},
                             {"Illegal", {"illegal"}, 255},
                             {"Trap", {"trap"}, 255},
                             {"Syscall", {"syscall"}, 255},
                         })),
                         CaseName());

// A parent can start the program with a fault's signal blocked or ignored.
// The kernel would then end the process at the fault with the signal's
// default action, without the line: the fault must reach the stop all the
// same.
struct LeftOffFault {
    const char* name;
    const char* fault;  // the probe's argument
    int signal;         // the signal that fault raises
    int code;
};

enum class Parent { Blocks, Ignores };

void PrintTo(const LeftOffFault& c, std::ostream* os) { *os << c.name; }
void PrintTo(Parent parent, std::ostream* os) { *os << (parent == Parent::Blocks ? "blocked" : "ignored"); }

struct LeftOffFaultName {
    std::string operator()(const ::testing::TestParamInfo<std::tuple<LeftOffFault, Parent>>& info) const {
        const auto& [c, parent] = info.param;
        return std::string(c.name) + (parent == Parent::Blocks ? "Blocked" : "Ignored");
    }
};

class FaultSignalLeftOff : public ::testing::TestWithParam<std::tuple<LeftOffFault, Parent>> {};

TEST_P(FaultSignalLeftOff, StillEndsWithTheCodeAndItsErrorLine) {
    const auto& [c, parent] = GetParam();
    if (!DivisionByZeroFaults && c.signal == SIGFPE) GTEST_SKIP() << NoDivisionFault;
    RunOptions options;
    (parent == Parent::Blocks ? options.blockedSignals : options.ignoredSignals).push_back(c.signal);
    TempDir dir;
    const RunResult run = RunProgram(Probe, dir.path(), options, {c.fault});
    if (run.exitCode == CannotFilter) GTEST_SKIP() << "no system-call filter allowed here";
    EXPECT_TRUE(IsStop(run, c.code));
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FaultSignalLeftOff,
    ::testing::Combine(::testing::Values(LeftOffFault{"Divide", "divide", SIGFPE, 200},
                                         LeftOffFault{"Stack", "stack", SIGSEGV, 202},
                                         LeftOffFault{"Null", "null", SIGSEGV, 216},
                                         LeftOffFault{"Bus", "bus", SIGBUS, 216},
                                         LeftOffFault{"Illegal", "illegal", SIGILL, 255},
                                         LeftOffFault{"Trap", "trap", SIGTRAP, 255},
                                         LeftOffFault{"Syscall", "syscall", SIGSYS, 255},
                                         LeftOffFault{"Abort", "abort", SIGABRT, 255}),
                       ::testing::Values(Parent::Blocks, Parent::Ignores)),
    LeftOffFaultName());

// std::abort raises the signal inside the C library, which is loaded at a
// different distance from the program on every run; the location is taken
// relative to the library's own image.
TEST(FaultStop, FaultInTheCLibraryHasAStableLocationToo) {
    TempDir dir;
    const std::string first = RunProgram(Probe, dir.path(), {}, {"abort"}).out;
    const std::string second = RunProgram(Probe, dir.path(), {}, {"abort"}).out;
    const std::string third = RunProgram(Probe, dir.path(), {}, {"abort"}).out;
    ASSERT_TRUE(IsErrorLine(first, 255));
    EXPECT_EQ(first, second);
    EXPECT_EQ(first, third);
}

// What the probe hands over before its stop: the first 128-byte block of
// its 200 letters; the rest waits in the text file's buffer and is lost.
std::string HandedOverBlock() {
    std::string block;
    for (int i = 0; i < 128; ++i) block += static_cast<char>('a' + i % 26);
    return block;
}

// A failed check with its stack all but spent. The stop's own path needs
// little stack: with 256 bytes left below the check it raises no fault at
// all. With less it may fault once the stop has begun, and the fault does
// not replace the check's code: the run ends with it and its one line, and
// the block that was handed over is in the file. The probe tells each fault
// that reaches the stop handler on standard error.
TEST(FaultStop, StopOnASpentStackKeepsItsCodeLineAndBlock) {
#ifdef SANITIZED_BUILD
    GTEST_SKIP() << "the sanitizers' checks and interceptors take far more stack than the stop";
#endif
    constexpr int Enough = 256;
    for (const int left : {1024, 512, 384, 320, Enough, 192, 128, 96, 64}) {
        SCOPED_TRACE(testing::Message() << left << " bytes left");
        TempDir dir;
        RunResult run = RunProgram(Probe, dir.path(), {}, {"spent", std::to_string(left)});
        if (left >= Enough) {
            EXPECT_EQ(run.err, "") << "the stop's own path faulted";
        } else {
            EXPECT_TRUE(run.err == "" || run.err == "fault\n") << run.err;
            run.err.clear();
        }
        EXPECT_TRUE(IsStop(run, 28));
        EXPECT_EQ(run.output, HandedOverBlock());
    }
}

// A fault in the end's own path, here in the error line's write: the stop
// still ends with the failed check's code and its line, written once, and
// the handed-over block reaches the file.
TEST(FaultStop, FaultInTheErrorLinesWriteKeepsTheFirstStopsCode) {
    TempDir dir;
    const RunResult run = RunProgram(Probe, dir.path(), {}, {"linefault"});
    EXPECT_TRUE(IsStop(run, 28));
    EXPECT_EQ(run.output, HandedOverBlock());
}

// ---- The last writes ---------------------------------------------------------

// The stop's last writes keep every byte handed over, whatever a second
// request does: the gathered bytes of a disk file reach it before the
// error line is written. Here standard output is a full pipe that nobody
// drains, so the line's write would wait for ever. A second request, held
// since before the stop, sent during the flush of the gathered bytes, or
// sent while the line waits, ends the run at once with the first one's
// code (SIGUSR1's 255, not SIGTERM's 217), and the handed-over block is in
// the file.
TEST(LastWrites, SecondRequestEndsAWaitingLineButNeverCostsTheDiskItsBytes) {
    for (const char* when : {"held", "flush", "test"}) {
        SCOPED_TRACE(when);
        TempDir dir;
        StalledPipe standardOutput(dir.path() / "stdout");
        ASSERT_TRUE(standardOutput.Fill(4096));
        std::string command = "exec";
        for (const std::string& word : EmulatorCommand()) command += " '" + word + "'";
        command += " '" + Probe + "' twice " + when + " >stdout";
        RunOptions options;
        options.hostProgram = true;
        ChildProcess child("/bin/sh", dir.path(), options, {"-c", command});
        Watchdog watchdog(child.pid(), std::chrono::seconds(10));
        if (std::string(when) == "test") {
            // Once "output.txt" exists the probe holds the request until its
            // first; a while more, and the line's write waits. Sent before
            // that, the request is held behind the first, and the run ends
            // the same way.
            ASSERT_TRUE(WaitForSize(dir.path() / "output.txt", 0, 10.0));
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            child.Signal(SIGTERM);
        }
        const RunResult run = child.Wait();
        EXPECT_FALSE(watchdog.fired()) << "the error line's wait outlived the second request";
        EXPECT_EQ(run.exitCode, 255);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.output, HandedOverBlock());
        EXPECT_EQ(standardOutput.Read(65536), std::string(4096, '#')) << "the line's write began";
    }
}

// The flush of the gathered bytes fails at the file-size limit, often the
// stop's own cause: the failed check's code stands, its line is still
// written, once, and the failure is not reported again.
TEST(LastWrites, FailedFlushOfTheGatheredBytesKeepsTheFirstCodeAndItsLine) {
    constexpr uint64_t Limit = 100;
    TempDir dir;
    RunOptions options;
    options.fileSizeLimit = Limit;
    const RunResult run = RunProgram(Probe, dir.path(), options, {"handedover"});
    EXPECT_TRUE(IsStop(run, 28));
    EXPECT_EQ(run.output, HandedOverBlock().substr(0, Limit));
}

}  // namespace
