// What the files of the Windows platform layer share: the system header, the
// conversion between the frame's handle and the system's, and how the one
// thread that ends the run brings the other to a halt. The gathering's hooks
// (GatherBuffer.h) are implemented here too: the kernel write in Files.cpp,
// the kernel-write bracket and the due stop in ConsoleControl.cpp.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX  // the C++ library may have set it already
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdint>

#include "GatherBuffer.h"
#include "Platform.h"

namespace Platform::Win32 {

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

}  // namespace Platform::Win32
