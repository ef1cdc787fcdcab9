// Start-up needs no /proc: in a root where /proc is empty, a fault in the
// guard area below the main stack is still told as a stack overflow (202)
// from an access violation (216).
#include <gtest/gtest.h>

#include <string>

#include "ProgramRun.h"

namespace {

const std::string Probe = FAULT_PROBE_PATH;
constexpr int CannotHideProc = 77;

TEST(StartWithoutProc, TellsAStackOverflowFromAnAccessViolation) {
#ifdef SANITIZED_BUILD
    GTEST_SKIP() << "the sanitizer runtimes read /proc themselves";
#endif
    struct {
        const char* fault;
        int code;
    } const cases[] = {{"guard", 202}, {"stack", 202}, {"null", 216}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        TempDir dir;
        const RunResult run = RunProgram(Probe, dir.path(), {}, {"noproc", c.fault});
        if (run.exitCode == CannotHideProc) GTEST_SKIP() << "no mount namespace for the probe";
        EXPECT_EQ(run.exitCode, c.code);
        EXPECT_TRUE(IsErrorLine(run.out, c.code));
        EXPECT_EQ(run.err, "");
    }
}

// With /proc as usual, the same: the guard area is found from the stack limit.
TEST(StartWithoutProc, GuardAreaIsAStackOverflowWithProcToo) {
    TempDir dir;
    const RunResult run = RunProgram(Probe, dir.path(), {}, {"guard"});
    EXPECT_EQ(run.exitCode, 202);
    EXPECT_TRUE(IsErrorLine(run.out, 202));
}

}  // namespace
