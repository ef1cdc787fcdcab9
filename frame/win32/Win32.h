// What the files of the Windows platform layer share: the system header, the
// conversion between the frame's handle and the system's, and how the one
// thread that ends the run brings the other to a halt.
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

namespace Platform::Win32 {

inline HANDLE SystemHandle(Handle handle) { return reinterpret_cast<HANDLE>(handle); }
inline Handle FrameHandle(HANDLE handle) { return reinterpret_cast<Handle>(handle); }

// WriteFile until every byte is taken. Returns 0 or GetLastError of the
// failed call.
int32_t WriteAll(HANDLE handle, const uint8_t* bytes, uint32_t count);

// ---- The end of the run ---------------------------------------------------
//
// Two threads can end a run: the main thread (its last statement, a failed
// check, a fault) and the thread on which the system delivers a console
// event. The first to claim the end runs it; the other must not write a byte
// more. The main thread then waits for the end at its next kernel write or at
// its own ending, and the console thread, before it writes anything, suspends
// the main thread at a point where no kernel write of gathered bytes is in
// flight, since only the finished write says how much the system took.

// True when the calling thread may end the run: nobody had claimed it, or the
// caller had already.
bool ClaimEnd();
// Another thread has claimed the end.
bool EndClaimedElsewhere();
// Waits, on the main thread, for the thread that claimed the end to end the
// process.
[[noreturn]] void WaitForEnd();

// The gathered bytes' kernel writes on the main thread are bracketed by
// these; the first waits for the end instead when another thread claimed it,
// the second after the write, once the counts are whole again.
void BeginKernelWrite();
void EndKernelWrite();
bool KernelWriteInFlight();
// A fault inside a kernel write leaves unknown how much the system took: the
// bytes not known to be sent are dropped rather than risk writing some twice.
void DropUnsentGathered();

// The fault handler the frame installed; null before and after the run.
FaultHandler InstalledFaultHandler();
// The thread that called InstallFaultHandler: the program's main thread.
bool OnMainThread();
// Suspends the main thread where no kernel write is in flight and returns the
// location of its next instruction.
uint32_t HaltMainThread();

void InstallConsoleHandler();

// `address` relative to the image it lies in (the program, or a system
// library), modulo 2^32 and never 0; outside every image, relative to the
// program's.
uint32_t ImageLocation(const void* address);

}  // namespace Platform::Win32
