// Faults on Windows: structured exceptions that nothing else handles reach the
// unhandled-exception filter, the handler of last resort, which classifies
// them and hands them to the frame's stop handler. A stack overflow is taken earlier,
// by a vectored handler, and its stop runs on a thread of its own while the
// overflowed one waits: the overflowed stack has room neither for the search
// for a frame's handler that precedes the filter nor for the exit's clean-up
// (Wine's 64-bit loader ends the process with status 1 when either runs out).
// A smashed stack (StackGuard.cpp) is taken there too: a search for a
// frame's handler would walk the very frames that were overwritten.
#include "EndOfRun.h"
#include "Win32.h"

namespace Platform {
namespace {

LPTOP_LEVEL_EXCEPTION_FILTER earlierFilter = nullptr;

// The stack the system keeps for the handler after a stack overflow: enough
// to start the thread that stops the run.
constexpr ULONG OverflowReserve = 64 * 1024;

StopCause Classify(DWORD code) {
    switch (code) {
        case EXCEPTION_INT_DIVIDE_BY_ZERO: return StopCause::IntegerDivideByZero;
        case EXCEPTION_FLT_DIVIDE_BY_ZERO: return StopCause::FloatDivideByZero;
        case EXCEPTION_ARRAY_BOUNDS_EXCEEDED: return StopCause::BoundTrap;
        case EXCEPTION_STACK_OVERFLOW: return StopCause::StackOverflow;
        case EXCEPTION_FLT_OVERFLOW: return StopCause::FloatOverflow;
        case EXCEPTION_FLT_UNDERFLOW:
        case EXCEPTION_FLT_DENORMAL_OPERAND: return StopCause::FloatUnderflow;
        case EXCEPTION_FLT_INVALID_OPERATION:
        case EXCEPTION_FLT_INEXACT_RESULT:
        case EXCEPTION_FLT_STACK_CHECK: return StopCause::FloatInvalid;
        case EXCEPTION_INT_OVERFLOW: return StopCause::IntegerOverflow;
        case EXCEPTION_ACCESS_VIOLATION: return StopCause::AccessViolation;
        case EXCEPTION_PRIV_INSTRUCTION: return StopCause::PrivilegedInstruction;
        default: return StopCause::Other;
    }
}

LONG Stop(const EXCEPTION_RECORD& record) {
    if (!EndOfRun::HandlerInPlace()) return EXCEPTION_CONTINUE_SEARCH;
    // A fault of the program's own cannot wait for the write it interrupted:
    // the gathered bytes are dropped rather than risk writing some twice.
    // A stack overflow is the one fault that tells how far the write came:
    // the stack grows only on the way into the system's write, so the system
    // took nothing of what that write was given (a stop on a stack all but
    // spent overflows there, in its flush of a disk file's bytes).
    if (EndOfRun::KernelWriteInFlight() && record.ExceptionCode != EXCEPTION_STACK_OVERFLOW)
        DropUnflushedBytes();
    EndOfRun::RunStop(Classify(record.ExceptionCode), Win32::ImageLocation(record.ExceptionAddress));
}

LONG WINAPI OnUnhandledException(EXCEPTION_POINTERS* exception) {
    return Stop(*exception->ExceptionRecord);
}

DWORD WINAPI StopOnAStackOfItsOwn(void* record) {
    Win32::StandInForOverflowedThread();
    return static_cast<DWORD>(Stop(*static_cast<const EXCEPTION_RECORD*>(record)));
}

// The stack protector's failed check: the run ends as for a fault, at the
// point of the check, which the exception carries (it is raised inside the
// system's RaiseException).
LONG OnStackSmash(const EXCEPTION_RECORD& record) {
    if (record.NumberParameters < 1) return EXCEPTION_CONTINUE_SEARCH;
    EXCEPTION_RECORD atTheCheck = record;
    atTheCheck.ExceptionAddress = reinterpret_cast<void*>(record.ExceptionInformation[0]);
    return Stop(atTheCheck);
}

LONG WINAPI OnStackFault(EXCEPTION_POINTERS* exception) {
    const DWORD code = exception->ExceptionRecord->ExceptionCode;
    if (code == STATUS_STACK_BUFFER_OVERRUN) return OnStackSmash(*exception->ExceptionRecord);
    if (code != EXCEPTION_STACK_OVERFLOW || !EndOfRun::HandlerInPlace()) return EXCEPTION_CONTINUE_SEARCH;
    Win32::NoteOverflowedThread();
    const HANDLE stopper =
        ::CreateThread(nullptr, 0, StopOnAStackOfItsOwn, exception->ExceptionRecord, 0, nullptr);
    if (stopper != nullptr) ::WaitForSingleObject(stopper, INFINITE);
    // No thread to be had: the stop tries on what is left of this stack.
    return Stop(*exception->ExceptionRecord);
}

}  // namespace

namespace Win32 {

void TakeExceptions() {
    ULONG reserve = OverflowReserve;
    (void)::SetThreadStackGuarantee(&reserve);
    earlierFilter = ::SetUnhandledExceptionFilter(OnUnhandledException);
    (void)::AddVectoredExceptionHandler(1, OnStackFault);
}

// The vectored handler stays, and finds no stop handler from here on: its
// removal frees memory of the heap, and a stop that began on a stack all
// but spent overflowed there, its code lost.
void RestoreExceptionFilter() { ::SetUnhandledExceptionFilter(earlierFilter); }

}  // namespace Win32

}  // namespace Platform
