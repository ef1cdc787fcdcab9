// What stops the run for each signal (the kind of fault, or a request from
// outside), and the main stack's bounds that tell a stack overflow from any
// other access violation.
#include <sys/auxv.h>
#include <sys/resource.h>
#include <ucontext.h>

#include <cstring>

#include "PosixLayer.h"

namespace Platform::Posix {
namespace {

constexpr uintptr_t PageSize = 4096;
constexpr uintptr_t GuardReach = 1024 * 1024;  // the kernel's gap below a stack
uintptr_t stackLow = 0;  // lowest address the main thread's stack may reach; 0: unknown

// A stack overflow touches the guard area just below the stack's lowest
// address, or lands within a page of the stack pointer. Every other address
// is below the stack too, so "below the limit" alone cannot decide.
bool IsStackOverflow(uintptr_t address, uintptr_t sp) {
    if (stackLow != 0 && address + GuardReach >= stackLow && address < stackLow + PageSize)
        return true;
    return sp != 0 && address + PageSize >= sp && address < sp + PageSize;
}

// The top of the main stack: the kernel puts the program's file name at its
// very top, and the auxiliary vector says where. Without it, a local of the
// caller stands in; the environment above it is far smaller than the guard
// area, so the overflow test still holds.
uintptr_t MainStackTop() {
    const auto* name = reinterpret_cast<const char*>(::getauxval(AT_EXECFN));
    const uintptr_t end = name != nullptr ? reinterpret_cast<uintptr_t>(name) + std::strlen(name) + 1
                                          : reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    return (end + PageSize - 1) & ~(PageSize - 1);
}

}  // namespace

void FindMainStack() {
    // The kernel lets the main stack grow down from its top as far as the
    // stack limit allows.
    stackLow = 0;
    rlimit limit{};
    if (::getrlimit(RLIMIT_STACK, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return;
    const uintptr_t top = MainStackTop();
    if (limit.rlim_cur < top) stackLow = top - limit.rlim_cur;
}

ContextRegisters RegistersOf(const void* context) {
    const auto* uc = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
    return {static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_RIP]),
            static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_RSP])};
#elif defined(__aarch64__)
    return {static_cast<uintptr_t>(uc->uc_mcontext.pc), static_cast<uintptr_t>(uc->uc_mcontext.sp)};
#else
    (void)uc;
    return {0, 0};
#endif
}

StopCause Classify(int signal, const siginfo_t* info, const void* context) {
    switch (signal) {
        case SIGSEGV:
        case SIGBUS:
            return IsStackOverflow(reinterpret_cast<uintptr_t>(info->si_addr),
                                   RegistersOf(context).stack)
                       ? StopCause::StackOverflow
                       : StopCause::AccessViolation;
        case SIGFPE:
            switch (info->si_code) {
                case FPE_INTDIV: return StopCause::IntegerDivideByZero;
                case FPE_FLTDIV: return StopCause::FloatDivideByZero;
                case FPE_FLTOVF: return StopCause::FloatOverflow;
                case FPE_FLTUND: return StopCause::FloatUnderflow;
                case FPE_FLTINV:
                case FPE_FLTRES:
                case FPE_FLTSUB: return StopCause::FloatInvalid;
                case FPE_INTOVF: return StopCause::IntegerOverflow;
                default: return StopCause::Other;
            }
        case SIGILL:
            return info->si_code == ILL_PRVOPC || info->si_code == ILL_PRVREG
                       ? StopCause::PrivilegedInstruction
                       : StopCause::Other;
        case SIGINT:
        case SIGTERM:
        case SIGHUP:
        case SIGQUIT: return StopCause::Interrupt;
        default: return StopCause::Other;
    }
}

}  // namespace Platform::Posix
