// The floor under a listing's time: the kernel's share alone, measured by the
// driver itself writing a ready buffer in the programs' own write size.
#pragma once

#include <cstddef>

#include "GatherBuffer.h"

namespace Throughput {

// The floor writer writes what the programs' gathering gives the kernel.
constexpr size_t FloorChunk = Platform::GatherCapacity;

// The floor writer, run as `throughput_driver --write-floor BYTES` in the
// directory: "output.txt" emptied, then BYTES from one pre-filled,
// page-aligned buffer in writes of FloorChunk bytes. Nothing is generated,
// so its time is the kernel's share of a listing alone. Returns the exit
// status: 0, 1 for a failed write, 2 for a malformed count.
int WriteFloor(const char* bytes);

}  // namespace Throughput
