// The two writes a stopped run ends with, the error line and the last flush,
// and the exit at once that each needs when it can wait for ever. Above both
// the gathering and the end of the run, which it joins.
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
