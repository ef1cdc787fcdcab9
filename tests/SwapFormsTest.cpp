// The swap listing's two forms, side by side on the fake platform: one
// statement per number (the reference, and what a character device gets) and
// fused statements (what a disk file or a pipe gets) must write the same bytes
// in the same 128-byte blocks.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "FusedForms.h"
#include "SwapPermute.h"
#include "SwapPermuteFused.h"
#include "SwapState.h"

namespace {

struct Case {
    const char* name;
    int32_t k;
    std::vector<int32_t> values;  // n is their number
};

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
    for (int32_t n = 0; n <= 10; ++n) cases.push_back({"one to n", n, OneTo(n)});
    cases.push_back({"repeated", 6, {1, 1, 2, 2, 2, 1}});
    cases.push_back({"negative and wide", 7, {-2147483648, 2147483647, -1, 0, -99, 999, 1000}});
    cases.push_back({"mixed widths", 8, {-5, 12, 7, -100, 3, 45, 0, 8}});
    // Lines around 16 and 32 bytes, tokens around five bytes.
    cases.push_back({"15-byte lines", 6, {1, 2, 3, 4, 5, -6}});
    cases.push_back({"32-byte lines", 7, {100, 200, 300, 400, 500, 600, 10, 20}});
    cases.push_back({"33-byte lines", 7, {100, 200, 300, 400, 500, 600, 1000, 1}});
    cases.push_back({"three tokens of 16 bytes", 6, {-9999, -999, 9999, 1, 2, 3}});
    cases.push_back({"three tokens of 17 bytes", 6, {-9999, 1, -9999, 2, 3, -999}});
    cases.push_back({"wide values that stay put", 5, {1, 2, 3, 4, 5, 123456}});
    // The widest first three positions end where the last 16 bytes of a line
    // start, and one byte past it.
    cases.push_back({"first three up to the tail", 7, {100, 200, 300, 400, 500, 10, 20}});
    cases.push_back({"first three into the tail", 7, {100, 200, 300, 400, 10, 20, 30}});
    cases.push_back({"four of eight moving", 4, {5, 6, 7, 8, 1, 2, 3, 4}});
    // Lines longer than the 128-byte buffer: only the first k positions move.
    std::vector<int32_t> wide;
    for (int32_t p = 0; p < 30; ++p) wide.push_back(p % 2 == 0 ? -2000000000 - p : 123456 * p);
    cases.push_back({"long lines", 5, wide});
    cases.push_back({"long lines, small k", 2, wide});
    cases.push_back({"hundred positions", 4, std::vector<int32_t>(100, -2147483648)});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Lists, SwapForms, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& param) {
                             std::string name = std::to_string(param.index) + "_";
                             for (const char* c = param.param.name; *c != 0; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

}  // namespace
