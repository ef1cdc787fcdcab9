// The command line of both programs: --help or -h and --version or -V alone
// are answered on standard output without a file opened; any other command
// line runs the listing exactly as no argument does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "ProgramRun.h"

namespace {

const std::string Ordered = QUORVANE2_PATH;
const std::string Swap = QUORVANE_PATH;
const std::string Version = QUORVANE_VERSION;

// Every file in the directory, by name, with its bytes.
std::map<std::string, std::string> FilesIn(const TempDir& dir) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        const std::string name = entry.path().filename().string();
        files[name] = dir.Read(name).value_or("(not a file)");
    }
    return files;
}

// A directory where a run would read and overwrite something.
void PutWork(const TempDir& dir) {
    dir.Write("input.txt", "3\r\n1 2 3\r\n");
    dir.Write("output.txt", "the last run's listing\r\n");
}

struct AnswerCase {
    const char* name;
    std::string program;
    std::string argument;
    std::string exact;                     // the whole of standard output, when given
    std::string first = {};                // else its first line,
    std::vector<std::string> phrases = {}; // what it says, wherever its lines break,
    std::string last = {};                 // and its last line
};

class AnswerTest : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(AnswerTest, AnswersOnStandardOutputAndTouchesNoFile) {
    const AnswerCase& c = GetParam();
    TempDir dir;
    PutWork(dir);
    const auto before = FilesIn(dir);

    const RunResult run = RunProgram(c.program, dir.path(), {}, {c.argument});

    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "");
    if (!c.exact.empty()) {
        EXPECT_EQ(run.out, c.exact);
    } else {
        EXPECT_TRUE(run.out.starts_with(c.first + "\n")) << run.out;
        EXPECT_TRUE(run.out.ends_with("\n" + c.last + "\n")) << run.out;
        std::string flowing = run.out;
        std::replace(flowing.begin(), flowing.end(), '\n', ' ');
        for (const std::string& phrase : c.phrases)
            EXPECT_NE(flowing.find(phrase), std::string::npos) << phrase << " not in:\n" << run.out;
    }
    // Text for a person on Linux: LF alone ends each line.
    EXPECT_EQ(run.out.find('\r'), std::string::npos);
    EXPECT_EQ(FilesIn(dir), before);
}

AnswerCase HelpOf(const char* name, const std::string& program, const std::string& argument,
                  const std::string& reads) {
    const std::string command = program == Ordered ? "Quorvane2" : "Quorvane";
    return {name,
            program,
            argument,
            "",
            "Usage: " + command,
            {command + " -h | --help | -V | --version ", reads, "in the current directory", "to output.txt",
             "\"Runtime error CODE at LOCATION\"", "Any other argument is ignored."},
            "Manual: man " + command};
}

const std::string OrderedReads = "Reads n, a whole number from 0 to 19, from input.txt";
const std::string SwapReads = "Reads n, a whole number from 0 to 100, and then n whole numbers";

INSTANTIATE_TEST_SUITE_P(
    Both, AnswerTest,
    ::testing::Values(AnswerCase{"OrderedVersion", Ordered, "--version", "Quorvane2 " + Version + "\n"},
                      AnswerCase{"SwapVersion", Swap, "--version", "Quorvane " + Version + "\n"},
                      AnswerCase{"OrderedShortVersion", Ordered, "-V", "Quorvane2 " + Version + "\n"},
                      AnswerCase{"SwapShortVersion", Swap, "-V", "Quorvane " + Version + "\n"},
                      HelpOf("OrderedHelp", Ordered, "--help", OrderedReads),
                      HelpOf("SwapHelp", Swap, "--help", SwapReads),
                      HelpOf("OrderedShortHelp", Ordered, "-h", OrderedReads),
                      HelpOf("SwapShortHelp", Swap, "-h", SwapReads)),
    CaseName());

// The version and the help are the whole of such a run: one that nobody
// could read is no success. Standard output closed, the write fails with
// EBADF; nothing else is written, no file touched.
TEST(UnwrittenAnswerTest, FailsWithTheWritesCode) {
    for (const std::string& program : {Ordered, Swap}) {
        for (const std::string argument : {"--help", "--version", "-h", "-V"}) {
            SCOPED_TRACE(program + " " + argument);
            TempDir dir;
            PutWork(dir);
            const auto before = FilesIn(dir);
            RunOptions options;
            options.closeStandardOutput = true;
            EXPECT_TRUE(IsSilentStop(RunProgram(program, dir.path(), options, {argument}), EBADF));
            EXPECT_EQ(FilesIn(dir), before);
        }
    }
}

struct IgnoredCase {
    const char* name;
    std::string program;
    std::string input;
    std::vector<std::string> arguments;
};

class IgnoredArgumentsTest : public ::testing::TestWithParam<IgnoredCase> {};

// What such a run shows is what the same run without arguments shows: the
// listing, or the stop with its code and its location.
TEST_P(IgnoredArgumentsTest, RunAsWithoutArguments) {
    const IgnoredCase& c = GetParam();
    TempDir plain;
    TempDir given;
    plain.Write("input.txt", c.input);
    given.Write("input.txt", c.input);

    const RunResult expected = RunProgram(c.program, plain.path());
    const RunResult run = RunProgram(c.program, given.path(), {}, c.arguments);

    EXPECT_EQ(run.exitCode, expected.exitCode);
    EXPECT_EQ(run.termSignal, expected.termSignal);
    EXPECT_EQ(run.out, expected.out);
    EXPECT_EQ(run.err, expected.err);
    EXPECT_EQ(run.output, expected.output);
    EXPECT_EQ(FilesIn(given), FilesIn(plain));
}

INSTANTIATE_TEST_SUITE_P(
    Both, IgnoredArgumentsTest,
    ::testing::Values(
        IgnoredCase{"OrderedOtherOption", Ordered, "3\r\n", {"-x"}},
        IgnoredCase{"OrderedHelpNotAlone", Ordered, "3\r\n", {"--help", "extra"}},
        IgnoredCase{"OrderedVersionNotAlone", Ordered, "3\r\n", {"x", "--version"}},
        IgnoredCase{"OrderedEmptyArgument", Ordered, "3\r\n", {""}},
        // Only Windows takes "/?" for the help.
        IgnoredCase{"OrderedWindowsHelpSwitch", Ordered, "3\r\n", {"/?"}},
        IgnoredCase{"OrderedHelpInOtherCase", Ordered, "3\r\n", {"--HELP"}},
        // A stop keeps its code and its line, the location in it too.
        IgnoredCase{"OrderedRangeStop", Ordered, "20\r\n", {"-x"}},
        IgnoredCase{"OrderedEmptyInput", Ordered, "", {"--versions"}},
        // Only these two letters, in this case, are short for the answers.
        IgnoredCase{"SwapOtherOption", Swap, "3\r\n1 2 3\r\n", {"-v"}},
        IgnoredCase{"OrderedShortHelpInOtherCase", Ordered, "3\r\n", {"-H"}},
        IgnoredCase{"SwapShortOptionsJoined", Swap, "3\r\n1 2 3\r\n", {"-hV"}},
        IgnoredCase{"OrderedShortOptionsNotAlone", Ordered, "3\r\n", {"-h", "-V"}},
        IgnoredCase{"SwapHelpNotAlone", Swap, "3\r\n1 2 3\r\n", {"--help", "--help"}},
        IgnoredCase{"SwapInvalidNumberStop", Swap, "2\r\n1 x\r\n", {"--version=1"}}),
    CaseName());

}  // namespace
