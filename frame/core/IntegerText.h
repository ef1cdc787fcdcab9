// Whole numbers as text: the token syntax of the input and the shortest
// decimal form of the output.
#pragma once

#include <cstdint>
#include <cstring>

constexpr uint32_t LongestToken = 32;         // token bytes read as one number
constexpr uint32_t LongestIntegerText = 11;   // "-2147483648"
constexpr uint32_t LongestCountText = 20;     // "-9223372036854775808"

// Converts a token of 1 to 32 bytes, each above 0x20: an optional sign, then
// decimal digits, or hexadecimal digits after "$", "x", "X", "0x" or "0X".
// Returns false for an invalid or out-of-range token.
bool ParseInteger(const uint8_t* token, uint32_t length, int32_t& value);

// What FormatInteger is made of.
namespace IntegerTextDetail {
// "00" "01" ... "99": two digits per division, filled from the end.
inline constexpr struct DigitPairs {
    char text[200];
    constexpr DigitPairs() : text() {
        for (int i = 0; i < 100; ++i) {
            text[2 * i] = static_cast<char>('0' + i / 10);
            text[2 * i + 1] = static_cast<char>('0' + i % 10);
        }
    }
} Pairs{};

// The digits of `magnitude`, and "-" before them when `negative`, ending right
// before `end`; returns the first byte.
template <typename Unsigned>
[[gnu::always_inline]] inline char* FormatMagnitude(Unsigned magnitude, bool negative, char* end) {
    char* at = end;
    while (magnitude >= 100) {
        const auto pair = static_cast<uint32_t>(magnitude % 100);
        magnitude /= 100;
        at -= 2;
        std::memcpy(at, Pairs.text + 2 * pair, 2);
    }
    if (magnitude >= 10) {
        at -= 2;
        std::memcpy(at, Pairs.text + 2 * magnitude, 2);
    } else {
        *--at = static_cast<char>('0' + magnitude);
    }
    if (negative) *--at = '-';
    return at;
}
}  // namespace IntegerTextDetail

// Writes the shortest decimal form of `value` so that it ends right before
// `end`, and returns its first byte: "-" for a negative value, then the digits
// of the magnitude taken as unsigned 32 bits (1 to 11 bytes). Numbers below
// 100, the whole of a listing's text, take no division at all.
[[gnu::always_inline]] inline char* FormatInteger(int32_t value, char* end) {
    const uint32_t bits = static_cast<uint32_t>(value);
    return IntegerTextDetail::FormatMagnitude(value < 0 ? 0u - bits : bits, value < 0, end);
}

// The same for the 64-bit line count (1 to 20 bytes).
inline char* FormatInteger(int64_t value, char* end) {
    const uint64_t bits = static_cast<uint64_t>(value);
    return IntegerTextDetail::FormatMagnitude(value < 0 ? 0u - bits : bits, value < 0, end);
}
