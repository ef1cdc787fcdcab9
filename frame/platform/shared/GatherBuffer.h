// Gathering, shared by every platform layer and internal to them: blocks
// handed over for a file on a disk or a pipe collect in one page-aligned
// buffer and reach the kernel in large writes. This part calls no operating
// system itself; it reaches the system through the hooks below, which each
// platform layer implements, and brackets its kernel writes with the end of
// the run (EndOfRun.h).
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

// What one kernel write did: `written` bytes taken (0 to the count asked:
// a signal may cut the call short before it took a byte, which is no
// failure), or `error`, the system's error number, with nothing taken.
struct KernelWriteResult {
    uint32_t written;
    int32_t error;
};
// One raw write, which may be short; the caller loops.
KernelWriteResult KernelWrite(Handle handle, const uint8_t* bytes, uint32_t count);
// Closes the system's handle of a released file, which was a disk file
// when `diskFile`. Returns 0 or the error number.
int32_t KernelClose(Handle handle, bool diskFile);

// ---- Given by the gathering to the layers ----

// A fault of the program's own code inside the bracket: how much the kernel
// took is unknown, so the bytes not yet flushed are dropped rather than risk
// writing some twice. Safe in a signal handler.
void DropUnflushedBytes();
// The last flush can wait for ever: bytes wait in the buffer for a file that
// is no disk file (a pipe whose reader may have stopped reading). Into a disk
// file a flush ends by itself.
bool LastFlushCanWait();

// The buffer's size and the page the kernel writes best in whole.
constexpr uint32_t GatherCapacity = 512 * 1024;
constexpr uint32_t GatherPage = 4096;

}  // namespace Platform
