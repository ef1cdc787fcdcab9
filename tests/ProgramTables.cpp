// The cases of the shared tables (ProgramTables.h).
#include "ProgramTables.h"

#include <stdexcept>

namespace {

const std::string OrderedZero = "\r\n1\r\n";
const std::string OrderedTwo = "1 2 \r\n2 1 \r\n2\r\n";
const std::string OrderedThree =
    "1 2 3 \r\n1 3 2 \r\n2 1 3 \r\n2 3 1 \r\n3 1 2 \r\n3 2 1 \r\n6\r\n";

const std::string SwapOneTwoThree =
    "1 2 3 \r\n2 1 3 \r\n3 2 1 \r\n2 3 1 \r\n1 3 2 \r\n3 1 2 \r\n6\r\n";
const std::string SwapFourFive = "4 5 \r\n5 4 \r\n2\r\n";
const std::string SwapEmpty = "\r\n1\r\n";
// The four values' exchanges, in blocks of six lines: none at level 4,
// then positions 1 and 4 exchanged, 2 and 4, 3 and 4.
const std::string SwapOneToFour =
    "1 2 3 4 \r\n2 1 3 4 \r\n3 2 1 4 \r\n2 3 1 4 \r\n1 3 2 4 \r\n3 1 2 4 \r\n"
    "4 2 3 1 \r\n2 4 3 1 \r\n3 2 4 1 \r\n2 3 4 1 \r\n4 3 2 1 \r\n3 4 2 1 \r\n"
    "1 4 3 2 \r\n4 1 3 2 \r\n3 4 1 2 \r\n4 3 1 2 \r\n1 3 4 2 \r\n3 1 4 2 \r\n"
    "1 2 4 3 \r\n2 1 4 3 \r\n4 2 1 3 \r\n2 4 1 3 \r\n1 4 2 3 \r\n4 1 2 3 \r\n24\r\n";

// The exchange order runs through the arrangements of the first k values
// before it moves the (k+1)-th: the listing of 1..n starts with that of
// 1..4, each line carrying 5..n after them unchanged.
std::string SwapListingStart(int n, size_t bytes) {
    std::string after;
    for (int value = 5; value <= n; ++value) after += std::to_string(value) + ' ';
    std::string text;
    for (size_t start = 0; text.size() < bytes;) {
        const size_t end = SwapOneToFour.find("\r\n", start);
        if (end == std::string::npos || end + 2 == SwapOneToFour.size()) break;  // the count line
        text += SwapOneToFour.substr(start, end - start) + after + "\r\n";
        start = end + 2;
    }
    if (text.size() < bytes) throw std::logic_error("the first 24 lines are too short for that");
    text.resize(bytes);
    return text;
}

std::string SwapInput(int n) {
    std::string input = std::to_string(n) + "\r\n";
    for (int value = 1; value <= n; ++value) input += std::to_string(value) + ' ';
    return input + "\r\n";
}

std::vector<ArrangementCase> Arrangements(int from, ListingOrder order, int32_t (*value)(int32_t),
                                          bool valuesInInput) {
    std::vector<ArrangementCase> cases;
    for (int n = from; n <= 8; ++n) {
        ArrangementCase c{"N", std::to_string(n) + "\r\n", {}, order};
        c.name += std::to_string(n);
        for (int32_t i = 1; i <= n; ++i) {
            c.values.push_back(value(i));
            if (valuesInInput) c.input += std::to_string(c.values.back()) + "\r\n";
        }
        cases.push_back(c);
    }
    return cases;
}

}  // namespace

void PrintTo(const ListingCase& c, std::ostream* out) { *out << c.name; }
void PrintTo(const ArrangementCase& c, std::ostream* out) { *out << c.name; }
void PrintTo(const ReadingStopCase& c, std::ostream* out) { *out << c.name; }
void PrintTo(const SizeLimitCase& c, std::ostream* out) { *out << c.name; }
void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.name; }

const std::vector<ListingCase> OrderedListings = {
    {"ZeroGivesOneEmptyLine", "0\r\n", OrderedZero},
    {"One", "1\r\n", "1 \r\n1\r\n"},
    {"Three", "3\r\n", OrderedThree},
    {"EmptyInputReadsAsZero", "", OrderedZero},
    {"BlankOnlyInputReadsAsZero", " \t \r\n\r\n  \n", OrderedZero},
    {"EndOfInputByteBeforeTheNumber", "\x1A" "3\r\n", OrderedZero},
    {"NumberOnALaterLine", "\r\n\r\n   \t3\r\n", OrderedThree},
    {"NumberWithoutLineEnd", "3", OrderedThree},
    // None of the rest is read, so what would be an invalid token is not.
    {"TextAfterTheNumberIgnored", "3 junk 1.5\r\n9x\r\n7\r\n", OrderedThree},
    {"HexadecimalWithTextAfterIt", "$3 junk\r\n7\r\n", OrderedThree},
    {"LineFeedAloneEndsTheLine", "2 zz\nmore\n", OrderedTwo},
    // A CR alone ends no line: everything after it is the number's line.
    {"CarriageReturnAloneEndsNoLine", "3\rjunk\r7\rmore", OrderedThree},
    {"HexadecimalDollar", "$3\r\n", OrderedThree},
    {"HexadecimalZeroX", "0X3\r\n", OrderedThree},
    {"SignedNumber", "+2\r\n", OrderedTwo},
};

