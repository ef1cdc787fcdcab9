// The start and the end of a run: the check after every file statement, the
// error stop with its code, and the handler of last resort through which
// faults and stop requests from outside end the run.
#pragma once

#include <atomic>
#include <cstdint>

#include "Platform.h"

// Code of the last failed file operation on this thread; 0 when none. Only
// SetPendingIoError writes it, and nothing clears it.
extern constinit thread_local int32_t PendingIoError;

// The status the process ends with: 0 until the run's first stop fixes its
// code (no stop's code is 0), and never changed after that.
extern std::atomic<int32_t> ExitStatus;
extern uint32_t ErrorLocation;  // location for the error line; 0: no line due
// The end has passed its error line, written or not: a stop that comes later
// (a fault of the last flush) never brings a second one.
extern bool ErrorLinePassed;
// True: a stop writes its error line, to standard output. It means that and
// nothing more, no mode of the console; each main body sets it first thing.
extern bool ConsoleMode;

inline void SetPendingIoError(int32_t code) { PendingIoError = code; }

// The code an error stop reports for a pending code: its low 8 bits, but never
// 0, so that a failed run can never look like a good one.
constexpr int32_t ReportedCode(int32_t pending) {
    const int32_t low = pending & 0xFF;
    return low == 0 ? 255 : low;
}

// The first stop decides the run's code, and nothing after it replaces it:
// not a stop request, and not a fault of the end's own path (a stack all but
// spent). It is decided where the stop begins, by this one compare-and-swap:
// at the failed check itself, before the stop's first call, so that a stop
// request that comes in the stop's first instructions finds the code fixed;
// and in the stop handler as soon as it knows its cause. True for the first
// stop. A stop that loses sets neither code nor location.
inline bool DecideStop(int32_t code) {
    int32_t none = 0;
    return ExitStatus.compare_exchange_strong(none, code);
}

// The out-of-line half of CheckIo and StopHere: the first stop notes where
// the run stopped, and every stop ends the run. It never returns, but is not
// declared so: the trap that follows each call keeps the call's return
// address (the point right after it, which the error line shows) inside the
// caller's own statement, instead of at whatever code the compiler placed
// next.
[[gnu::noinline, gnu::cold]] void StopAfterCheck(bool first);

// Runs after every statement that opens, reads, writes or closes a file. On
// the common path it is a load of the thread's code and a comparison in the
// caller: one instruction in a main body, two in the listings, whose
// libraries are position-independent (the thread pointer, then the code);
// the stop's decision and its call lie off that path. It is a macro, not an inline
// function, so that its instructions carry the caller's source line and
// `addr2line -e PROGRAM 0xLOCATION` names the failed check; the line table
// gives an inlined function's instructions its own lines.
#define CheckIo()                                                     \
    do {                                                              \
        if (__builtin_expect(PendingIoError != 0, 0)) {               \
            StopAfterCheck(DecideStop(ReportedCode(PendingIoError))); \
            __builtin_trap();                                         \
        }                                                             \
    } while (false)

void StartProgram();
// An error stop that the program itself decides on, a check of its own; the
// location is the caller's point right after it.
#define StopHere(code)                    \
    do {                                  \
        StopAfterCheck(DecideStop(code)); \
        __builtin_trap();                 \
    } while (false)
[[noreturn]] void RunErrorStop(int32_t code, uint32_t location);
[[noreturn]] void EndProgram();
// The stop handler, in its two steps (Platform::StopHandler): a fault, or a
// stop request from outside (Ctrl-C, a signal, a console event), ends the
// run with its code, or with the first stop's when another came first.
bool DecideFaultStop(Platform::StopCause cause, uint32_t location);
[[noreturn]] void FaultStop(Platform::StopCause cause, uint32_t location);

// The fault table: the code the run ends with for each cause.
int32_t FaultCode(Platform::StopCause cause);
