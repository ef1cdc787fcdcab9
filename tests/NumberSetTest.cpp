// The set of numbers not yet placed and its two builders.
#include <gtest/gtest.h>

#include <cstdint>

#include "NumberSet.h"

namespace {

using namespace Ordered;

// One row of the range table: the arguments for MakeRangeSet and the exact mask expected back, in
// which bit k stands for the number k.
struct RangeCase {
    uint8_t low;
    uint8_t high;
    // Caps the set at the number 8 * sizeBytes - 1, so 4 bytes end at 31.
    uint8_t sizeBytes;
    uint32_t bits;
};

TEST(NumberSet, RangeHoldsLowToHighCutAtTheLastNumberItHolds) {
    const RangeCase cases[] = {
        {1, 0, 4, 0},               // n = 0: empty
        {1, 1, 4, 0b10},            // {1}
        {1, 3, 4, 0b1110},          // {1, 2, 3}
        {1, 19, 4, 0xFFFFEu},       // {1 .. 19}
        {1, 31, 4, 0xFFFFFFFEu},    // {1 .. 31}
        {1, 32, 4, 0xFFFFFFFEu},    // lowered to 31
        {1, 255, 4, 0xFFFFFFFEu},   // lowered to 31 (a negative n's low 8 bits)
        {5, 4, 4, 0},               // low above high
        {0, 0, 4, 1},               // {0}
        {1, 10, 1, 0b11111110},     // one byte holds 0 to 7
        {1, 10, 0, 0},              // no bytes, no numbers
    };
    for (const RangeCase& c : cases) {
        // The unary plus promotes uint8_t to int; without it the trace would print characters
        // instead of numbers.
        SCOPED_TRACE(testing::Message() << "low " << +c.low << " high " << +c.high << " bytes "
                                        << +c.sizeBytes);
        EXPECT_EQ(MakeRangeSet(c.low, c.high, c.sizeBytes).bits, c.bits);
    }
}

TEST(NumberSet, SingletonHoldsOneNumberOrNothingBeyondItsBytes) {
    EXPECT_EQ(MakeSingletonSet(0, 4).bits, 1u);
    EXPECT_EQ(MakeSingletonSet(19, 4).bits, 1u << 19);
    EXPECT_EQ(MakeSingletonSet(31, 4).bits, 1u << 31);
    // Must be empty, not wrap round to {0}: shifting a 32-bit value by 32 is undefined in C++.
    EXPECT_EQ(MakeSingletonSet(32, 4).bits, 0u);
    EXPECT_EQ(MakeSingletonSet(255, 4).bits, 0u);
    EXPECT_EQ(MakeSingletonSet(8, 1).bits, 0u);
}

TEST(NumberSet, MembershipAnswersNoAboveThirtyOne) {
    // With every bit set, a "no" below can come only from the range of the number asked for.
    const NumberSet all{0xFFFFFFFFu};
    EXPECT_TRUE(IsMember(all, 0));
    EXPECT_TRUE(IsMember(all, 31));
    EXPECT_FALSE(IsMember(all, 32));
    EXPECT_FALSE(IsMember(all, 100));
    EXPECT_FALSE(IsMember(all, -1));
    EXPECT_TRUE(IsEmpty(Without(MakeSingletonSet(7, 4), MakeSingletonSet(7, 4))));
    // 0b1110 less 0b0100 leaves 0b1010, that is {1, 3}.
    EXPECT_EQ(Without(MakeRangeSet(1, 3, 4), MakeSingletonSet(2, 4)).bits, 0b1010u);
}

}  // namespace