const std::vector<ListingCase> SwapListings = {
    {"OneTwoThree", "3\r\n1 2 3\r\n", SwapOneTwoThree},
    {"FourValuesInExchangeOrder", "4\r\n1 2 3 4\r\n", SwapOneToFour},
    {"OneValue", "1\r\n7\r\n", "7 \r\n1\r\n"},
    {"NegativeValue", "2\r\n5 -2\r\n", "5 -2 \r\n-2 5 \r\n2\r\n"},
    {"RepeatedValuesAreNotMerged", "3\r\n1 1 2\r\n",
     "1 1 2 \r\n1 1 2 \r\n2 1 1 \r\n1 2 1 \r\n1 2 1 \r\n2 1 1 \r\n6\r\n"},
    {"ValuesOnTheLineOfNAreSkipped", "2 8 9\r\n4 5\r\n", SwapFourFive},
    {"BlankFirstLine", "\r\n2 8\r\n4 5\r\n", SwapFourFive},
    {"OneValuePerLineLineFeedAlone", "3\n1\n2\n3\n", SwapOneTwoThree},
    {"LineFeedsABlankLineAndATabNoLineEnd", "3\n1\n\n2\t3", SwapOneTwoThree},
    {"AllOnOneLineNoLineEnd", "3\r\n1 2 3", SwapOneTwoThree},
    {"BlankLinesAndATabBetween", "3\r\n\r\n1\r\n\r\n\r\n2\t3\r\n", SwapOneTwoThree},
    {"FewerValuesThanNReadAsZeros", "3\r\n1 2\r\n",
     "1 2 0 \r\n2 1 0 \r\n0 2 1 \r\n2 0 1 \r\n1 0 2 \r\n0 1 2 \r\n6\r\n"},
    {"SurplusValuesAndTextAfterThem", "2\r\n4 5 6 seven\r\n", SwapFourFive},
    {"ZeroGivesOneEmptyLine", "0\r\n", SwapEmpty},
    {"EmptyFile", "", SwapEmpty},
};

const std::vector<ArrangementCase> OrderedArrangements =
    Arrangements(0, ListingOrder::Lexicographic, [](int32_t i) { return i; }, false);
const std::vector<ArrangementCase> SwapArrangements =
    Arrangements(1, ListingOrder::Exchange, [](int32_t i) { return 10 * i - 35; }, true);

const std::vector<ReadingStopCase> OrderedReadingStops = {
    {"MissingInputOverExisting", Missing, true, 2},
    {"MissingInputNoOutput", Missing, false, 2},
    {"InputIsADirectory", ADirectory, true, {21, 5}},
    {"MalformedNumber", "3x\r\n", true, 106},
    {"MalformedWord", "three\r\n", true, 106},
    {"TwentyOverExisting", "20\r\n", true, 201},
    {"TwentyNoOutput", "20\r\n", false, 201},
    {"MinusOneOverExisting", "-1\r\n", true, 201},
    {"MinusOneNoOutput", "-1\r\n", false, 201},
};

const std::vector<ReadingStopCase> SwapReadingStops = {
    {"MalformedValue", "3\r\n1 2x 3\r\n", true, 106},
    {"MalformedN", "three\r\n1 2 3\r\n", true, 106},
    {"NAboveHundredNoValueRead", "101\r\nnot a number\r\n", true, 201},
    {"NBelowZeroNoValueRead", "-1\r\nnot a number\r\n", true, 201},
    {"NoInputFile", Missing, true, 2},
};

// The full listing of 10 is 83 MB; the limit ends it after its first 4096
// bytes. 10000 is no multiple of 128: the kernel takes exactly what the limit
// allows of a larger write, and the next write fails with EFBIG. 19, the
// largest n, is run only this way: its listing would never end.
const std::vector<SizeLimitCase> OrderedSizeLimits = {
    {"TenAt4096Bytes", "10\r\n", 4096, OrderedListing(10, 4096)},
    {"EightAt10000Bytes", "8\r\n", 10000, OrderedListing(8, 10000)},
    {"NineteenAt4096Bytes", "19\r\n", 4096, OrderedListing(19, 4096)},
};

// n = 8 writes 725767 bytes, more than the platform gathers before a kernel
// write, so the limit is met while the listing is still being written. 100,
// the largest n, is run only this way.
const std::vector<SizeLimitCase> SwapSizeLimits = {
    {"EightAt100000Bytes", "8\r\n1 2 3 4 5 6 7 8\r\n", 100000,
     "1 2 3 4 5 6 7 8 \r\n2 1 3 4 5 6 7 8 \r\n"},
    {"HundredAt4096Bytes", SwapInput(100), 4096, SwapListingStart(100, 4096)},
};

const std::vector<FaultCase> FaultProbeCases = {
    {"Divide", {"divide"}, 200},
    {"Stack", {"stack"}, 202},
    {"Null", {"null"}, 216},
    {"CodeOneDigit", {"code", "2"}, 2},
    {"CodeTwoDigits", {"code", "44"}, 44},
    {"CodeThreeDigits", {"code", "106"}, 106},
    {"CodeAboveByteWraps", {"code", "300"}, 44},
    // Its low byte is 0, but a failed run never exits with 0.
    {"CodeWithZeroLowByte", {"code", "256"}, 255},
};
