// The location in an error line is the point right after the check that
// stopped the run: addr2line, on the program of this build tree, names that
// check's source line. Each row makes one check of one program fail and
// names the statement the check follows; a check that is missing, or that
// some other check stands in for, names another line.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "ProgramRun.h"

namespace {

const std::string SourceDir = QUORVANE_SOURCE_DIR;

struct StopLocationCase {
    std::string name;
    std::string program;
    CheckLocationCase check;  // what the run's directory holds, and the statement
    std::string source;       // the statement's file, in the source tree
    std::optional<uint64_t> fileSizeLimit = {};
};

void PrintTo(const StopLocationCase& c, std::ostream* out) { *out << c.name; }

// Whether the program carries the line table that addr2line reads.
bool HasLineTable(const std::string& program) {
    const std::string command = std::string(QUORVANE_READELF) + " -S -W '" + program + "' 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return false;
    std::string text;
    char chunk[256];
    while (std::fgets(chunk, sizeof chunk, pipe) != nullptr) text += chunk;
    return ::pclose(pipe) == 0 && text.find(" .debug_line ") != std::string::npos;
}

// The first line of `source` that holds `marker`; 0 when none does.
int LineHolding(const std::string& source, const std::string& marker) {
    std::ifstream text(source);
    std::string line;
    for (int number = 1; std::getline(text, line); ++number)
        if (line.find(marker) != std::string::npos) return number;
    return 0;
}

class StopLocation : public ::testing::TestWithParam<StopLocationCase> {};

TEST_P(StopLocation, NamesTheStatementWhoseCheckStopped) {
    const StopLocationCase& c = GetParam();
    const Entry& output = c.check.output;
    if (output.kind == Entry::Kind::Link && ::access(output.bytes.c_str(), W_OK) != 0)
        GTEST_SKIP() << "no writable " << output.bytes;
    TempDir dir;
    dir.Put("input.txt", c.check.input);
    dir.Put("output.txt", output);
    const RunResult run = RunProgram(c.program, dir.path(), {.fileSizeLimit = c.fileSizeLimit});
    ASSERT_NE(run.exitCode, 0);
    ASSERT_TRUE(IsStop(run, run.exitCode));

    // The statement's own check is on the line after it.
    const int statement = LineHolding(SourceDir + "/" + c.source, c.check.marker);
    ASSERT_GT(statement, 0) << "no \"" << c.check.marker << "\" in " << c.source;
    const int expected = statement + 1;
    const std::string location = run.out.substr(21, 8);
    const int named = SourceLineOf(QUORVANE_ADDR2LINE, c.program, location, c.source);
    if (named < 0 && !HasLineTable(c.program)) GTEST_SKIP() << "the program carries no line table";
    EXPECT_EQ(named, expected)
        << "location " << location << " names "
        << (named < 0 ? "no source line" : named == 0 ? "another file" : "another line") << ", not "
        << c.source << ":" << expected << " (" << QUORVANE_ADDR2LINE << " -i -e " << c.program << " 0x"
        << location << " shows what it names)";
}

std::vector<StopLocationCase> Cases() {
    const std::string ordered = QUORVANE2_PATH;
    const std::string swap = QUORVANE_PATH;
    const Entry fullDevice = Entry::LinkTo("/dev/full");
    // Those that Windows builds share (OrderedCheckLocations), and those of
    // a full device and a file-size limit, which only Linux has.
    std::vector<StopLocationCase> cases;
    for (const CheckLocationCase& c : OrderedCheckLocations)
        cases.push_back({std::string("Ordered") + c.name, ordered, c, "ordered/Quorvane2.cpp"});
    const std::vector<StopLocationCase> onLinux = {
        // A device takes each statement at once: the first one fails, here
        // in the plain listing.
        {"OrderedNumberOnAFullDevice", ordered,
         {"", "3\r\n", fullDevice, "EndWriteStatement(OutputFile);"}, "ordered/OrderedPermute.cpp"},
        {"OrderedEmptyLineOnAFullDevice", ordered,
         {"", "0\r\n", fullDevice, "WriteLineEnd(OutputFile);"}, "ordered/OrderedPermute.cpp"},
        // A disk file is written at the close, which the limit fails.
        {"OrderedCloseOfTheOutput", ordered,
         {"", "3\r\n", Missing, "CloseTextFile(OutputFile);"}, "ordered/Quorvane2.cpp", 16},
        {"SwapOpenOfTheInput", swap,
         {"", Missing, Missing, "OpenForReading(InputFile);"}, "swap/Quorvane.cpp"},
        {"SwapReadOfAValue", swap,
         {"", "3\r\n1 x 3\r\n", Missing, "Values.At(i) = ReadInteger(InputFile);"}, "swap/Quorvane.cpp"},
        {"SwapNumberOnAFullDevice", swap,
         {"", "2\r\n4 5\r\n", fullDevice, "EndWriteStatement(out);"}, "swap/SwapPermute.cpp"},
        {"SwapEmptyLineOnAFullDevice", swap,
         {"", "0\r\n", fullDevice, "WriteLineEnd(out);"}, "swap/SwapPermute.cpp"},
        {"SwapCloseOfTheOutput", swap,
         {"", "3\r\n1 2 3\r\n", Missing, "CloseTextFile(OutputFile);"}, "swap/Quorvane.cpp", 16},
    };
    cases.insert(cases.end(), onLinux.begin(), onLinux.end());
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Checks, StopLocation, ::testing::ValuesIn(Cases()), CaseName());

}  // namespace
