// The stack protector of a Windows build, on the real program under Wine: a
// smashed stack ends the run as a fault does, and the guard is the program's
// own, new on every run.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "ProgramRun.h"
#include "WineRun.h"

namespace {

// The line of the source that holds `marker`; 0 when none does.
int LineOf(const std::string& source, const std::string& marker) {
    std::ifstream text(source);
    std::string line;
    for (int number = 1; std::getline(text, line); ++number)
        if (line.find(marker) != std::string::npos) return number;
    return 0;
}

// Exit 255 and its line, every byte handed over before it in output.txt,
// and a location that addr2line, given the image base, finds in the
// function whose buffer ran over.
TEST(WindowsStackProtector, SmashEndsWith255ItsLineAndTheGatheredBytes) {
    TempDir dir;
    const RunResult run = RunExe(FaultProbeExe(), dir.path(), {"smash"});
    EXPECT_EQ(run.exitCode, 255);
    ASSERT_EQ(run.out.size(), 31u) << run.out;
    EXPECT_EQ(run.out.substr(0, 21), "Runtime error 255 at ");
    EXPECT_EQ(run.out.substr(29), "\r\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.output, "held");

    const uint64_t base = std::stoull(FromEnvironment("QUORVANE_IMAGE_BASE"), nullptr, 16);
    std::ostringstream address;
    address << std::hex << base + std::stoull(run.out.substr(21, 8), nullptr, 16);
    const std::string source = FromEnvironment("FAULT_PROBE_SOURCE");
    const int named = SourceLineOf(FromEnvironment("QUORVANE_ADDR2LINE"), FaultProbeExe(), address.str(),
                                   "WindowsFaultProbe.cpp");
    EXPECT_GE(named, LineOf(source, "overrun: from here")) << "location " << run.out.substr(21, 8);
    EXPECT_LE(named, LineOf(source, "overrun: to here")) << "location " << run.out.substr(21, 8);
}

// Before the start there is no run to end: the process ends with 255 at
// once, with no line, and no search of the smashed frames for a handler.
TEST(WindowsStackProtector, SmashBeforeTheStartEndsTheProcessWith255) {
    TempDir dir;
    const RunResult run = RunExe(FaultProbeExe(), dir.path(), {"early"});
    EXPECT_EQ(run.exitCode, 255);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
}

// Seeded at every start, never 0, its low byte 0: three runs, three guards.
TEST(WindowsStackProtector, GuardIsNewOnEveryRun) {
    std::set<std::string> guards;
    for (int run = 0; run < 3; ++run) {
        TempDir dir;
        const RunResult result = RunExe(FaultProbeExe(), dir.path(), {"guard"});
        ASSERT_EQ(result.exitCode, 0);
        const uint64_t guard = std::stoull(result.out, nullptr, 16);
        EXPECT_NE(guard, 0u);
        EXPECT_EQ(guard & 0xFF, 0u) << result.out;
        guards.insert(result.out);
    }
    EXPECT_EQ(guards.size(), 3u);
}

}  // namespace
