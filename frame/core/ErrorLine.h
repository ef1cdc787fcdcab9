// The one line an error stop writes: "Runtime error", the code right-aligned in
// three places, "at", the location in eight upper-case hexadecimal digits, and
// CR LF. It leaves in one write, so that a reader through a pipe gets it whole.
#pragma once

#include <cstdint>

constexpr uint32_t ErrorLineLength = 31;  // with the CR LF that ends it

// Fills `line` (31 bytes) for `code` 0 to 999 and `location`. Everything
// here is async-signal-safe: a stop in a signal handler ends the run
// through it.
void FormatErrorLine(char* line, int32_t code, uint32_t location);
