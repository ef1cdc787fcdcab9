// How a signal ends a run of Quorvane2: every signal that would end the
// process ends the run through the frame, one ignored or blocked at start
// stays so, two pending together end it with the first delivered one's code,
// a later signal never replaces the first stop's code, a second signal ends
// a run whose last flush hangs or whose error line waits on a paused
// terminal or a full pipe, and a stop inside the C library lies there.
#include <fcntl.h>
#include <link.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "CaseName.h"
#include "LineWait.h"
#include "ProgramRun.h"
#include "StalledPipe.h"
#include "Terminal.h"
#include "Watchdog.h"

namespace fs = std::filesystem;

namespace {

const std::string Program = QUORVANE2_PATH;

// A run of 11 would write 1 GB in well under a second; the tests stop it
// after a few MB. Should a stop come late, this limit ends the run (with 27)
// long before the disk fills.
constexpr uint64_t LongRunLimit = 64u << 20;

RunOptions LongRunOptions() {
    RunOptions options;
    options.fileSizeLimit = LongRunLimit;
    return options;
}

// Until the long run's first block is in its file; looked for often, since
// every millisecond of delay lets it write more.
bool WaitForFirstBlock(const fs::path& output) { return WaitForSize(output, 1, 5.0, 0.0002); }

// What a stopped run of 11 left: the start of the listing in whole blocks,
// and less than the size limit, which would have ended it otherwise.
void ExpectBlockPrefixOfEleven(const std::optional<std::string>& output) {
    ASSERT_TRUE(output.has_value());
    EXPECT_LT(output->size(), LongRunLimit);
    EXPECT_TRUE(IsBlockPrefixOfListing(*output, 11));
}

struct SignalCase {
    const char* name;  // as the shell's trap names it
    int signal;
    int code;
};

void PrintTo(const SignalCase& c, std::ostream* out) { *out << c.name; }

// Every signal whose default action would end the process ends the run
// through the frame: a console signal as control-C does, every other one with
// 255; the error line, and the drained blocks in "output.txt".
class OutsideSignal : public ::testing::TestWithParam<SignalCase> {};

TEST_P(OutsideSignal, StopsALongRunWithItsCodeAndKeepsTheDrainedBlocks) {
    if (UnderEmulator() && GetParam().signal == SIGRTMAX)
        GTEST_SKIP() << "qemu-user keeps the highest real-time signals for itself: one sent never reaches the program";
    TempDir dir;
    dir.Write("input.txt", "11\r\n");
    ChildProcess child(Program, dir.path(), LongRunOptions());
    ASSERT_TRUE(WaitForFirstBlock(dir.path() / "output.txt"));
    child.Signal(GetParam().signal);
    const RunResult run = child.Wait();
    EXPECT_TRUE(IsStop(run, GetParam().code));
    ExpectBlockPrefixOfEleven(run.output);
}

INSTANTIATE_TEST_SUITE_P(
    Signals, OutsideSignal,
    ::testing::Values(SignalCase{"INT", SIGINT, 217}, SignalCase{"TERM", SIGTERM, 217},
                      SignalCase{"HUP", SIGHUP, 217}, SignalCase{"QUIT", SIGQUIT, 217},
                      SignalCase{"USR1", SIGUSR1, 255}, SignalCase{"USR2", SIGUSR2, 255},
                      SignalCase{"ALRM", SIGALRM, 255}, SignalCase{"VTALRM", SIGVTALRM, 255},
                      SignalCase{"PROF", SIGPROF, 255}, SignalCase{"XCPU", SIGXCPU, 255},
                      SignalCase{"PWR", SIGPWR, 255}, SignalCase{"STKFLT", SIGSTKFLT, 255},
                      SignalCase{"IO", SIGIO, 255}, SignalCase{"RTMIN", SIGRTMIN, 255},
                      SignalCase{"RTMAX", SIGRTMAX, 255}),
    CaseName());

// A signal from outside that the parent ignored (nohup, a shell's background
// job) stays ignored, and one it blocked stays blocked: sent, it is dropped or
// stays pending, and the run goes on to the file-size limit. The run is held
// stopped while the signal is sent, so a handler would have it pending.
struct LeftOffSignal {
    const char* name;
    int signal;
    bool blocked;  // blocked by the parent; otherwise ignored, as a shell's trap '' does
};

void PrintTo(const LeftOffSignal& c, std::ostream* out) { *out << c.name; }

class LeftOffAtStart : public ::testing::TestWithParam<LeftOffSignal> {};

TEST_P(LeftOffAtStart, StaysSo) {
    const LeftOffSignal& c = GetParam();
    TempDir dir;
    dir.Write("input.txt", "11\r\n");
    RunOptions options = LongRunOptions();
    std::optional<ChildProcess> child;
    if (c.blocked) {
        options.blockedSignals = {c.signal};
        child.emplace(Program, dir.path(), options);
    } else {
        std::string command = "trap '' " + std::to_string(c.signal) + "; exec";
        for (const std::string& word : EmulatorCommand()) command += " '" + word + "'";
        command += " '" + Program + "'";
        options.hostProgram = true;
        child.emplace("/bin/sh", dir.path(), options, std::vector<std::string>{"-c", command});
    }
    ASSERT_TRUE(WaitForFirstBlock(dir.path() / "output.txt"));
    child->Signal(SIGSTOP);
    child->Signal(c.signal);
    child->Signal(SIGCONT);
    const RunResult run = child->Wait();
    EXPECT_TRUE(IsStop(run, 27));
    ASSERT_TRUE(run.output.has_value());
    EXPECT_EQ(run.output->size(), LongRunLimit);
}

INSTANTIATE_TEST_SUITE_P(
    Signals, LeftOffAtStart,
    ::testing::Values(LeftOffSignal{"IgnoredINT", SIGINT, false}, LeftOffSignal{"IgnoredTERM", SIGTERM, false},
                      LeftOffSignal{"IgnoredHUP", SIGHUP, false}, LeftOffSignal{"IgnoredQUIT", SIGQUIT, false},
                      LeftOffSignal{"IgnoredUSR1", SIGUSR1, false}, LeftOffSignal{"BlockedINT", SIGINT, true},
                      LeftOffSignal{"BlockedTERM", SIGTERM, true}, LeftOffSignal{"BlockedUSR1", SIGUSR1, true},
                      LeftOffSignal{"BlockedRTMIN", SIGRTMIN, true}),
    CaseName());

// The program with its standard output a file, "stdout.txt" in the run's
// directory: the error line's write never waits there, so a second request
// never cuts it short, and the test sees when the line is written.
ChildProcess StartWithStandardOutputInAFile(const TempDir& dir, RunOptions options = {}) {
    std::string command = "exec";
    for (const std::string& word : EmulatorCommand()) command += " '" + word + "'";
    command += " '" + Program + "' >stdout.txt";
    options.hostProgram = true;
    return ChildProcess("/bin/sh", dir.path(), options, {"-c", command});
}

// What the run wrote to standard output, as the test reads a run's.
RunResult WithStandardOutputFromItsFile(RunResult run, const TempDir& dir) {
    run.out = dir.Read("stdout.txt").value_or("");
    return run;
}

// Two signals with different codes, both pending when the run next runs: the
// kernel delivers the lower-numbered first (a fault signal before any other),
// and the run ends with that one's code. The second must not end it again with
// its own.
struct PendingPair {
    const char* name;
    int first;   // sent first
    int second;
    int code;
};

void PrintTo(const PendingPair& c, std::ostream* out) { *out << c.name; }

class TwoPendingSignals : public ::testing::TestWithParam<PendingPair> {};

TEST_P(TwoPendingSignals, EndTheRunWithTheCodeOfTheOneDeliveredFirst) {
    const PendingPair& c = GetParam();
    if (UnderEmulator() && c.second == SIGSEGV)
        GTEST_SKIP() << "qemu-user hands pending signals to the program lowest first, not a fault signal first as the kernel does";
    TempDir dir;
    dir.Write("input.txt", "11\r\n");
    ChildProcess child = StartWithStandardOutputInAFile(dir, LongRunOptions());
    ASSERT_TRUE(WaitForFirstBlock(dir.path() / "output.txt"));
    // Stopped for certain before the two are sent: a signal sent while the
    // stop is still pending would be delivered before it.
    child.Signal(SIGSTOP);
    int status = 0;
    ASSERT_EQ(::waitpid(child.pid(), &status, WUNTRACED), child.pid());
    ASSERT_TRUE(WIFSTOPPED(status));
    child.Signal(c.first);
    child.Signal(c.second);
    child.Signal(SIGCONT);
    const RunResult run = WithStandardOutputFromItsFile(child.Wait(), dir);
    EXPECT_TRUE(IsStop(run, c.code));
    ExpectBlockPrefixOfEleven(run.output);
}

INSTANTIATE_TEST_SUITE_P(
    Signals, TwoPendingSignals,
    ::testing::Values(PendingPair{"UsrThenInt", SIGUSR1, SIGINT, 217},
                      PendingPair{"TermThenUsr", SIGTERM, SIGUSR1, 255},
                      PendingPair{"RealTimeThenHup", SIGRTMIN, SIGHUP, 217},
                      PendingPair{"HupThenSegv", SIGHUP, SIGSEGV, 216}),
    CaseName());

// A run blocked on a stalled pipe, sent SIGINT and, once its error line is
// written, `second`, another signal, so that it cannot merge with a first
// still pending. A run that only SIGKILL could end fails the test.
RunResult StopTwiceOnAStalledPipe(int second = SIGTERM) {
    TempDir dir;
    dir.Write("input.txt", "11\r\n");
    StalledPipe pipe(dir.path() / "output.txt");
    ChildProcess child = StartWithStandardOutputInAFile(dir);
    EXPECT_TRUE(pipe.WaitUntilFull(0, 5));
    child.Signal(SIGINT);
    EXPECT_TRUE(WaitForSize(dir.path() / "stdout.txt", 31, 5.0, 0.001)) << "no error line";
    child.Signal(second);
    Watchdog watchdog(child.pid(), std::chrono::seconds(10));
    const RunResult run = WithStandardOutputFromItsFile(child.Wait(), dir);
    EXPECT_FALSE(watchdog.fired()) << "only SIGKILL ended the run";
    return run;
}

// The first signal stops the run and its error line is written; the last
// flush then waits on the pipe for ever. The second ends it at once, with
// the code already shown.
TEST(SecondSignal, EndsARunWhoseLastFlushWaitsOnAStalledPipe) {
    EXPECT_TRUE(IsStop(StopTwiceOnAStalledPipe(), 217));
}

// The same with a fault's signal sent with kill as the second, as a
// watchdog sends SIGABRT: it is a request like the others, and the run
// ends with the first one's code and its one line.
TEST(SecondSignal, FromKillOfAFaultsSignalEndsItToo) {
    for (const int signal : {SIGABRT, SIGSEGV}) {
        SCOPED_TRACE(signal);
        EXPECT_TRUE(IsStop(StopTwiceOnAStalledPipe(signal), 217));
    }
}

// The first stop's code is fixed where the stop begins, so a request that
// comes later can never replace it, however narrow the window. gdb holds
// the run at the window and sends the second signal there, as a user's
// `kill` would land:
// - at the failed check's stop, before its first instruction (the check,
//   reading "x" as n, fails with 106; then SIGTERM, SIGSEGV or SIGUSR1 from
//   kill);
// - inside the handler of a first SIGTERM while it classifies the signal,
//   as a kill -SEGV lands (217, SIGTERM's, not 216).
// Standard output is a file, so that the error line never waits.
struct HeldStopCase {
    const char* name;
    const char* program;
    const char* input;
    std::vector<std::string> commands;  // gdb's, once the run has started
    int code;
};

void PrintTo(const HeldStopCase& c, std::ostream* out) { *out << c.name; }

std::vector<std::string> KillAtTheCheck(int signal) {
    return {"break StopAfterCheck", "run >stdout.txt", "python os.kill(gdb.selected_inferior().pid, " + std::to_string(signal) + ")",
            "continue", "delete", "continue"};
}

const std::vector<std::string> KillDuringTheClassification = {
    "break 'Platform::(anonymous namespace)::Flush'",
    "run >stdout.txt",
    "delete",
    "python os.kill(gdb.selected_inferior().pid, " + std::to_string(SIGTERM) + ")",
    "break Platform::Posix::Classify",
    "continue",
    "python os.kill(gdb.selected_inferior().pid, " + std::to_string(SIGSEGV) + ")",
    "delete",
    "continue",
};

class HeldAtAStop : public ::testing::TestWithParam<HeldStopCase> {};

TEST_P(HeldAtAStop, LaterSignalKeepsTheFirstCode) {
    const HeldStopCase& c = GetParam();
    if (UnderEmulator()) GTEST_SKIP() << "gdb does not run the emulated program";
    TempDir dir;
    RunOptions options;
    options.hostProgram = true;
    const RunResult found = RunProgram("/bin/sh", dir.path(), options, {"-c", "command -v gdb"});
    const std::string gdb = found.out.substr(0, found.out.find('\n'));
    if (found.exitCode != 0 || gdb.empty() ||
        RunProgram(gdb, dir.path(), options, {"-nx", "-batch", "-ex", "python import os"}).exitCode != 0)
        GTEST_SKIP() << "no gdb with Python here";
    dir.Write("input.txt", c.input);
    std::vector<std::string> arguments = {"-nx", "-batch", "-ex", "set pagination off", "-ex", "python import os",
                                          "-ex", "handle all nostop noprint pass"};
    for (const std::string& command : c.commands) arguments.insert(arguments.end(), {"-ex", command});
    arguments.push_back(c.program);
    const RunResult run = RunProgram(gdb, dir.path(), options, arguments);
    // gdb tells the exit status in octal.
    char exited[64];
    std::snprintf(exited, sizeof exited, "exited with code 0%o]", c.code);
    EXPECT_NE(run.out.find(exited), std::string::npos) << run.out << run.err;
    EXPECT_TRUE(IsErrorLine(dir.Read("stdout.txt").value_or(""), c.code));
}

INSTANTIATE_TEST_SUITE_P(
    Signals, HeldAtAStop,
    ::testing::Values(
        HeldStopCase{"TermAtTheOrderedCheck", QUORVANE2_PATH, "x\r\n", KillAtTheCheck(SIGTERM), 106},
        HeldStopCase{"SegvAtTheOrderedCheck", QUORVANE2_PATH, "x\r\n", KillAtTheCheck(SIGSEGV), 106},
        HeldStopCase{"UsrAtTheOrderedCheck", QUORVANE2_PATH, "x\r\n", KillAtTheCheck(SIGUSR1), 106},
        HeldStopCase{"TermAtTheSwapCheck", QUORVANE_PATH, "x\r\n", KillAtTheCheck(SIGTERM), 106},
        HeldStopCase{"SegvWhileTermIsClassified", QUORVANE2_PATH, "9\r\n", KillDuringTheClassification, 217}),
    CaseName());

// Standard output a terminal whose output is suspended (^S, a session that
// nobody reads any more): the error line's write waits for ever. A second
// request ends the run at once, with the first stop's code, whatever the
// signal; without it only SIGKILL could.
struct PausedTerminalCase {
    const char* name;
    const char* input;
    int first;   // the signal that stops the run, or 0 when the input does
    int second;  // sent once the line's write waits
    int code;
};

void PrintTo(const PausedTerminalCase& c, std::ostream* out) { *out << c.name; }

class PausedTerminal : public ::testing::TestWithParam<PausedTerminalCase> {};

TEST_P(PausedTerminal, SecondRequestEndsTheWaitForTheErrorLine) {
    const PausedTerminalCase& c = GetParam();
    if (!std::ifstream("/proc/self/syscall")) GTEST_SKIP() << "no /proc/PID/syscall to see the wait";
    Terminal terminal;
    if (!terminal.ok()) GTEST_SKIP() << "no pseudo-terminal";
    ASSERT_EQ(::tcflow(terminal.slave(), TCOOFF), 0);
    TempDir dir;
    dir.Write("input.txt", c.input);
    // The shell runs on the host and hands the terminal over; the program
    // runs as the build runs its programs (through the emulator, if any).
    std::string command = "exec";
    for (const std::string& word : EmulatorCommand()) command += " '" + word + "'";
    command += " '" + Program + "' >'" + terminal.name() + "'";
    RunOptions options = LongRunOptions();
    options.hostProgram = true;
    ChildProcess child("/bin/sh", dir.path(), options, {"-c", command});
    if (c.first != 0) {
        ASSERT_TRUE(WaitForFirstBlock(dir.path() / "output.txt"));
        child.Signal(c.first);
    }
    ASSERT_EQ(WaitForTheLinesWrite(child.pid(), 5), true) << "the error line's write never waited";
    child.Signal(c.second);
    Watchdog watchdog(child.pid(), std::chrono::seconds(10));
    const RunResult run = child.Wait();
    EXPECT_FALSE(watchdog.fired()) << "only SIGKILL ended the run";
    EXPECT_EQ(run.exitCode, c.code);
    EXPECT_EQ(run.termSignal, 0);
    EXPECT_EQ(run.err, "");
}

INSTANTIATE_TEST_SUITE_P(
    Signals, PausedTerminal,
    ::testing::Values(PausedTerminalCase{"InvalidThenInt", "x\r\n", 0, SIGINT, 106},
                      PausedTerminalCase{"InvalidThenTerm", "x\r\n", 0, SIGTERM, 106},
                      PausedTerminalCase{"InvalidThenAbrtFromKill", "x\r\n", 0, SIGABRT, 106},
                      PausedTerminalCase{"IntThenTerm", "11\r\n", SIGINT, SIGTERM, 217},
                      PausedTerminalCase{"UsrThenSegvFromKill", "11\r\n", SIGUSR1, SIGSEGV, 255}),
    CaseName());

// Standard output a small pipe that nobody drains, full before the run
// starts; "output.txt" on disk. The first request stops a long run and its
// error line's write waits; a second ends the run at once with the first
// one's code, and the listing's file keeps every block handed over: the
// gathered ones reached it before the line was written.
TEST(SecondSignal, EndsALineWaitingOnAFullPipeAndTheFileKeepsItsBlocks) {
    TempDir dir;
    dir.Write("input.txt", "11\r\n");
    StalledPipe standardOutput(dir.path() / "stdout");
    ASSERT_TRUE(standardOutput.Fill(4096));
    std::string command = "exec";
    for (const std::string& word : EmulatorCommand()) command += " '" + word + "'";
    command += " '" + Program + "' >stdout";
    RunOptions options = LongRunOptions();
    options.hostProgram = true;
    ChildProcess child("/bin/sh", dir.path(), options, {"-c", command});
    ASSERT_TRUE(WaitForFirstBlock(dir.path() / "output.txt"));
    child.Signal(SIGTERM);
    const std::optional<bool> seen = WaitForTheLinesWrite(child.pid(), 5);
    EXPECT_NE(seen, false) << "the error line's write never waited";
    // Where the wait cannot be seen, a while; a second request that comes
    // before the wait ends the run the same way.
    if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(300));
    child.Signal(SIGTERM);
    Watchdog watchdog(child.pid(), std::chrono::seconds(10));
    const RunResult run = child.Wait();
    EXPECT_FALSE(watchdog.fired()) << "only SIGKILL ended the run";
    EXPECT_EQ(run.exitCode, 217);
    EXPECT_EQ(run.err, "");
    ExpectBlockPrefixOfEleven(run.output);
}

