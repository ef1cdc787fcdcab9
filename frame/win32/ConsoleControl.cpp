// Console events on Windows: control-C, Ctrl-Break and the console's close,
// logoff and shutdown end the run with the console's control-C exit. The
// system calls the handler on a thread of its own while the main thread goes
// on writing, so the handler first claims the end and brings the main thread
// to a halt outside every kernel write; then it ends the run through the
// frame's stop, which writes the error line and the gathered bytes, each
// once, as a stop on the main thread would.
#include <atomic>

#include "Win32.h"

namespace Platform {
namespace {

FaultHandler consoleStop = nullptr;
HANDLE mainThread = nullptr;
// The system's id of the thread that ends the run; 0 while none does.
std::atomic<DWORD> enderThread{0};
std::atomic<bool> kernelWriteInFlight{false};

bool EndClaimedElsewhere() {
    const DWORD ender = enderThread.load();
    return ender != 0 && ender != ::GetCurrentThreadId();
}

// The main thread, once another thread claimed the end: it stands still until
// that thread ends the process.
[[noreturn]] void WaitForEnd() {
    for (;;) ::Sleep(INFINITE);
}

uint32_t NextInstruction(const CONTEXT& context) {
#if defined(_WIN64)
    return Win32::ImageLocation(reinterpret_cast<const void*>(context.Rip));
#else
    return Win32::ImageLocation(reinterpret_cast<const void*>(context.Eip));
#endif
}

// Suspends the main thread outside every kernel write and returns where it
// stood when the event came. How much a write in flight takes is known only
// when it returns, and the main thread then sees the claimed end and waits.
// A write to a pipe whose reader stopped reading keeps the run waiting here.
uint32_t HaltMainThread() {
    uint32_t location = 0;
    for (;;) {
        if (::SuspendThread(mainThread) == static_cast<DWORD>(-1)) break;
        // Suspension is asynchronous; reading the context waits for it.
        CONTEXT context{};
        context.ContextFlags = CONTEXT_CONTROL;
        if (::GetThreadContext(mainThread, &context) && location == 0)
            location = NextInstruction(context);
        if (!kernelWriteInFlight.load()) break;
        ::ResumeThread(mainThread);
        ::Sleep(1);
    }
    return location == 0 ? 1 : location;
}

bool EndsTheRun(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT: return true;
        default: return false;
    }
}

BOOL WINAPI OnConsoleEvent(DWORD event) {
    if (!EndsTheRun(event)) return FALSE;
    // The end under way stands; the event is taken and goes no further.
    if (mainThread == nullptr || !Win32::ClaimEnd()) return TRUE;
    consoleStop(FaultKind::ConsoleSignal, HaltMainThread());
    ::ExitProcess(255);
}

}  // namespace

void HoldSignals() {
    // A console event that came first is already ending the run.
    if (!Win32::ClaimEnd()) WaitForEnd();
}

void ExitProcess(int32_t status) { ::ExitProcess(static_cast<UINT>(status)); }

void BeginKernelWrite() {
    kernelWriteInFlight.store(true);
    // Seen after the flag is up: the console thread, which claims before it
    // looks at the flag, either waits for this write or is seen here.
    if (EndClaimedElsewhere()) {
        kernelWriteInFlight.store(false);
        WaitForEnd();
    }
}

void EndKernelWrite() { kernelWriteInFlight.store(false); }

bool StopIsDue() { return EndClaimedElsewhere(); }

void RunDueStop() {
    if (EndClaimedElsewhere()) WaitForEnd();
}

namespace Win32 {

bool ClaimEnd() {
    const DWORD self = ::GetCurrentThreadId();
    DWORD none = 0;
    return enderThread.compare_exchange_strong(none, self) || none == self;
}

void InstallConsoleHandler(FaultHandler stop) {
    consoleStop = stop;
    // A handle through which the console thread suspends this one and reads
    // where it stands.
    if (!::DuplicateHandle(::GetCurrentProcess(), ::GetCurrentThread(), ::GetCurrentProcess(),
                           &mainThread, THREAD_SUSPEND_RESUME | THREAD_GET_CONTEXT, FALSE, 0))
        mainThread = nullptr;
    (void)::SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

bool KernelWriteInFlight() { return kernelWriteInFlight.load(); }

}  // namespace Win32
}  // namespace Platform
