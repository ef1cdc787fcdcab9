// Faults on Windows: structured exceptions that nothing else handles reach the
// unhandled-exception filter, the handler of last resort, which classifies
// them and hands them to the frame's stop.
#include "Win32.h"

namespace Platform {
namespace {

FaultHandler faultHandler = nullptr;
LPTOP_LEVEL_EXCEPTION_FILTER earlierFilter = nullptr;
HANDLE mainThread = nullptr;
DWORD mainThreadId = 0;

// The stack left to the filter after a stack overflow: enough to format the
// line, write it and the gathered bytes, and exit.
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

LONG WINAPI OnUnhandledException(EXCEPTION_POINTERS* exception) {
    if (faultHandler == nullptr) return EXCEPTION_CONTINUE_SEARCH;
    const EXCEPTION_RECORD& record = *exception->ExceptionRecord;
    if (Win32::KernelWriteInFlight()) Win32::DropUnsentGathered();
    faultHandler(Classify(record.ExceptionCode), Win32::ImageLocation(record.ExceptionAddress));
    ::ExitProcess(255);
}

}  // namespace

void InstallFaultHandler(FaultHandler stop) {
    faultHandler = stop;
    mainThreadId = ::GetCurrentThreadId();
    // A handle that lets the console thread suspend this one and read where
    // it stands.
    (void)::DuplicateHandle(::GetCurrentProcess(), ::GetCurrentThread(), ::GetCurrentProcess(),
                            &mainThread, THREAD_SUSPEND_RESUME | THREAD_GET_CONTEXT, FALSE, 0);
    ULONG reserve = OverflowReserve;
    (void)::SetThreadStackGuarantee(&reserve);
    earlierFilter = ::SetUnhandledExceptionFilter(OnUnhandledException);
    Win32::InstallConsoleHandler();
}

void RemoveFaultHandler() {
    // The console handler stays: the end is claimed, so it lets every event
    // pass while the process exits.
    ::SetUnhandledExceptionFilter(earlierFilter);
    faultHandler = nullptr;
}

namespace Win32 {

FaultHandler InstalledFaultHandler() { return faultHandler; }

bool OnMainThread() { return ::GetCurrentThreadId() == mainThreadId; }

uint32_t HaltMainThread() {
    uint32_t location = 0;
    for (;;) {
        if (mainThread == nullptr || ::SuspendThread(mainThread) == static_cast<DWORD>(-1))
            return location == 0 ? 1 : location;
        // Suspension is asynchronous; reading the context waits for it.
        CONTEXT context{};
        context.ContextFlags = CONTEXT_CONTROL;
        if (::GetThreadContext(mainThread, &context) && location == 0) {
#if defined(_WIN64)
            location = ImageLocation(reinterpret_cast<const void*>(context.Rip));
#else
            location = ImageLocation(reinterpret_cast<const void*>(context.Eip));
#endif
        }
        if (!KernelWriteInFlight()) return location == 0 ? 1 : location;
        // How much the write takes is known only when it returns; the main
        // thread then sees the claimed end and waits for it.
        ::ResumeThread(mainThread);
        ::Sleep(1);
    }
}

}  // namespace Win32
}  // namespace Platform