// Where an image's code lies: its executable segments, as offsets from the
// image's load address, which is what a location in that image is.
struct CodeRange {
    uintptr_t start = 0;
    uintptr_t end = 0;
};

bool InCode(uintptr_t location, const std::vector<CodeRange>& code) {
    return std::any_of(code.begin(), code.end(),
                       [&](const CodeRange& range) { return location >= range.start && location < range.end; });
}

// The program's file as the loader sees it: whether it asks for the dynamic
// loader (and so for a shared C library), and its code. Empty where the file
// is no position-independent ELF image of this machine, as every build of
// the programs is.
struct ProgramImage {
    bool dynamic = false;
    std::vector<CodeRange> code;
};

std::optional<ProgramImage> ReadProgramImage(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    ElfW(Ehdr) header{};
    if (!file.read(reinterpret_cast<char*>(&header), sizeof header) ||
        std::string_view(reinterpret_cast<const char*>(header.e_ident), SELFMAG) != ELFMAG ||
        header.e_type != ET_DYN || header.e_phentsize != sizeof(ElfW(Phdr)))
        return std::nullopt;
    ProgramImage image;
    file.seekg(static_cast<std::streamoff>(header.e_phoff));
    for (int index = 0; index < header.e_phnum; ++index) {
        ElfW(Phdr) segment{};
        if (!file.read(reinterpret_cast<char*>(&segment), sizeof segment)) return std::nullopt;
        if (segment.p_type == PT_INTERP) image.dynamic = true;
        if (segment.p_type == PT_LOAD && (segment.p_flags & PF_X) != 0)
            image.code.push_back({segment.p_vaddr, segment.p_vaddr + segment.p_memsz});
    }
    return image;
}

