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

}  // namespace
