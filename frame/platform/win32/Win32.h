// What the files of the Windows platform layer share: the system header, the
// conversion between the frame's handle and the system's, and the console
// handler's start. The hooks of the gathering (GatherBuffer.h), of the end
// of the run (EndOfRun.h) and of standard output (StandardOutput.h) are
// implemented here too: the kernel write in Files.cpp, standard output in
// StandardHandles.cpp, the rest in ConsoleControl.cpp.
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

// A handle to the calling thread that another thread can use, with `access`;
// nullptr when the system gives none.
inline HANDLE HandleToThisThread(DWORD access) {
    HANDLE thread = nullptr;
    if (!::DuplicateHandle(::GetCurrentProcess(), ::GetCurrentThread(), ::GetCurrentProcess(), &thread,
                           access, FALSE, 0))
        return nullptr;
    return thread;
}

// Puts the console handler in place, with a handle to the main thread, whose
// writing the console thread halts when it ends the run itself (the end's
// shared state is in EndOfRun.h). `stop` is kept for an event that comes while
// a run that went well ends, after the stop handler was removed.
void InstallConsoleHandler(StopHandler stop);
// An event that came while a run that went well ended: its stop runs, at the
// exit whose caller returns to `returnAddress`.
void TakeUpEventAtExit(const void* returnAddress);
// The end of the process, with the main thread halted or not.
[[noreturn]] void EndProcess(int32_t status);
// Exceptions.cpp: the faults' handlers, put in place at start; at the end
// the unhandled-exception filter that was there before comes back.
void TakeExceptions();
void RestoreExceptionFilter();
// Whether the program runs under Wine, asked once by InstallConsoleHandler:
// Wine's work-arounds run there alone.
bool UnderWine();
// A stack overflow's stop runs on a thread of its own while the overflowed
// thread waits: the overflowed thread notes itself, and the stop's thread
// then stands in for it in the end of the run (EndOfRun.h's CallingThread).
void NoteOverflowedThread();
void StandInForOverflowedThread();

// Under Wine the last close of a large disk file runs on a thread of its
// own (WineClosingThread.cpp), started under Wine alone once the kernel
// writes into disk files (each noted here) have passed a size: it closes
// `handle` while the caller waits. False when there is no such thread, or it cannot take the
// handle: the caller closes it.
void NoteWrittenToDisk(uint32_t count);
bool CloseOnClosingThread(HANDLE handle, int32_t& error);

// `address` relative to the image it lies in (the program, or a system
// library), modulo 2^32 and never 0; outside every image, relative to the
// program's.
uint32_t ImageLocation(const void* address);

}  // namespace Platform::Win32
