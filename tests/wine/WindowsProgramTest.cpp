// Both programs of a Windows build under Wine, as a user runs them: exact
// bytes of "output.txt", standard output, standard error and exit status.
// The listings that both systems share are in WindowsTableTest.cpp.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "TokenCases.h"
#include "WineRun.h"

namespace {

void ExpectListing(const RunResult& run, const std::string& output) {
    EXPECT_TRUE(IsCleanRun(run));
    EXPECT_EQ(run.output, output);
}

// Quorvane writes back the one value it read: the token's value, or it
// stops with 106 before "output.txt" is made.
class WindowsToken : public ::testing::TestWithParam<TokenCase> {};

TEST_P(WindowsToken, ReadsAsTheTokenRulesSay) {
    const TokenCase& c = GetParam();
    const RunResult run = RunExeWithInput(QuorvaneExe(), "1\r\n" + c.token + "\r\n");
    if (c.code == 0) {
        ExpectListing(run, std::to_string(c.value) + " \r\n1\r\n");
    } else {
        EXPECT_TRUE(IsStop(run, c.code));
        EXPECT_FALSE(run.output.has_value());
    }
}

INSTANTIATE_TEST_SUITE_P(Valid, WindowsToken, ::testing::ValuesIn(ValidTokens), TokenName);
INSTANTIATE_TEST_SUITE_P(Invalid, WindowsToken, ::testing::ValuesIn(InvalidTokens), TokenName);

// n! lines of `lineBytes` each, then the count line.
uint64_t ListingSize(uint64_t lines, uint64_t lineBytes) {
    return lines * lineBytes + std::to_string(lines).size() + 2;
}

// Large listings, checked by their size, their first line and their count
// line: 3628800 lines of 23 bytes, and 362880 lines of 20.
TEST(WindowsListing, LargeListingsEndWithTheirCount) {
    const RunResult ordered = RunExeWithInput(Quorvane2Exe(), "10\r\n");
    EXPECT_TRUE(IsCleanRun(ordered));
    ASSERT_TRUE(ordered.output.has_value());
    EXPECT_EQ(ordered.output->size(), ListingSize(3628800, 23));
    EXPECT_EQ(ordered.output->substr(0, 23), "1 2 3 4 5 6 7 8 9 10 \r\n");
    EXPECT_EQ(ordered.output->substr(ordered.output->size() - 32),
              "10 9 8 7 6 5 4 3 2 1 \r\n3628800\r\n");

    const RunResult swap = RunExeWithInput(QuorvaneExe(), "9\r\n1 2 3 4 5 6 7 8 9\r\n");
    EXPECT_TRUE(IsCleanRun(swap));
    ASSERT_TRUE(swap.output.has_value());
    EXPECT_EQ(swap.output->size(), ListingSize(362880, 20));
    EXPECT_EQ(swap.output->substr(0, 20), "1 2 3 4 5 6 7 8 9 \r\n");
    EXPECT_EQ(swap.output->substr(swap.output->size() - 8), "362880\r\n");
}

size_t Occurrences(const std::string& text, const std::string& piece) {
    size_t count = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++count;
    return count;
}

// "/?", Windows' own help switch, answers as --help does, and both answers
// end their lines with CR LF, as Windows' own commands do; no file is
// touched. With a second argument the listing runs as ever.
TEST(WindowsCommandLine, HelpSwitchVersionAndOtherArguments) {
    for (const std::string& exe : {Quorvane2Exe(), QuorvaneExe()}) {
        const std::string name = exe == Quorvane2Exe() ? "Quorvane2" : "Quorvane";
        for (const std::string argument : {"/?", "--help", "--version"}) {
            SCOPED_TRACE(name + " " + argument);
            TempDir dir;
            dir.Write("input.txt", "3\r\n1 2 3\r\n");
            dir.Write("output.txt", "kept\r\n");
            const RunResult run = RunExe(exe, dir.path(), {argument});
            EXPECT_EQ(run.exitCode, 0);
            EXPECT_EQ(run.err, "");
            if (argument == "--version") {
                EXPECT_TRUE(run.out.starts_with(name + " 1.")) << run.out;
                EXPECT_EQ(run.out.find('\n'), run.out.size() - 1) << run.out;
            } else {
                EXPECT_TRUE(run.out.starts_with("Usage: " + name + "\r\n")) << run.out;
                EXPECT_NE(run.out.find(name + " /? | -h | --help | -V | --version\r\n"), std::string::npos) << run.out;
                EXPECT_TRUE(run.out.ends_with("\r\nManual: README.txt, beside " + name + ".exe\r\n")) << run.out;
            }
            EXPECT_EQ(Occurrences(run.out, "\n"), Occurrences(run.out, "\r\n")) << run.out;
            EXPECT_EQ(dir.Read("input.txt"), "3\r\n1 2 3\r\n");
            EXPECT_EQ(dir.Read("output.txt"), "kept\r\n");
        }
    }
    TempDir dir;
    dir.Write("input.txt", "3\r\n");
    ExpectListing(RunExe(Quorvane2Exe(), dir.path(), {"/?", "x"}), OrderedListing(3));
}

}  // namespace