// The code of the shared C library that this test runs on, and so does the
// program it starts.
std::vector<CodeRange> SharedCLibraryCode() {
    std::vector<CodeRange> code;
    ::dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            const std::string_view name = info->dlpi_name != nullptr ? info->dlpi_name : "";
            if (name != "libc.so.6" && !name.ends_with("/libc.so.6")) return 0;
            for (int index = 0; index < info->dlpi_phnum; ++index) {
                const ElfW(Phdr)& segment = info->dlpi_phdr[index];
                if (segment.p_type == PT_LOAD && (segment.p_flags & PF_X) != 0)
                    static_cast<std::vector<CodeRange>*>(data)->push_back(
                        {segment.p_vaddr, segment.p_vaddr + segment.p_memsz});
            }
            return 1;
        },
        &code);
    return code;
}

// A stop during a kernel write lies in the C library, wherever that library
// makes its system call (one makes it inside write, a newer one in a helper
// beside it): the location is relative to the image of the library, so it
// falls within the library's code and is the same on every run. In a static
// program the C library is part of the program, and so is the location: it
// then lies within the program's own code.
TEST(StopInTheCLibrary, LiesInTheLibrarysCodeAndIsTheSameOnEveryRun) {
    std::string lines[2];
    for (std::string& line : lines) {
        line = StopTwiceOnAStalledPipe().out;
        ASSERT_TRUE(IsErrorLine(line, 217));
    }
    EXPECT_EQ(lines[0], lines[1]);

    const std::optional<ProgramImage> program = ReadProgramImage(Program);
    ASSERT_TRUE(program.has_value()) << Program << " is no position-independent ELF image";
    const std::vector<CodeRange> code = program->dynamic ? SharedCLibraryCode() : program->code;
    ASSERT_FALSE(code.empty()) << (program->dynamic ? "no code of libc.so.6 in this process" : "no code in the program");
    const uintptr_t location = std::stoul(lines[0].substr(21, 8), nullptr, 16);
    EXPECT_TRUE(InCode(location, code)) << lines[0] << (program->dynamic ? " (in libc.so.6)" : " (a static program)");
}

}  // namespace
