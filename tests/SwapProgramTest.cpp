// Quorvane as a user runs it: exact bytes of "output.txt", stdout, stderr and
// exit status.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ProgramRun.h"

namespace {

const std::string Program = QUORVANE_PATH;

// Text lines of a listing, the CR LF of each checked and taken off.
std::vector<std::string> LinesOf(const std::string& listing) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < listing.size()) {
        const size_t end = listing.find("\r\n", start);
        EXPECT_NE(end, std::string::npos) << "unterminated last line";
        if (end == std::string::npos) break;
        lines.push_back(listing.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

TEST(SwapProgram, OneTwoThreeGivesTheFiftyOneByteListing) {
    const RunResult run = RunWithInput(Program, "3\r\n1 2 3\r\n");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.output, "1 2 3 \r\n2 1 3 \r\n3 2 1 \r\n2 3 1 \r\n1 3 2 \r\n3 1 2 \r\n6\r\n");
}

TEST(SwapProgram, FourValuesInExchangeOrder) {
    const std::vector<std::string> expected = {
        // no exchange at level 4
        "1 2 3 4 ", "2 1 3 4 ", "3 2 1 4 ", "2 3 1 4 ", "1 3 2 4 ", "3 1 2 4 ",
        // positions 1 and 4 exchanged
        "4 2 3 1 ", "2 4 3 1 ", "3 2 4 1 ", "2 3 4 1 ", "4 3 2 1 ", "3 4 2 1 ",
        // positions 2 and 4
        "1 4 3 2 ", "4 1 3 2 ", "3 4 1 2 ", "4 3 1 2 ", "1 3 4 2 ", "3 1 4 2 ",
        // positions 3 and 4
        "1 2 4 3 ", "2 1 4 3 ", "4 2 1 3 ", "2 4 1 3 ", "1 4 2 3 ", "4 1 2 3 ",
        "24"};
    std::string listing;
    for (const std::string& line : expected) listing += line + "\r\n";
    const RunResult run = RunWithInput(Program, "4\r\n1 2 3 4\r\n");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.output, listing);
}

struct ListingCase {
    const char* what;
    std::string input;
    std::string output;
};

const std::string OneTwoThree = "1 2 3 \r\n2 1 3 \r\n3 2 1 \r\n2 3 1 \r\n1 3 2 \r\n3 1 2 \r\n6\r\n";
const std::string FourFive = "4 5 \r\n5 4 \r\n2\r\n";
const std::string EmptyList = "\r\n1\r\n";

TEST(SwapProgram, InputsAndTheirListings) {
    const ListingCase cases[] = {
        {"one value", "1\r\n7\r\n", "7 \r\n1\r\n"},
        {"a negative value", "2\r\n5 -2\r\n", "5 -2 \r\n-2 5 \r\n2\r\n"},
        {"repeated values are not merged", "3\r\n1 1 2\r\n",
         "1 1 2 \r\n1 1 2 \r\n2 1 1 \r\n1 2 1 \r\n1 2 1 \r\n2 1 1 \r\n6\r\n"},
        {"values on n's line are skipped", "2 8 9\r\n4 5\r\n", FourFive},
        {"a blank first line", "\r\n2 8\r\n4 5\r\n", FourFive},
        {"one value per line, LF alone", "3\n1\n2\n3\n", OneTwoThree},
        {"all on one line, no line end", "3\r\n1 2 3", OneTwoThree},
        {"blank lines and a tab between", "3\r\n\r\n1\r\n\r\n\r\n2\t3\r\n", OneTwoThree},
        {"fewer values than n read as zeros", "3\r\n1 2\r\n",
         "1 2 0 \r\n2 1 0 \r\n0 2 1 \r\n2 0 1 \r\n1 0 2 \r\n0 1 2 \r\n6\r\n"},
        {"surplus values and text after them", "2\r\n4 5 6 seven\r\n", FourFive},
        {"n = 0", "0\r\n", EmptyList},
        {"an empty file", "", EmptyList},
    };
    for (const ListingCase& c : cases) {
        SCOPED_TRACE(c.what);
        const RunResult run = RunWithInput(Program, c.input);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.output, c.output);
    }
}

struct FailureCase {
    const char* what;
    std::optional<std::string> input;  // none: no "input.txt"
    int code;
};

