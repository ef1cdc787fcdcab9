// The set of numbers not yet placed: 0 to 31, one bit each, in one 32-bit word.
#pragma once

#include <cstdint>

namespace Ordered {

struct NumberSet {
    uint32_t bits;  // number e is a member when bit e is set
};

constexpr uint8_t NumberSetBytes = 4;

// A number above 31 is never a member, and the word is not looked at for it.
constexpr bool IsMember(NumberSet set, int32_t element) {
    return element >= 0 && element <= 31 && (set.bits >> element & 1u) != 0;
}

constexpr bool IsEmpty(NumberSet set) { return set.bits == 0; }

constexpr NumberSet Without(NumberSet set, NumberSet taken) { return {set.bits & ~taken.bits}; }

// Both builders lay a set out as `sizeBytes` bytes, number e being bit e mod 8
// of byte e div 8; byte 0 is the low byte of the word. Only the first four
// bytes fit a NumberSet: an element beyond them gives the empty set.
constexpr NumberSet MakeSingletonSet(uint8_t element, uint8_t sizeBytes) {
    if (element / 8 >= sizeBytes || element / 8 >= NumberSetBytes) return {0};
    return {1u << element};
}

// The numbers low to high, high lowered to the last the set can hold.
constexpr NumberSet MakeRangeSet(uint8_t low, uint8_t high, uint8_t sizeBytes) {
    const uint32_t bytes = sizeBytes < NumberSetBytes ? sizeBytes : NumberSetBytes;
    if (bytes == 0) return {0};
    const uint32_t top = 8u * sizeBytes - 1;
    const uint32_t last = high > top ? top : high;
    if (low > last) return {0};
    uint32_t bits = 0;
    for (uint32_t e = low; e <= last && e < 8 * bytes; ++e) bits |= 1u << e;
    return {bits};
}

}  // namespace Ordered
