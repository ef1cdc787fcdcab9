// Quorvane as a user runs it: exact bytes of "output.txt", stdout, stderr and
// exit status.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <ostream>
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
    EXPECT_TRUE(IsCleanRun(run));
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
    EXPECT_TRUE(IsCleanRun(run));
    EXPECT_EQ(run.output, listing);
}

const std::string OneTwoThree = "1 2 3 \r\n2 1 3 \r\n3 2 1 \r\n2 3 1 \r\n1 3 2 \r\n3 1 2 \r\n6\r\n";
const std::string FourFive = "4 5 \r\n5 4 \r\n2\r\n";
const std::string EmptyList = "\r\n1\r\n";

INSTANTIATE_TEST_SUITE_P(
    Swap, ListingTest,
    ::testing::ValuesIn(ListingsOf(Program, {
        ListingCase{"OneValue", "1\r\n7\r\n", "7 \r\n1\r\n"},
        ListingCase{"NegativeValue", "2\r\n5 -2\r\n", "5 -2 \r\n-2 5 \r\n2\r\n"},
        ListingCase{"RepeatedValuesAreNotMerged", "3\r\n1 1 2\r\n",
                    "1 1 2 \r\n1 1 2 \r\n2 1 1 \r\n1 2 1 \r\n1 2 1 \r\n2 1 1 \r\n6\r\n"},
        ListingCase{"ValuesOnTheLineOfNAreSkipped", "2 8 9\r\n4 5\r\n", FourFive},
        ListingCase{"BlankFirstLine", "\r\n2 8\r\n4 5\r\n", FourFive},
        ListingCase{"OneValuePerLineLineFeedAlone", "3\n1\n2\n3\n", OneTwoThree},
        ListingCase{"AllOnOneLineNoLineEnd", "3\r\n1 2 3", OneTwoThree},
        ListingCase{"BlankLinesAndATabBetween", "3\r\n\r\n1\r\n\r\n\r\n2\t3\r\n", OneTwoThree},
        ListingCase{"FewerValuesThanNReadAsZeros", "3\r\n1 2\r\n",
                    "1 2 0 \r\n2 1 0 \r\n0 2 1 \r\n2 0 1 \r\n1 0 2 \r\n0 1 2 \r\n6\r\n"},
        ListingCase{"SurplusValuesAndTextAfterThem", "2\r\n4 5 6 seven\r\n", FourFive},
        ListingCase{"ZeroGivesOneEmptyLine", "0\r\n", EmptyList},
        ListingCase{"EmptyFile", "", EmptyList},
    })),
    CaseName());

struct ReadingStopCase {
    const char* name;
    std::optional<std::string> input;  // none: no "input.txt"
    int code;
};

void PrintTo(const ReadingStopCase& c, std::ostream* out) { *out << c.name; }

class SwapReadingStopTest : public ::testing::TestWithParam<ReadingStopCase> {};

// Every stop in the reading phase leaves an existing "output.txt" as it was.
TEST_P(SwapReadingStopTest, LeavesTheOutputAlone) {
    const ReadingStopCase& c = GetParam();
    const std::string earlier = "an earlier run's listing\r\n";
    TempDir dir;
    if (c.input) dir.Write("input.txt", *c.input);
    dir.Write("output.txt", earlier);
    const RunResult run = RunProgram(Program, dir.path());
    EXPECT_TRUE(IsStop(run, c.code));
    EXPECT_EQ(run.output, earlier);
}

INSTANTIATE_TEST_SUITE_P(
    Stops, SwapReadingStopTest,
    ::testing::Values(ReadingStopCase{"MalformedValue", "3\r\n1 2x 3\r\n", 106},
                      ReadingStopCase{"MalformedN", "three\r\n1 2 3\r\n", 106},
                      ReadingStopCase{"NAboveHundredNoValueRead", "101\r\nnot a number\r\n", 201},
                      ReadingStopCase{"NBelowZeroNoValueRead", "-1\r\nnot a number\r\n", 201},
                      ReadingStopCase{"NoInputFile", std::nullopt, 2}),
    CaseName());

std::string EightValues() { return "8\r\n1 2 3 4 5 6 7 8\r\n"; }

// n = 8 writes 725767 bytes, more than the platform gathers before a kernel
// write, so the limit is met while the listing is still being written.
TEST(SwapProgram, WriteFailureMidRunKeepsAPrefixOfTheLimitsSize) {
    const RunResult full = RunWithInput(Program, EightValues());
    ASSERT_TRUE(IsCleanRun(full));
    ASSERT_TRUE(full.output);

    constexpr uint64_t Limit = 100000;
    ASSERT_GT(full.output->size(), 2 * Limit);
    const RunResult run = RunWithInput(Program, EightValues(), {.fileSizeLimit = Limit});
    EXPECT_TRUE(IsStop(run, 27));
    ASSERT_TRUE(run.output);
    EXPECT_EQ(run.output->size(), Limit);
    EXPECT_EQ(*run.output, full.output->substr(0, Limit));
}

// For distinct values, negative ones among them: every line is an
// arrangement of the input, none repeats, the count line is n!, and position n
// shows, block by block of (n-1)! lines, the value at n and then those at 1,
// 2, ..., n-1.
class SwapArrangements : public ::testing::TestWithParam<int> {};

TEST_P(SwapArrangements, EveryOneOnceWithTheBlocksInOrder) {
    const int n = GetParam();
    std::vector<int32_t> values;
    std::string input = std::to_string(n) + "\r\n";
    for (int i = 1; i <= n; ++i) {
        values.push_back(10 * i - 35);
        input += std::to_string(values.back()) + "\r\n";
    }
    const RunResult run = RunWithInput(Program, input);
    ASSERT_TRUE(IsCleanRun(run));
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
        const int32_t expectedLast =
            b == 0 ? values[static_cast<size_t>(n - 1)] : values[static_cast<size_t>(b - 1)];
        ASSERT_EQ(arrangement.back(), expectedLast) << "line " << l + 1;

        EXPECT_TRUE(seen.insert(arrangement).second) << "repeated: " << line;
        std::sort(arrangement.begin(), arrangement.end());
        ASSERT_EQ(arrangement, sorted) << line;
    }
}

INSTANTIATE_TEST_SUITE_P(OneToEight, SwapArrangements, ::testing::Range(1, 9), ElementCountName());

}  // namespace
