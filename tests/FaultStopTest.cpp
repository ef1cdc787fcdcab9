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

#include "ProgramRun.h"

namespace {

const std::string Probe = FAULT_PROBE_PATH;
// The probe's exit status when the system lets it set up no system-call
// filter.
constexpr int CannotFilter = 77;

// An integer division by zero traps on x86; on arm64 it gives 0, and there
// is no fault to stop at.
#if defined(__aarch64__)
constexpr bool DivisionByZeroFaults = false;
#else
constexpr bool DivisionByZeroFaults = true;
#endif
constexpr const char* NoDivisionFault = "an integer division by zero does not fault on this processor";

struct FaultCase {
    const char* name;
    std::vector<std::string> arguments;
    int code;
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class FaultStopTest : public ::testing::TestWithParam<FaultCase> {};

TEST_P(FaultStopTest, EndsWithTheCodeAndItsErrorLine) {
    const FaultCase& c = GetParam();
    if (!DivisionByZeroFaults && c.arguments[0] == "divide") GTEST_SKIP() << NoDivisionFault;
    TempDir dir;
    const RunResult run = RunProgram(Probe, dir.path(), {}, c.arguments);
    if (run.exitCode == CannotFilter) GTEST_SKIP() << "no system-call filter allowed here";
    EXPECT_TRUE(IsStop(run, c.code));
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FaultStopTest,
    ::testing::Values(FaultCase{"Divide", {"divide"}, 200},
                      FaultCase{"Stack", {"stack"}, 202},
                      FaultCase{"Null", {"null"}, 216},
                      FaultCase{"Abort", {"abort"}, 255},
                      FaultCase{"Bus", {"bus"}, 216},
                      FaultCase{"Illegal", {"illegal"}, 255},
                      FaultCase{"Trap", {"trap"}, 255},
                      FaultCase{"Syscall", {"syscall"}, 255},
                      FaultCase{"CodeOneDigit", {"code", "2"}, 2},
                      FaultCase{"CodeTwoDigits", {"code", "44"}, 44},
                      FaultCase{"CodeThreeDigits", {"code", "106"}, 106},
                      FaultCase{"CodeAboveByteWraps", {"code", "300"}, 44},
                      // Its low byte is 0, but a failed run never exits with 0.
                      FaultCase{"CodeWithZeroLowByte", {"code", "256"}, 255}),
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

TEST(FaultStop, CodeFieldIsRightAlignedInThreePlaces) {
    TempDir dir;
    EXPECT_EQ(RunProgram(Probe, dir.path(), {}, {"code", "2"}).out.substr(0, 21),
              "Runtime error   2 at ");
    EXPECT_EQ(RunProgram(Probe, dir.path(), {}, {"code", "44"}).out.substr(0, 21),
              "Runtime error  44 at ");
    EXPECT_EQ(RunProgram(Probe, dir.path(), {}, {"code", "106"}).out.substr(0, 21),
              "Runtime error 106 at ");
}

// The location is the faulting instruction: the same on every run of one
// build, and not the point after the check.
TEST(FaultStop, FaultLocationIsStableAndItsOwn) {
    // The division's fault where it has one, the store through null's
    // elsewhere.
    const std::string fault = DivisionByZeroFaults ? "divide" : "null";
    const int code = DivisionByZeroFaults ? 200 : 216;
    TempDir dir;
    const std::string first = RunProgram(Probe, dir.path(), {}, {fault}).out;
    const std::string second = RunProgram(Probe, dir.path(), {}, {fault}).out;
    const std::string check = RunProgram(Probe, dir.path(), {}, {"code", std::to_string(code)}).out;
    ASSERT_TRUE(IsErrorLine(first, code));
    ASSERT_TRUE(IsErrorLine(check, code));
    EXPECT_EQ(first, second);
    EXPECT_NE(first, check);
}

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
