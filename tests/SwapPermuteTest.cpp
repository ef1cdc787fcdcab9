// SwapPermute on its own: every call works on its own copy of the values, so
// neither the main flow's array nor a caller's arrangement ever changes.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "ProgramRun.h"
#include "SwapPermute.h"
#include "SwapState.h"

namespace {

using namespace Swap;

// Runs SwapPermute(k, n, Values) into a fresh file and returns its bytes.
std::string Listing(int32_t k, int32_t n) {
    TempDir dir;
    const std::string path = (dir.path() / "output.txt").string();
    PermutationCount = 0;
    BindFileName(OutputFile, path.c_str());
    CreateForWriting(OutputFile);
    EXPECT_EQ(PendingIoError, 0);
    SwapPermute(k, n, Values, OutputFile);
    CloseTextFile(OutputFile);
    EXPECT_EQ(PendingIoError, 0);
    return dir.Read("output.txt").value_or("");
}

void SetValues(std::initializer_list<int32_t> values) {
    Values = {};
    int32_t position = 1;
    for (const int32_t v : values) Values.At(position++) = v;
}

TEST(SwapPermute, LeavesTheCallersArrayAsItWas) {
    SetValues({1, 2, 3, 4});
    const ValueArray before = Values;
    const std::string listing = Listing(4, 4);
    EXPECT_EQ(PermutationCount, 24);
    for (int32_t p = 1; p <= ValueSlots; ++p) EXPECT_EQ(Values.At(p), before.At(p)) << p;

    // Each block of six lines starts from the arrangement the top call got,
    // so a callee's exchanges never leak into the next exchange.
    const char* const blockStarts[] = {"1 2 3 4 ", "4 2 3 1 ", "1 4 3 2 ", "1 2 4 3 "};
    for (size_t b = 0; b < 4; ++b) {
        EXPECT_EQ(listing.substr(b * 6 * 10, 10), std::string(blockStarts[b]) + "\r\n") << b;
    }
}

TEST(SwapPermute, ArrangesOnlyTheFirstKPositionsButShowsAllN) {
    SetValues({5, -6, 7, 8});
    EXPECT_EQ(Listing(2, 4), "5 -6 7 8 \r\n-6 5 7 8 \r\n");
    EXPECT_EQ(PermutationCount, 2);
    EXPECT_EQ(Listing(0, 0), "\r\n");
    EXPECT_EQ(PermutationCount, 1);
}

}  // namespace
