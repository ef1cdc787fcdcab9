// The swap listing's two forms, side by side on the fake platform: one
// statement per number (the reference, and what a character device gets) and
// fused statements (what a disk file or a pipe gets) must write the same bytes
// in the same 128-byte blocks.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "CaseName.h"
#include "FusedForms.h"
#include "SwapPermute.h"
#include "SwapPermuteFused.h"
#include "SwapState.h"

namespace {

using namespace Swap;

struct Case {
    std::string name;
    int32_t k;
    std::vector<int32_t> values;  // n is their number
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

Drains RunSwap(bool fused, const Case& c) {
    ValueArray items{};
    const auto n = static_cast<int32_t>(c.values.size());
    for (int32_t p = 1; p <= n; ++p) items.At(p) = c.values[static_cast<size_t>(p - 1)];
    return RunListing(OutputFile, PermutationCount, [&] {
        if (fused)
            SwapPermuteFused(c.k, n, items, OutputFile);
        else
            SwapPermute(c.k, n, items, OutputFile);
    });
}

std::vector<int32_t> OneTo(int32_t n) {
    std::vector<int32_t> values;
    for (int32_t v = 1; v <= n; ++v) values.push_back(v);
    return values;
}

class SwapForms : public ::testing::TestWithParam<Case> {};

TEST_P(SwapForms, WriteTheSameBlocks) {
    const Drains plain = RunSwap(false, GetParam());
    const Drains fused = RunSwap(true, GetParam());
    ExpectSameDrains(plain, fused);
}

std::vector<Case> Cases() {
    std::vector<Case> cases;
    for (int32_t n = 0; n <= 10; ++n) cases.push_back({std::string("OneTo") += std::to_string(n), n, OneTo(n)});
    cases.push_back({"Repeated", 6, {1, 1, 2, 2, 2, 1}});
    cases.push_back({"NegativeAndWide", 7, {-2147483648, 2147483647, -1, 0, -99, 999, 1000}});
    cases.push_back({"MixedWidths", 8, {-5, 12, 7, -100, 3, 45, 0, 8}});
    // Lines around 16 and 32 bytes, numerals around five bytes.
    cases.push_back({"Lines15Bytes", 6, {1, 2, 3, 4, 5, -6}});
    cases.push_back({"Lines32Bytes", 7, {100, 200, 300, 400, 500, 600, 10, 20}});
    cases.push_back({"Lines33Bytes", 7, {100, 200, 300, 400, 500, 600, 1000, 1}});
    cases.push_back({"ThreeNumeralsOf16Bytes", 6, {-9999, -999, 9999, 1, 2, 3}});
    cases.push_back({"ThreeNumeralsOf17Bytes", 6, {-9999, 1, -9999, 2, 3, -999}});
    cases.push_back({"WideValuesThatStayPut", 5, {1, 2, 3, 4, 5, 123456}});
    // The widest first three positions end where the last 16 bytes of a line
    // start, and one byte past it.
    cases.push_back({"FirstThreeUpToTheTail", 7, {100, 200, 300, 400, 500, 10, 20}});
    cases.push_back({"FirstThreeIntoTheTail", 7, {100, 200, 300, 400, 10, 20, 30}});
    cases.push_back({"FourOfEightMoving", 4, {5, 6, 7, 8, 1, 2, 3, 4}});
    // Lines longer than the 128-byte buffer: only the first k positions move.
    std::vector<int32_t> wide;
    for (int32_t p = 0; p < 30; ++p) wide.push_back(p % 2 == 0 ? -2000000000 - p : 123456 * p);
    cases.push_back({"LongLines", 5, wide});
    cases.push_back({"LongLinesSmallK", 2, wide});
    cases.push_back({"HundredPositions", 4, std::vector<int32_t>(100, -2147483648)});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Lists, SwapForms, ::testing::ValuesIn(Cases()), CaseName());

}  // namespace
