// The fuzz target's stand-in for the platform layer: reads of "input.txt"
// come from memory.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Platform.h"

namespace FuzzInput {

// The bytes of "input.txt"; the nth read (from 1) delivers at most
// chunk(nth) bytes, as a pipe delivers what is there.
void Set(const uint8_t* bytes, size_t count, uint32_t (*chunk)(uint32_t nth));
// Bytes delivered by the reads so far.
size_t Delivered();
// The last read delivered nothing: the end of the file.
bool ReachedEnd();

}  // namespace FuzzInput
