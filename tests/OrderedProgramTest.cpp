// Quorvane2 as a user runs it: exact bytes of "output.txt", stdout, stderr and
// exit status.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "ProgramRun.h"

namespace {

const std::string Program = QUORVANE2_PATH;

const std::string ListingOfZero = "\r\n1\r\n";
const std::string ListingOfTwo = "1 2 \r\n2 1 \r\n2\r\n";
const std::string ListingOfThree =
    "1 2 3 \r\n1 3 2 \r\n2 1 3 \r\n2 3 1 \r\n3 1 2 \r\n3 2 1 \r\n6\r\n";

TEST(OrderedProgram, ThreeGivesTheFiftyOneByteListing) {
    const RunResult run = RunWithInput(Program, "3\r\n");
    EXPECT_TRUE(IsCleanRun(run));
    EXPECT_EQ(run.output, "1 2 3 \r\n1 3 2 \r\n2 1 3 \r\n2 3 1 \r\n3 1 2 \r\n3 2 1 \r\n6\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    Ordered, ListingTest,
    ::testing::ValuesIn(ListingsOf(Program, {
        ListingCase{"ZeroGivesOneEmptyLine", "0\r\n", ListingOfZero},
        ListingCase{"One", "1\r\n", "1 \r\n1\r\n"},
        ListingCase{"Three", "3\r\n", ListingOfThree},
        ListingCase{"EmptyInputReadsAsZero", "", ListingOfZero},
        ListingCase{"BlankOnlyInputReadsAsZero", " \t \r\n\r\n  \n", ListingOfZero},
        ListingCase{"EndOfInputByteBeforeTheNumber", "\x1A" "3\r\n", ListingOfZero},
        ListingCase{"NumberOnALaterLine", "\r\n\r\n   \t3\r\n", ListingOfThree},
        ListingCase{"NumberWithoutLineEnd", "3", ListingOfThree},
        // None of the rest is read, so what would be an invalid token is not.
        ListingCase{"TextAfterTheNumberIgnored", "3 junk 1.5\r\n9x\r\n7\r\n", ListingOfThree},
        ListingCase{"LineFeedAloneEndsTheLine", "2 zz\nmore\n", ListingOfTwo},
        // A CR alone ends no line: everything after it is the number's line.
        ListingCase{"CarriageReturnAloneEndsNoLine", "3\rjunk\r7\rmore", ListingOfThree},
        ListingCase{"HexadecimalDollar", "$3\r\n", ListingOfThree},
        ListingCase{"HexadecimalZeroX", "0X3\r\n", ListingOfThree},
        ListingCase{"SignedNumber", "+2\r\n", ListingOfTwo},
    })),
    CaseName());

// The full listing of 10 is 83 MB; a file-size limit ends the run after its
// first 4096 bytes, which must be the start of the listing.
TEST(OrderedProgram, TenStartsWithItsTwoSmallestArrangements) {
    RunOptions options;
    options.fileSizeLimit = 4096;
    const RunResult run = RunWithInput(Program, "10\r\n", options);
    EXPECT_TRUE(IsStop(run, 27));
    ASSERT_TRUE(run.output.has_value());
    EXPECT_EQ(run.output->substr(0, 46),
              "1 2 3 4 5 6 7 8 9 10 \r\n"
              "1 2 3 4 5 6 7 8 10 9 \r\n");
    EXPECT_EQ(*run.output, OrderedListing(10, 4096));
}

// Order and count, line by line, against the standard library's own
// lexicographic successor.
class OrderedAgainstNextPermutation : public ::testing::TestWithParam<int> {};

TEST_P(OrderedAgainstNextPermutation, ListsTheSameLines) {
    const int n = GetParam();
    const RunResult run = RunWithInput(Program, std::to_string(n) + "\r\n");
    EXPECT_TRUE(IsCleanRun(run));
    ASSERT_TRUE(run.output.has_value());
    const std::string expected = OrderedListing(n);
    EXPECT_EQ(run.output->size(), expected.size());
    const auto differ =
        std::mismatch(run.output->begin(), run.output->end(), expected.begin(), expected.end());
    EXPECT_TRUE(differ.first == run.output->end() && differ.second == expected.end())
        << "first difference at byte " << (differ.first - run.output->begin());
}

INSTANTIATE_TEST_SUITE_P(UpToEight, OrderedAgainstNextPermutation, ::testing::Range(0, 9),
                         ElementCountName());

}  // namespace
