// Builds and writes the error line. Everything here is async-signal-safe: a
// stop in a signal handler ends the run through it.
#include "ErrorLine.h"

#include <cstring>

#include "Platform.h"
#include "ProgramFrame.h"

void FormatErrorLine(char* line, int32_t code, uint32_t location) {
    static constexpr char Template[] = "Runtime error     at 00000000";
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

void WriteErrorLine(const char* line) {
    if (!ConsoleMode) return;
    Platform::WriteStandardOutput(line, ErrorLineLength);
    Platform::WriteStandardOutput("\r\n", 2);
}
