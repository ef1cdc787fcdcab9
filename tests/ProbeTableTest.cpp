// The tests of the fault probes' shared table and error line
// (ProgramTables.h), the same for a Linux build and for a Windows build under
// Wine; each system's tests instantiate them with its probe.
#include <gtest/gtest.h>

#include <string>

#include "ProgramTables.h"

namespace {

// IsStop holds each line to its shape: the code right-aligned in three
// places (the rows of one, two and three digits), the location, CR LF.
TEST_P(FaultTest, EndsWithTheCodeAndItsErrorLine) {
    const FaultCase& c = GetParam();
    if (!DivisionByZeroFaults && c.arguments[0] == "divide") GTEST_SKIP() << NoDivisionFault;
    TempDir dir;
    EXPECT_TRUE(IsStop(RunProgram(c.program, dir.path(), {}, c.arguments), c.code));
}

// The location is the faulting instruction: the same on every run of one
// build (relative to the image it lies in), and not the point after a check.
TEST_P(ProbeLineTest, FaultLocationIsStableAndItsOwn) {
    // The division's fault where it has one, the store through null's
    // elsewhere.
    const std::string fault = DivisionByZeroFaults ? "divide" : "null";
    const int code = DivisionByZeroFaults ? 200 : 216;
    TempDir dir;
    const std::string first = RunProgram(GetParam(), dir.path(), {}, {fault}).out;
    const std::string second = RunProgram(GetParam(), dir.path(), {}, {fault}).out;
    const std::string check = RunProgram(GetParam(), dir.path(), {}, {"code", std::to_string(code)}).out;
    ASSERT_TRUE(IsErrorLine(first, code));
    ASSERT_TRUE(IsErrorLine(check, code));
    EXPECT_EQ(first, second);
    EXPECT_NE(first, check);
}

}  // namespace
