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
// Once the error line is written, the status a further event ends with at
// once; -1 before.
std::atomic<int32_t> statusOnNextEvent{-1};
// An event came while the first one's end was under way.
std::atomic<bool> secondEvent{false};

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
// A write to a pipe whose reader stopped reading keeps the run waiting here,
// until a second event gives up the flush.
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
        // The write waits on a pipe whose reader stopped reading, and the
        // user asked again: the stop goes on without waiting for it, and
        // ends at once after the error line.
        if (secondEvent.load()) break;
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
    if (mainThread == nullptr) return TRUE;
    if (!Win32::ClaimEnd()) {
        // The end under way stands. Once its line is written, a second event
        // ends the process at once: the last flush may wait forever.
        secondEvent.store(true);
        const int32_t status = statusOnNextEvent.load();
        if (status >= 0) ::ExitProcess(static_cast<UINT>(status));
        return TRUE;
    }
    consoleStop(FaultKind::ConsoleSignal, HaltMainThread());
    ::ExitProcess(255);
}

}  // namespace

void HoldSignals() {
    // A console event that came first is already ending the run.
    if (!Win32::ClaimEnd()) WaitForEnd();
}

void ExitOnNextSignal(int32_t status) {
    statusOnNextEvent.store(status);
    // A second event came before the line was written.
    if (secondEvent.load()) ::ExitProcess(static_cast<UINT>(status));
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
