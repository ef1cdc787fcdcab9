// What the files of the Windows platform layer share: the system header, the
// conversion between the frame's handle and the system's, the hooks through
// which the gathering reaches the system, and how the one thread that ends
// the run brings the other to a halt.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX  // the C++ library may have set it already
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdint>

#include "Platform.h"

namespace Platform {

// ---- The gathering's hooks, implemented by this layer ----

// What one WriteFile did: `written` bytes taken, or `error`, GetLastError of
// the failed call, with nothing taken. `interrupted` is never set here: a
// write on Windows runs to its end.
struct KernelWriteResult {
    uint32_t written;
    int32_t error;
    bool interrupted;
};
KernelWriteResult KernelWrite(Handle handle, const uint8_t* bytes, uint32_t count);

// Bracket each stretch in which the gathered state is not whole (a kernel
// write: how much it took is known only when it returns). The console thread
// never ends the run while the main thread stands inside one.
void BeginKernelWrite();
void EndKernelWrite();
// The console thread claimed the end while the main thread wrote.
bool StopIsDue();
// Right after EndKernelWrite: when the console thread claimed the end, the
// main thread waits here for it to end the process.
void RunDueStop();

// ---- Given by the gathering ----

void DropUnsentBytes();
void ForgetGathered(Handle handle);
int32_t WriteAll(Handle handle, const uint8_t* bytes, uint32_t count);

namespace Win32 {

inline HANDLE SystemHandle(Handle handle) { return reinterpret_cast<HANDLE>(handle); }
inline Handle FrameHandle(HANDLE handle) { return reinterpret_cast<Handle>(handle); }

// ---- The end of the run ---------------------------------------------------
//
// Two threads can end a run: the main thread (its last statement, a failed
// check, a fault) and the thread on which the system delivers a console
// event. The first to claim the end runs it; the other writes no byte more.
// The main thread, when it comes second, waits for the end at its next kernel
// write or at its own ending. The console thread, when it comes first,
// suspends the main thread at a point outside every kernel write before it
// writes anything.

// True when the calling thread may end the run: nobody had claimed it, or the
// caller had already.
bool ClaimEnd();
// Notes the main thread, whose writing the console thread halts.
void InstallConsoleHandler(FaultHandler stop);
bool KernelWriteInFlight();

// `address` relative to the image it lies in (the program, or a system
// library), modulo 2^32 and never 0; outside every image, relative to the
// program's.
uint32_t ImageLocation(const void* address);

}  // namespace Win32
}  // namespace Platform
