// Quorvane as a user runs it: exact bytes of "output.txt", stdout, stderr and
// exit status.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ProgramRun.h"

namespace {

const std::string Program = QUORVANE_PATH;

const std::string OneTwoThree = "1 2 3 \r\n2 1 3 \r\n3 2 1 \r\n2 3 1 \r\n1 3 2 \r\n3 1 2 \r\n6\r\n";
const std::string FourFive = "4 5 \r\n5 4 \r\n2\r\n";
const std::string EmptyList = "\r\n1\r\n";

// The four values' exchanges, in blocks of six lines: none at level 4,
// then positions 1 and 4 exchanged, 2 and 4, 3 and 4.
const std::string OneToFour =
    "1 2 3 4 \r\n2 1 3 4 \r\n3 2 1 4 \r\n2 3 1 4 \r\n1 3 2 4 \r\n3 1 2 4 \r\n"
    "4 2 3 1 \r\n2 4 3 1 \r\n3 2 4 1 \r\n2 3 4 1 \r\n4 3 2 1 \r\n3 4 2 1 \r\n"
    "1 4 3 2 \r\n4 1 3 2 \r\n3 4 1 2 \r\n4 3 1 2 \r\n1 3 4 2 \r\n3 1 4 2 \r\n"
    "1 2 4 3 \r\n2 1 4 3 \r\n4 2 1 3 \r\n2 4 1 3 \r\n1 4 2 3 \r\n4 1 2 3 \r\n24\r\n";

INSTANTIATE_TEST_SUITE_P(
    Swap, ListingTest,
    ::testing::ValuesIn(RunsOf(Program, std::vector<ListingCase>{
        ListingCase{"OneTwoThree", "3\r\n1 2 3\r\n", OneTwoThree},
        ListingCase{"FourValuesInExchangeOrder", "4\r\n1 2 3 4\r\n", OneToFour},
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

// Every stop in the reading phase leaves an existing "output.txt" as it was.
INSTANTIATE_TEST_SUITE_P(
    Swap, ReadingStopTest,
    ::testing::ValuesIn(RunsOf(Program, std::vector<ReadingStopCase>{
        {"MalformedValue", "3\r\n1 2x 3\r\n", true, 106},
        {"MalformedN", "three\r\n1 2 3\r\n", true, 106},
        {"NAboveHundredNoValueRead", "101\r\nnot a number\r\n", true, 201},
        {"NBelowZeroNoValueRead", "-1\r\nnot a number\r\n", true, 201},
        {"NoInputFile", Missing, true, 2},
    })),
    CaseName());

// n = 8 writes 725767 bytes, more than the platform gathers before a kernel
// write, so the limit is met while the listing is still being written.
INSTANTIATE_TEST_SUITE_P(
    Swap, SizeLimitTest,
    ::testing::ValuesIn(RunsOf(Program, std::vector<SizeLimitCase>{
        {"EightAt100000Bytes", "8\r\n1 2 3 4 5 6 7 8\r\n", 100000,
         "1 2 3 4 5 6 7 8 \r\n2 1 3 4 5 6 7 8 \r\n"},
    })),
    CaseName());

// Distinct values, negative ones among them, for n from 1 to 8.
std::vector<ArrangementCase> OneToEight() {
    std::vector<ArrangementCase> cases;
    for (int n = 1; n <= 8; ++n) {
        ArrangementCase c{"N", std::to_string(n) + "\r\n", {}, ListingOrder::Exchange};
        c.name += std::to_string(n);
        for (int32_t i = 1; i <= n; ++i) {
            c.values.push_back(10 * i - 35);
            c.input += std::to_string(c.values.back()) + "\r\n";
        }
        cases.push_back(c);
    }
    return RunsOf(Program, cases);
}

INSTANTIATE_TEST_SUITE_P(Swap, ArrangementTest, ::testing::ValuesIn(OneToEight()), CaseName());

}  // namespace
