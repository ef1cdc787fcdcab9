// The one line an error stop writes: "Runtime error", the code right-aligned in
// three places, "at" and the location in eight upper-case hexadecimal digits.
#pragma once

#include <cstdint>

constexpr uint32_t ErrorLineLength = 29;  // without the CR LF that follows it

// Fills `line` (29 bytes) for `code` 0 to 999 and `location`.
void FormatErrorLine(char* line, int32_t code, uint32_t location);
// Writes the line and CR LF to standard output when ConsoleMode is set; the
// results are ignored.
void WriteErrorLine(const char* line);
