// Gathering, shared by every platform layer and internal to them: blocks
// handed over for a file on a disk or a pipe collect in one page-aligned
// buffer and reach the kernel in large writes. This part calls no operating
// system itself; it reaches the system through the hooks below, which each
// platform layer implements, and brackets its kernel writes with the end of
// the run's core (Ending.h).
//
// What a stop may rely on: outside a BeginKernelWrite/EndKernelWrite bracket,
// at every instruction of the writing thread, the gathered bytes that the
// kernel has not yet taken are exactly those FlushAll would write. A stop may
// therefore interrupt the writer anywhere else and flush, and no byte is
// written twice or lost.
#pragma once

#include <cstdint>

#include "Platform.h"

namespace Platform {

// ---- Implemented by each platform layer ----

// What one kernel write did: `written` bytes taken (0 to the count asked), or
// `error`, the system's error number, with nothing taken, or `interrupted`: a
// signal or a stop cut the call short before it took a byte, which is no
// failure.
struct KernelWriteResult {
    uint32_t written;
    int32_t error;
    bool interrupted;
};
// One raw write, which may be short; the caller loops.
KernelWriteResult KernelWrite(Handle handle, const uint8_t* bytes, uint32_t count);

// ---- Given by the gathering to the layers ----

// A fault of the program's own code inside the bracket: how much the kernel
// took is unknown, so the bytes not yet flushed are dropped rather than risk
// writing some twice. Safe in a signal handler.
void DropUnflushedBytes();
// The file is released: what it still had gathered is dropped with it.
void ForgetGathered(Handle handle);
// Whether bytes wait in the buffer for the kernel, and for which file.
bool UnflushedBytesFor(Handle& handle);
// Loops KernelWrite over short writes and interruptions: for the writes that
// are not gathered. Returns 0 or the error number.
int32_t WriteAll(Handle handle, const uint8_t* bytes, uint32_t count);

// The buffer's size and the page the kernel writes best in whole.
constexpr uint32_t GatherCapacity = 512 * 1024;
constexpr uint32_t GatherPage = 4096;

}  // namespace Platform
