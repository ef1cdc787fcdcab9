// Standard output as the shared half writes to it: where it is and whether
// a write to it can wait for ever, which each platform layer tells. The
// error line goes there (LastWrites.cpp), and the answer to --help or
// --version (StandardOutput.cpp).
#pragma once

#include "Platform.h"

namespace Platform {

// ---- Implemented by each platform layer ----

// The process's standard output, where the error line goes.
Handle StandardOutput();
// A write to standard output can wait for ever: it is no disk file, but a
// terminal that nobody reads, a pipe that nobody drains. Asked at the stop,
// once; safe in a signal handler.
bool StandardOutputCanWait();

}  // namespace Platform
