// Runs a Windows build's programs under Wine, from the build machine, with the
// run helper of the Linux tests: the test run names the .exe files and the
// Wine loader in the environment.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "ProgramRun.h"

// An environment variable that the test run sets; throws when it is
// missing, which fails the test.
std::string FromEnvironment(const char* variable);

inline std::string Quorvane2Exe() { return FromEnvironment("QUORVANE2_EXE"); }
inline std::string QuorvaneExe() { return FromEnvironment("QUORVANE_EXE"); }
inline std::string FaultProbeExe() { return FromEnvironment("FAULT_PROBE_EXE"); }
inline std::string WineLoader() { return FromEnvironment("QUORVANE_WINE"); }

// The .exe that `variable` names, under Wine's loader, for the shared
// tables (ProgramTables.h). Read when the tests are listed: where the
// variable is missing, the program is empty and each test that runs it fails.
TestedProgram WindowsBuild(const char* variable);

// The loader's arguments that start `exe` with `arguments`.
std::vector<std::string> WineArguments(const std::string& exe,
                                       const std::vector<std::string>& arguments = {});

RunResult RunExe(const std::string& exe, const std::filesystem::path& dir,
                 const std::vector<std::string>& arguments = {});
// Writes "input.txt" in a fresh directory and runs `exe` there.
RunResult RunExeWithInput(const std::string& exe, const std::string& input);
