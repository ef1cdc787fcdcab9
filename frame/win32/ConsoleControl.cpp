// Console events on Windows: control-C, Ctrl-Break and the console's close,
// logoff and shutdown end the run with the console's control-C exit. The
// system calls the handler on a thread of its own while the main thread goes
// on writing, and the end must write every byte handed over once:
//
// - The main thread outside a kernel write: the handler claims the end,
//   suspends the main thread and ends the run itself through the frame's
//   stop, which writes the error line and the gathered bytes.
// - The main thread inside a kernel write: how much the write takes is known
//   only when it returns, and a suspension would wait for it as well. The
//   stop is noted as due, and the main thread runs it when its write returns
//   (RunDueStop), while the handler waits for the process to end. A write
//   that waits forever on a pipe whose reader stopped reading keeps the run
//   waiting too: the system hands a process its console events one at a
//   time, so no second event can come in to cut it short.
// - An event while the main thread ends the run itself: once the error line
//   is written it ends the process at once, as the last flush may wait
//   forever; the bytes still gathered are then lost.
#include <atomic>

#include "Win32.h"

namespace Platform {
namespace {

FaultHandler consoleStop = nullptr;
HANDLE mainThread = nullptr;
// The system's id of the thread that ends the run; 0 while none does.
std::atomic<DWORD> enderThread{0};
std::atomic<bool> kernelWriteInFlight{false};
// An event came during a kernel write; the main thread runs its stop.
std::atomic<bool> stopDue{false};
// Once the error line is written, the status a further event ends with at
// once; -1 before.
std::atomic<int32_t> statusOnNextEvent{-1};
// An event came while the end of the run was under way.
std::atomic<bool> secondEvent{false};
// The console thread has suspended the main thread to end the run itself.
std::atomic<bool> mainHalted{false};

// The end of the process. With the main thread suspended, the system's exit
// could wait for ever on a lock that thread holds (the opens take the
// process's own locks), so the process is terminated instead; what it had to
// write is written by then.
[[noreturn]] void EndProcess(int32_t status) {
    if (mainHalted.load()) ::TerminateProcess(::GetCurrentProcess(), static_cast<UINT>(status));
    ::ExitProcess(static_cast<UINT>(status));
}

bool EndClaimedElsewhere() {
    const DWORD ender = enderThread.load();
    return ender != 0 && ender != ::GetCurrentThreadId();
}

// The calling thread must stop writing: another thread ends the run, or a
// stop is due and nobody ends it yet. The thread that ends the run writes on.
bool MustStop() {
    const DWORD ender = enderThread.load();
    if (ender != 0) return ender != ::GetCurrentThreadId();
    return stopDue.load();
}

// A thread that must not end the run stands still until the one that does
// ends the process.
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

// Suspends the main thread and gives where it stands. The end was claimed
// after the stop was noted as due and while no write was in flight, so the
// main thread starts no further write: BeginKernelWrite sees the stop first.
// False when the thread could not be suspended.
bool HaltMainThread(uint32_t& location) {
    if (::SuspendThread(mainThread) == static_cast<DWORD>(-1)) return false;
    mainHalted.store(true);
    // Suspension is asynchronous; reading the context waits for it.
    CONTEXT context{};
    context.ContextFlags = CONTEXT_CONTROL;
    location = ::GetThreadContext(mainThread, &context) ? NextInstruction(context) : 1;
    return true;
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
    // Without a handle to halt the main thread, the system's own handling
    // ends the process.
    if (mainThread == nullptr) return FALSE;
    if (enderThread.load() != 0 || stopDue.exchange(true)) {
        // The end is under way. Returning would let the system end the
        // process on a closing console before the end is done.
        secondEvent.store(true);
        const int32_t status = statusOnNextEvent.load();
        if (status >= 0) EndProcess(status);
        WaitForEnd();
    }
    // Seen after the stop was noted: a write that begins from now on sees it.
    if (kernelWriteInFlight.load() || !Win32::ClaimEnd()) WaitForEnd();
    uint32_t location = 1;
    if (!HaltMainThread(location)) {
        // The stop stays due: the main thread runs it at its next kernel
        // write, when the gathered state is whole.
        enderThread.store(0);
        WaitForEnd();
    }
    consoleStop(FaultKind::ConsoleSignal, location);
    EndProcess(255);
}

// Only a last flush into a pipe can wait for ever; into a disk file it ends
// by itself, and a further event waits for it rather than lose its bytes.
bool LastFlushCanWait() {
    Handle handle{};
    return UnsentBytesFor(handle) && ::GetFileType(Win32::SystemHandle(handle)) != FILE_TYPE_DISK;
}

// The main thread at a point where the gathered state is whole: a due stop
// runs here, unless the console thread already runs it.
void RunStopIfDue() {
    if (EndClaimedElsewhere()) WaitForEnd();
    if (stopDue.load() && Win32::ClaimEnd())
        consoleStop(FaultKind::ConsoleSignal, CodeLocation(__builtin_return_address(0)));
}

}  // namespace

void HoldSignals() {
    // A console event that came first is already ending the run.
    if (!Win32::ClaimEnd()) WaitForEnd();
}

void ExitOnNextSignal(int32_t status) {
    if (!LastFlushCanWait()) return;
    statusOnNextEvent.store(status);
    // A second event came before the line was written.
    if (secondEvent.load()) EndProcess(status);
}

void ExitProcess(int32_t status) { EndProcess(status); }

void BeginKernelWrite() {
    kernelWriteInFlight.store(true);
    // Looked at after the flag is up: the handler, which notes the stop
    // before it looks at the flag, either sees this write or is seen here.
    if (MustStop()) {
        kernelWriteInFlight.store(false);
        RunStopIfDue();
        WaitForEnd();
    }
}

void EndKernelWrite() { kernelWriteInFlight.store(false); }

bool StopIsDue() { return MustStop(); }

void RunDueStop() {
    if (StopIsDue()) {
        RunStopIfDue();
        WaitForEnd();
    }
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
