// Builds the error line in place, with nothing on the stack but a few
// words: the stop that uses it may run with its stack all but spent.
#include "ErrorLine.h"

#include <cstring>

void FormatErrorLine(char* line, int32_t code, uint32_t location) {
    static constexpr char Template[] = "Runtime error     at 00000000\r\n";
    static constexpr char HexDigits[] = "0123456789ABCDEF";
    static_assert(sizeof Template - 1 == ErrorLineLength);
    std::memcpy(line, Template, ErrorLineLength);

    // At least one digit, so 0 shows as "0"; blanks stay to the left.
    auto value = static_cast<uint32_t>(code);
    int at = 16;
    do {
        line[at--] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0 && at >= 14);

    at = 28;
    while (location != 0) {
        line[at--] = HexDigits[location & 0xF];
        location >>= 4;
    }
}
