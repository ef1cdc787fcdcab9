// The Wine run helper.
#include "WineRun.h"

#include <cstdlib>
#include <stdexcept>

// Each run goes through RunProgram with Wine's loader as the program and the .exe as its first
// argument.
std::string FromEnvironment(const char* variable) {
    const char* value = std::getenv(variable);
    // A variable set to nothing counts as missing too.
    if (value == nullptr || *value == '\0')
        throw std::runtime_error(std::string(variable) + " is not set: run these tests through ctest");
    return value;
}

TestedProgram WindowsBuild(const char* variable) {
    // Does not use FromEnvironment: this also initializes namespace-scope constants, where an
    // exception would terminate the test program before it lists a test.
    const char* exe = std::getenv(variable);
    const char* loader = std::getenv("QUORVANE_WINE");
    return {exe != nullptr ? exe : "", loader != nullptr ? loader : "", System::Windows};
}

std::vector<std::string> WineArguments(const std::string& exe,
                                       const std::vector<std::string>& arguments) {
    // The .exe stays first: "a.exe" with {"x"} gives {"a.exe", "x"}.
    std::vector<std::string> all{exe};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return all;
}

RunResult RunExe(const std::string& exe, const std::filesystem::path& dir,
                 const std::vector<std::string>& arguments) {
    return RunProgram(WineLoader(), dir, {}, WineArguments(exe, arguments));
}

RunResult RunExeWithInput(const std::string& exe, const std::string& input) {
    TempDir dir;
    dir.Write("input.txt", input);
    // No arguments are passed, only the directory holding the input.
    return RunExe(exe, dir.path());
}
