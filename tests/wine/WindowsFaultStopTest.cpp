// The frame's handler of last resort in a Windows build, under Wine: each
// fault that Wine can raise, and each pending code, ends the run with its
// code, the error line and nothing else.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "WineRun.h"

namespace {

TEST(WindowsFaultStop, EachFaultAndCodeEndsWithItsErrorLine) {
    const struct {
        std::vector<std::string> arguments;
        int code;
    } cases[] = {
        {{"divide"}, 200},       // EXCEPTION_INT_DIVIDE_BY_ZERO
        {{"stack"}, 202},        // EXCEPTION_STACK_OVERFLOW
        {{"null"}, 216},         // EXCEPTION_ACCESS_VIOLATION
        {{"code", "2"}, 2},
        {{"code", "106"}, 106},
        {{"code", "300"}, 44},   // reported by its low 8 bits
        {{"code", "256"}, 255},  // but never as 0
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments[0] + " " + std::to_string(c.code));
        TempDir dir;
        const RunResult run = RunExe(FaultProbeExe(), dir.path(), c.arguments);
        EXPECT_TRUE(IsStop(run, c.code));
    }
}

// Relative to the image base, the location is the same on every run of one
// build, and a fault's is the faulting instruction, not a check's.
TEST(WindowsFaultStop, FaultLocationIsStableAndItsOwn) {
    TempDir dir;
    const std::string first = RunExe(FaultProbeExe(), dir.path(), {"divide"}).out;
    const std::string second = RunExe(FaultProbeExe(), dir.path(), {"divide"}).out;
    const std::string check = RunExe(FaultProbeExe(), dir.path(), {"code", "200"}).out;
    ASSERT_TRUE(IsErrorLine(first, 200));
    ASSERT_TRUE(IsErrorLine(check, 200));
    EXPECT_EQ(first, second);
    EXPECT_NE(first, check);
}

}  // namespace
