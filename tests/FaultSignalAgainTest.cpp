// A fault whose error line waits (standard output a terminal whose output is
// suspended, ^S), and then the same fault's signal sent with kill: the
// handler of the fault is still running, and the signal must reach it all
// the same, as a second request that ends the run at once with the fault's
// code. Held back until the handler returns, it would leave only SIGKILL to
// end the run.
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>

#include "LineWait.h"
#include "ProgramTables.h"
#include "Terminal.h"
#include "Watchdog.h"

namespace {

const std::string Probe = FAULT_PROBE_PATH;

struct FaultAgainCase {
    const char* name;
    const char* fault;  // the probe's argument
    int signal;         // the signal that fault raises, sent again
    int code;
};

void PrintTo(const FaultAgainCase& c, std::ostream* out) { *out << c.name; }

class FaultSignalAgain : public ::testing::TestWithParam<FaultAgainCase> {};

TEST_P(FaultSignalAgain, EndsTheStopWhoseErrorLineWaits) {
    const FaultAgainCase& c = GetParam();
    if (!DivisionByZeroFaults && c.signal == SIGFPE) GTEST_SKIP() << NoDivisionFault;
    Terminal terminal;
    if (!terminal.ok()) GTEST_SKIP() << "no pseudo-terminal";
    ASSERT_EQ(::tcflow(terminal.slave(), TCOOFF), 0);
    TempDir dir;
    std::ostringstream command;
    command << "exec";
    for (const std::string& word : EmulatorCommand()) command << " '" << word << "'";
    command << " '" << Probe << "' " << c.fault << " >'" << terminal.name() << "'";
    RunOptions options;
    options.hostProgram = true;
    ChildProcess child("/bin/sh", dir.path(), options, {"-c", command.str()});
    const std::optional<bool> waits = WaitForTheLinesWrite(child.pid(), 30);
    if (!waits) GTEST_SKIP() << "no /proc/PID/syscall to see the wait";
    ASSERT_TRUE(*waits) << "the error line's write never waited";
    child.Signal(c.signal);
    Watchdog watchdog(child.pid(), std::chrono::seconds(30));
    const RunResult run = child.Wait();
    EXPECT_FALSE(watchdog.fired()) << "only SIGKILL ended the run";
    EXPECT_EQ(run.exitCode, c.code);
    EXPECT_EQ(run.termSignal, 0);
    EXPECT_EQ(run.err, "");
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultSignalAgain,
                         ::testing::Values(FaultAgainCase{"Divide", "divide", SIGFPE, 200},
                                           FaultAgainCase{"Null", "null", SIGSEGV, 216},
                                           FaultAgainCase{"Abort", "abort", SIGABRT, 255}),
                         CaseName());

}  // namespace
