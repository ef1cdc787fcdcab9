// Quorvane2 as a user runs it: exact bytes of "output.txt", stdout, stderr and
// exit status.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ProgramRun.h"

namespace {

const std::string Program = QUORVANE2_PATH;

const std::string ListingOfZero = "\r\n1\r\n";
const std::string ListingOfTwo = "1 2 \r\n2 1 \r\n2\r\n";
const std::string ListingOfThree =
    "1 2 3 \r\n1 3 2 \r\n2 1 3 \r\n2 3 1 \r\n3 1 2 \r\n3 2 1 \r\n6\r\n";

INSTANTIATE_TEST_SUITE_P(
    Ordered, ListingTest,
    ::testing::ValuesIn(RunsOf(Program, std::vector<ListingCase>{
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

// The full listing of 10 is 83 MB; the limit ends it after its first 4096
// bytes. 10000 is no multiple of 128: the kernel takes exactly what the limit
// allows of a larger write, and the next write fails with EFBIG.
INSTANTIATE_TEST_SUITE_P(
    Ordered, SizeLimitTest,
    ::testing::ValuesIn(RunsOf(Program, std::vector<SizeLimitCase>{
        {"TenAt4096Bytes", "10\r\n", 4096, OrderedListing(10, 4096)},
        {"EightAt10000Bytes", "8\r\n", 10000, OrderedListing(8, 10000)},
    })),
    CaseName());

// 1..n for n up to 8, the empty list among them.
std::vector<ArrangementCase> UpToEight() {
    std::vector<ArrangementCase> cases;
    for (int n = 0; n <= 8; ++n) {
        ArrangementCase c{"N", std::to_string(n) + "\r\n", {}, ListingOrder::Lexicographic};
        c.name += std::to_string(n);
        for (int32_t value = 1; value <= n; ++value) c.values.push_back(value);
        cases.push_back(c);
    }
    return RunsOf(Program, cases);
}

INSTANTIATE_TEST_SUITE_P(Ordered, ArrangementTest, ::testing::ValuesIn(UpToEight()), CaseName());

}  // namespace
