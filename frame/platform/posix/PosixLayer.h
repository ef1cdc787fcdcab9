// What the files of the POSIX layer share among themselves.
#pragma once

#include <signal.h>

#include <cstdint>

#include "Platform.h"

namespace Platform::Posix {

// Faults.cpp
// The lowest address the main thread's stack may reach, found at start from
// the stack limit and the stack's top, which the auxiliary vector tells
// (the program's file name lies there): no file is opened and /proc is not
// needed.
void FindMainStack();
StopCause Classify(int signal, const siginfo_t* info, const void* context);
// The interrupted code's instruction and stack pointers; 0 where unknown.
struct ContextRegisters {
    uintptr_t instruction;
    uintptr_t stack;
};
ContextRegisters RegistersOf(const void* context);

// ImageLocations.cpp
// Notes where the load segments of every image lie, once at start.
void NoteImages();
// An address relative to the image it lies in: one build prints the same
// location on every run, wherever the images were loaded.
uint32_t ImageLocation(uintptr_t address);

// StandardDescriptors.cpp
void KeepStandardDescriptorsTaken();

// Signals.cpp
// Takes over every signal whose default action would end the process, on
// the alternate stack, and ignores SIGPIPE and SIGXFSZ: once, at start, with
// the end of the run in place.
void TakeSignals();

}  // namespace Platform::Posix
