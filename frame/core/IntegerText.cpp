// The token reader's number rules. Overflow is checked before each digit, so
// the value never leaves 32 bits.
#include "IntegerText.h"

namespace {

int HexDigitValue(uint8_t byte) {
    if (byte >= '0' && byte <= '9') return byte - '0';
    if (byte >= 'A' && byte <= 'F') return byte - 'A' + 10;
    if (byte >= 'a' && byte <= 'f') return byte - 'a' + 10;
    return -1;
}

}  // namespace

// `value` is written only on success, so after a false return the caller's variable keeps what it
// held.
bool ParseInteger(const uint8_t* token, uint32_t length, int32_t& value) {
    uint32_t at = 0;
    bool negative = false;
    if (at < length && (token[at] == '-' || token[at] == '+')) {
        negative = token[at] == '-';
        ++at;
    }

    // A "0" counts as a prefix only with an x after it; a lone "0" or "017" is read as decimal.
    const bool hexadecimal =
        at < length &&
        (token[at] == '$' || token[at] == 'x' || token[at] == 'X' ||
         (token[at] == '0' && at + 1 < length && (token[at + 1] == 'x' || token[at + 1] == 'X')));
    if (hexadecimal) {
        at += token[at] == '0' ? 2 : 1;
        // A prefix without digits, such as "$" or "-0x", is no number.
        if (at == length) return false;
        uint32_t magnitude = 0;
        for (; at < length; ++at) {
            const int digit = HexDigitValue(token[at]);
            // Below 2^28, multiplying by 16 loses no bit: "$FFFFFFFF" passes and gives -1,
            // "$100000000" fails at its ninth digit.
            if (digit < 0 || magnitude >= (1u << 28)) return false;
            magnitude = magnitude * 16 + static_cast<uint32_t>(digit);
        }
        // The 32 bits are a two's-complement number; "-" negates with wrap-around.
        value = static_cast<int32_t>(negative ? 0u - magnitude : magnitude);
        return true;
    }

    if (at == length) return false;
    uint32_t magnitude = 0;
    for (; at < length; ++at) {
        const uint8_t byte = token[at];
        // The largest magnitude let through, 214748364, becomes at most 2147483649, which still
        // fits unsigned; the exact limit is tested after the loop.
        if (byte < '0' || byte > '9' || magnitude > 214748364u) return false;
        magnitude = magnitude * 10 + (byte - '0');
    }
    // The negative side reaches one further, so "-2147483648" passes and "2147483648" fails.
    if (magnitude > (negative ? 2147483648u : 2147483647u)) return false;
    value = static_cast<int32_t>(negative ? 0u - magnitude : magnitude);
    return true;
}