// Every stop in the reading phase leaves an existing "output.txt" as it was.
TEST(SwapProgram, StopsWhileReadingLeaveOutputAlone) {
    const FailureCase cases[] = {
        {"a malformed value", "3\r\n1 2x 3\r\n", 106},
        {"a malformed n", "three\r\n1 2 3\r\n", 106},
        {"n above 100, no value read", "101\r\nnot a number\r\n", 201},
        {"n below 0, no value read", "-1\r\nnot a number\r\n", 201},
        {"no input.txt", std::nullopt, 2},
    };
    const std::string earlier = "an earlier run's listing\r\n";
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        if (c.input) dir.Write("input.txt", *c.input);
        dir.Write("output.txt", earlier);
        const RunResult run = RunProgram(Program, dir.path());
        EXPECT_EQ(run.exitCode, c.code);
        EXPECT_TRUE(IsErrorLine(run.out, c.code));
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.output, earlier);
    }
}

std::string EightValues() { return "8\r\n1 2 3 4 5 6 7 8\r\n"; }

// n = 8 writes 725767 bytes, more than the platform gathers before a kernel
// write, so the limit is met while the listing is still being written.
TEST(SwapProgram, WriteFailureMidRunKeepsAPrefixOfTheLimitsSize) {
    const RunResult full = RunWithInput(Program, EightValues());
    ASSERT_EQ(full.exitCode, 0);
    ASSERT_TRUE(full.output);

    constexpr uint64_t Limit = 100000;
    ASSERT_GT(full.output->size(), 2 * Limit);
    const RunResult run = RunWithInput(Program, EightValues(), {.fileSizeLimit = Limit});
    EXPECT_EQ(run.exitCode, 27);
    EXPECT_TRUE(IsErrorLine(run.out, 27));
    EXPECT_EQ(run.err, "");
    ASSERT_TRUE(run.output);
    EXPECT_EQ(run.output->size(), Limit);
    EXPECT_EQ(*run.output, full.output->substr(0, Limit));
}

// For distinct values, negative ones among them: every line is an
// arrangement of the input, none repeats, the count line is n!, and position n
// shows, block by block of (n-1)! lines, the value at n and then those at 1,
// 2, ..., n-1.
TEST(SwapProgram, EveryArrangementOnceWithTheBlocksInOrder) {
    for (int n = 1; n <= 8; ++n) {
        SCOPED_TRACE("n = " + std::to_string(n));
        std::vector<int32_t> values;
        std::string input = std::to_string(n) + "\r\n";
        for (int i = 1; i <= n; ++i) {
            values.push_back(10 * i - 35);
            input += std::to_string(values.back()) + "\r\n";
        }
        const RunResult run = RunWithInput(Program, input);
        ASSERT_EQ(run.exitCode, 0);
        ASSERT_TRUE(run.output);

        int64_t factorial = 1;
        for (int i = 2; i <= n; ++i) factorial *= i;
        const std::vector<std::string> lines = LinesOf(*run.output);
        ASSERT_EQ(static_cast<int64_t>(lines.size()), factorial + 1);
        EXPECT_EQ(lines.back(), std::to_string(factorial));

        std::vector<int32_t> sorted = values;
        std::sort(sorted.begin(), sorted.end());
        const int64_t block = factorial / n;
        std::set<std::vector<int32_t>> seen;
        for (int64_t l = 0; l < factorial; ++l) {
            const std::string& line = lines[static_cast<size_t>(l)];
            ASSERT_FALSE(line.empty());
            ASSERT_EQ(line.back(), ' ') << line;
            std::vector<int32_t> arrangement;
            std::istringstream numbers(line);
            for (int32_t v; numbers >> v;) arrangement.push_back(v);
            ASSERT_EQ(arrangement.size(), values.size()) << line;

            const int64_t b = l / block;
            const int32_t expectedLast = b == 0 ? values[static_cast<size_t>(n - 1)]
                                                : values[static_cast<size_t>(b - 1)];
            ASSERT_EQ(arrangement.back(), expectedLast) << "line " << l + 1;

            EXPECT_TRUE(seen.insert(arrangement).second) << "repeated: " << line;
            std::sort(arrangement.begin(), arrangement.end());
            ASSERT_EQ(arrangement, sorted) << line;
        }
    }
}

}  // namespace
