// The swap listing's table of values: 100 signed 32-bit slots, positions 1 to
// 100, copied whole wherever it is passed.
#pragma once

#include <cstdint>
#include <type_traits>

namespace Swap {

constexpr int32_t ValueSlots = 100;

// A plain struct holding the array, so that passing it by value copies all
// 100 positions (400 bytes, no heap) and nothing done to a copy reaches the
// original.
struct ValueArray {
    int32_t slots[ValueSlots];  // slots[p - 1] holds position p

    constexpr int32_t& At(int32_t position) { return slots[position - 1]; }
    constexpr int32_t At(int32_t position) const { return slots[position - 1]; }
};

static_assert(std::is_trivially_copyable_v<ValueArray>);
static_assert(sizeof(ValueArray) == 4 * ValueSlots);

}  // namespace Swap
