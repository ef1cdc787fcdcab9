// Faults on Windows: structured exceptions that nothing else handles reach the
// unhandled-exception filter, the handler of last resort, which classifies
// them and hands them to the frame's stop. A stack overflow is taken earlier,
// by a vectored handler, and its stop runs on a thread of its own while the
// overflowed one waits: the overflowed stack has room neither for the search
// for a frame's handler that precedes the filter nor for the exit's clean-up
// (Wine's 64-bit loader ends the process with status 1 when either runs out).
#include "Win32.h"

namespace Platform {
namespace {

FaultHandler faultHandler = nullptr;
LPTOP_LEVEL_EXCEPTION_FILTER earlierFilter = nullptr;
void* overflowHandler = nullptr;

// The stack the system keeps for the handler after a stack overflow: enough
// to start the thread that stops the run.
constexpr ULONG OverflowReserve = 64 * 1024;

FaultKind Classify(DWORD code) {
    switch (code) {
        case EXCEPTION_INT_DIVIDE_BY_ZERO: return FaultKind::IntegerDivideByZero;
        case EXCEPTION_FLT_DIVIDE_BY_ZERO: return FaultKind::FloatDivideByZero;
        case EXCEPTION_ARRAY_BOUNDS_EXCEEDED: return FaultKind::BoundTrap;
        case EXCEPTION_STACK_OVERFLOW: return FaultKind::StackOverflow;
        case EXCEPTION_FLT_OVERFLOW: return FaultKind::FloatOverflow;
        case EXCEPTION_FLT_UNDERFLOW:
        case EXCEPTION_FLT_DENORMAL_OPERAND: return FaultKind::FloatUnderflow;
        case EXCEPTION_FLT_INVALID_OPERATION:
        case EXCEPTION_FLT_INEXACT_RESULT:
        case EXCEPTION_FLT_STACK_CHECK: return FaultKind::FloatInvalid;
        case EXCEPTION_INT_OVERFLOW: return FaultKind::IntegerOverflow;
        case EXCEPTION_ACCESS_VIOLATION: return FaultKind::AccessViolation;
        case EXCEPTION_PRIV_INSTRUCTION: return FaultKind::PrivilegedInstruction;
        default: return FaultKind::Other;
    }
}

LONG Stop(const EXCEPTION_RECORD& record) {
    if (faultHandler == nullptr) return EXCEPTION_CONTINUE_SEARCH;
    if (Win32::KernelWriteInFlight()) DropUnsentBytes();
    faultHandler(Classify(record.ExceptionCode), Win32::ImageLocation(record.ExceptionAddress));
    ::ExitProcess(255);
}

LONG WINAPI OnUnhandledException(EXCEPTION_POINTERS* exception) {
    return Stop(*exception->ExceptionRecord);
}

DWORD WINAPI StopOnAStackOfItsOwn(void* record) {
    return static_cast<DWORD>(Stop(*static_cast<const EXCEPTION_RECORD*>(record)));
}

LONG WINAPI OnStackOverflow(EXCEPTION_POINTERS* exception) {
    if (exception->ExceptionRecord->ExceptionCode != EXCEPTION_STACK_OVERFLOW ||
        faultHandler == nullptr)
        return EXCEPTION_CONTINUE_SEARCH;
    const HANDLE stopper =
        ::CreateThread(nullptr, 0, StopOnAStackOfItsOwn, exception->ExceptionRecord, 0, nullptr);
    if (stopper != nullptr) ::WaitForSingleObject(stopper, INFINITE);
    // No thread to be had: the stop tries on what is left of this stack.
    return Stop(*exception->ExceptionRecord);
}

}  // namespace

void InstallFaultHandler(FaultHandler stop) {
    faultHandler = stop;
    ULONG reserve = OverflowReserve;
    (void)::SetThreadStackGuarantee(&reserve);
    earlierFilter = ::SetUnhandledExceptionFilter(OnUnhandledException);
    overflowHandler = ::AddVectoredExceptionHandler(1, OnStackOverflow);
    Win32::InstallConsoleHandler(stop);
}

void RemoveFaultHandler() {
    // The console handler stays: the end is claimed, so it lets every event
    // pass while the process exits.
    if (overflowHandler != nullptr) ::RemoveVectoredExceptionHandler(overflowHandler);
    overflowHandler = nullptr;
    ::SetUnhandledExceptionFilter(earlierFilter);
    faultHandler = nullptr;
}

}  // namespace Platform
