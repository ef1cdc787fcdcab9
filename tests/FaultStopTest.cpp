// The frame's handler of last resort, through a real process: each fault and
// each pending code ends the run with its code, the error line and nothing
// else.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "ProgramTables.h"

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
struct LeftOffCase {
    const char* name;
    const char* fault;  // the probe's argument
    int signal;         // the signal that fault raises
    int code;
};

enum class Parent { Blocks, Ignores };

void PrintTo(const LeftOffCase& c, std::ostream* os) { *os << c.name; }
void PrintTo(Parent parent, std::ostream* os) { *os << (parent == Parent::Blocks ? "blocked" : "ignored"); }

struct LeftOffName {
    std::string operator()(const ::testing::TestParamInfo<std::tuple<LeftOffCase, Parent>>& info) const {
        const auto& [c, parent] = info.param;
        return std::string(c.name) + (parent == Parent::Blocks ? "Blocked" : "Ignored");
    }
};

class FaultSignalLeftOff : public ::testing::TestWithParam<std::tuple<LeftOffCase, Parent>> {};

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
    ::testing::Combine(::testing::Values(LeftOffCase{"Divide", "divide", SIGFPE, 200},
                                         LeftOffCase{"Stack", "stack", SIGSEGV, 202},
                                         LeftOffCase{"Null", "null", SIGSEGV, 216},
                                         LeftOffCase{"Bus", "bus", SIGBUS, 216},
                                         LeftOffCase{"Illegal", "illegal", SIGILL, 255},
                                         LeftOffCase{"Trap", "trap", SIGTRAP, 255},
                                         LeftOffCase{"Syscall", "syscall", SIGSYS, 255},
                                         LeftOffCase{"Abort", "abort", SIGABRT, 255}),
                       ::testing::Values(Parent::Blocks, Parent::Ignores)),
    LeftOffName());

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

// A failed check with its stack all but spent: the stop's own path needs
// little stack, and should it fault all the same once the stop has begun
// (a few words are enough for that), the fault does not replace the
// check's code: the run ends with it and its one line, and the block that
// was handed over is in the file.
TEST(FaultStop, StopOnASpentStackKeepsItsCodeLineAndBlock) {
#ifdef SANITIZED_BUILD
    GTEST_SKIP() << "the sanitizers' checks and interceptors take far more stack than the stop";
#endif
    for (const int left : {1024, 512, 256, 192, 128, 96, 64}) {
        SCOPED_TRACE(testing::Message() << left << " bytes left");
        TempDir dir;
        const RunResult run = RunProgram(Probe, dir.path(), {}, {"spent", std::to_string(left)});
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

}  // namespace
