// The tables of cases that both programs fill, on every system: each case is
// written once, here, and run by one test of ProgramTableTest.cpp. The Linux
// tests and the Windows builds' tests under Wine instantiate the same tables
// with RunsOf(program, table) and name the tests with CaseName; where the
// two systems end one case differently, the case gives the code of each.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "ProgramRun.h"

template <typename Case>
std::vector<Case> RunsOf(const TestedProgram& program, std::vector<Case> cases) {
    for (Case& c : cases) c.program = program;
    return cases;
}

// The exit status of one stop on each system. Most are the same; a system's
// error number is its own (a directory as input.txt: EISDIR, 21, on Linux;
// ERROR_ACCESS_DENIED, 5, on Windows).
struct SystemCode {
    int onLinux;
    int onWindows;
    SystemCode(int both) : onLinux(both), onWindows(both) {}
    SystemCode(int linuxCode, int windowsCode) : onLinux(linuxCode), onWindows(windowsCode) {}
    int On(System system) const { return system == System::Linux ? onLinux : onWindows; }
};

// Runs that end well: each case's input must give exactly its "output.txt".
struct ListingCase {
    const char* name;
    std::string input;
    std::string output;
    TestedProgram program = {};  // set by RunsOf
};

void PrintTo(const ListingCase& c, std::ostream* out);

class ListingTest : public ::testing::TestWithParam<ListingCase> {};

extern const std::vector<ListingCase> OrderedListings;
extern const std::vector<ListingCase> SwapListings;

// Runs over n distinct values, checked by ListsEachArrangementOnce.
struct ArrangementCase {
    std::string name;
    std::string input;
    std::vector<int32_t> values;
    ListingOrder order;
    TestedProgram program = {};  // set by RunsOf
};

void PrintTo(const ArrangementCase& c, std::ostream* out);

class ArrangementTest : public ::testing::TestWithParam<ArrangementCase> {};

// Quorvane2 for 1..n, n from 0 to 8; Quorvane for n distinct values, some
// negative, n from 1 to 8.
extern const std::vector<ArrangementCase> OrderedArrangements;
extern const std::vector<ArrangementCase> SwapArrangements;

// Runs that stop while reading "input.txt", before "output.txt" is created:
// an earlier "output.txt" keeps its bytes, and none is made where there was
// none.
struct ReadingStopCase {
    const char* name;
    Entry input;
    bool outputExists;
    SystemCode code;
    TestedProgram program = {};  // set by RunsOf
};

void PrintTo(const ReadingStopCase& c, std::ostream* out);

class ReadingStopTest : public ::testing::TestWithParam<ReadingStopCase> {};

extern const std::vector<ReadingStopCase> OrderedReadingStops;
extern const std::vector<ReadingStopCase> SwapReadingStops;

// Runs under a file-size limit that the listing passes: the stop with 27,
// and exactly the first `limit` bytes of the listing, which starts with
// `start`. Where `start` is shorter than the limit, the rest is compared
// with a run without the limit; a listing too long for that gives all
// `limit` bytes. Linux only: Windows has no such limit, and under Wine the
// limit ends the Wine process with SIGXFSZ instead of failing the write.
struct SizeLimitCase {
    const char* name;
    std::string input;
    uint64_t limit;
    std::string start;
    TestedProgram program = {};  // set by RunsOf
};

void PrintTo(const SizeLimitCase& c, std::ostream* out);

class SizeLimitTest : public ::testing::TestWithParam<SizeLimitCase> {};

extern const std::vector<SizeLimitCase> OrderedSizeLimits;
extern const std::vector<SizeLimitCase> SwapSizeLimits;

// The fault probe of each system (FaultProbe.cpp, wine/WindowsFaultProbe.cpp)
// raises these faults, and leaves these codes pending, the same way: each
// ends with its code and the error line.
struct FaultCase {
    const char* name;
    std::vector<std::string> arguments;
    int code;
    TestedProgram program = {};  // set by RunsOf
};

void PrintTo(const FaultCase& c, std::ostream* out);

class FaultTest : public ::testing::TestWithParam<FaultCase> {};

extern const std::vector<FaultCase> FaultProbeCases;

// An integer division by zero traps on x86; on arm64 it gives 0, and there
// is no fault to stop at: the probe's "divide" is skipped there, with this
// reason.
#if defined(__aarch64__)
constexpr bool DivisionByZeroFaults = false;
#else
constexpr bool DivisionByZeroFaults = true;
#endif
constexpr const char* NoDivisionFault = "an integer division by zero does not fault on this processor";

// What the error line shows of a fault probe's stop, on every system
// (ProgramTableTest.cpp); the parameter is the probe.
class ProbeLineTest : public ::testing::TestWithParam<TestedProgram> {};

struct ProbeName {
    std::string operator()(const ::testing::TestParamInfo<TestedProgram>&) const { return "Probe"; }
};
