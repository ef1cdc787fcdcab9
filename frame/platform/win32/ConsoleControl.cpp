// Console events on Windows: control-C, Ctrl-Break and the console's close,
// logoff and shutdown are stop requests, and end the run with the console's
// control-C exit. The system calls the handler on a thread of its own while
// the main thread goes on writing, and the end must write every byte handed
// over once:
//
// - The main thread outside a kernel write: the handler claims the end,
//   suspends the main thread and ends the run itself through the frame's
//   stop, which writes the error line and the gathered bytes.
// - The main thread inside a kernel write: how much the write takes is known
//   only when it returns, and a suspension would wait for it as well. The
//   stop is due, and the main thread runs it when its write returns
//   (RunDueStop), while the handler waits for the process to end. A write
//   into a pipe can wait for ever (its reader stopped reading; under Wine a
//   FIFO also has a reader in the process itself, so its reader's going
//   away is never seen): after a bounded wait the handler ends the run
//   itself, the error line and then the process, and the bytes that write
//   still held are lost. Into a disk file the write ends by itself, and the
//   handler waits for it, so nothing handed over is lost.
// - An event while the main thread ends a failed run itself: once the error
//   line is written it ends the process at once, as the last flush may wait
//   forever; the bytes still gathered are then lost.
// - An event while the main thread ends a run that went well: the end
//   becomes the control-C stop, so the run never exits with 0 once the
//   handler has run. Only an event whose handler runs after the main thread
//   began the process's exit is lost: the system ends the process first.
//   Nothing waits at the exit for an event whose thread may be on its way:
//   the system has no cheap way to tell one (a snapshot of the threads
//   walks every thread of the machine, and under Wine took longer than the
//   window it meant to close).
//
// The state the two threads share (the claim of the end, the kernel write
// in flight, the due stop, a second event, the armed exit) is the end-of-run
// state of EndOfRun.cpp, which both layers share. What is Windows' own is
// here: how an event arrives, how the main thread is halted, and how the
// process ends with it halted.
#include <atomic>

#include "EndOfRun.h"
#include "GatherBuffer.h"
#include "Win32.h"

namespace Platform {
namespace {

HANDLE mainThread = nullptr;
StopHandler stopHandler{};
// The console thread ends the run itself, with the main thread suspended or
// stuck in a write.
std::atomic<bool> mainHalted{false};
// An event came while the main thread ended the run.
std::atomic<bool> eventDuringEnd{false};

// How long an event waits for a write into a pipe to return before it ends
// the run without it. A reader that takes the bytes at all takes a gather
// buffer's worth in far less.
constexpr DWORD StalledWriteWait = 1000;  // ms
constexpr DWORD StalledWriteLook = 10;    // ms

// The end of the process. With the main thread suspended, the system's exit
// could wait for ever on a lock that thread holds (the opens take the
// process's own locks), so the process is terminated instead; what it had to
// write is written by then.
[[noreturn]] void EndProcess(int32_t status) {
    if (mainHalted.load()) ::TerminateProcess(::GetCurrentProcess(), static_cast<UINT>(status));
    ::ExitProcess(static_cast<UINT>(status));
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

// The main thread ends the run: a failed run keeps its code, and one that
// went well takes the event's at its exit.
[[noreturn]] void EndDuringTheEnd() {
    eventDuringEnd.store(true);
    WaitForEnd();
}

// The stop is due and the main thread runs it when its write returns. Into
// a pipe the write may never return: then the end is claimed here, the main
// thread suspended inside its write, and the bytes the write held dropped,
// since how much of them the pipe took is unknown.
void AwaitTheWrite() {
    if (!LastFlushCanWait()) WaitForEnd();
    for (DWORD waited = 0; waited < StalledWriteWait; waited += StalledWriteLook) {
        ::Sleep(StalledWriteLook);
        // Returned: the main thread runs the stop.
        if (!EndOfRun::KernelWriteInFlight()) WaitForEnd();
    }
    if (!EndOfRun::Claim()) WaitForEnd();
    uint32_t location = 1;
    if (!HaltMainThread(location)) mainHalted.store(true);
    DropUnflushedBytes();
    EndOfRun::RunStop(StopCause::Interrupt, location);
}

BOOL WINAPI OnConsoleEvent(DWORD event) {
    if (!EndsTheRun(event)) return FALSE;
    // Without a handle to halt the main thread, the system's own handling
    // ends the process.
    if (mainThread == nullptr) return FALSE;
    // Where the main thread stands is known only once it is halted: the
    // request notes no location.
    if (!EndOfRun::NoteRequest(StopCause::Interrupt, 0)) {
        // The end is under way. Returning would let the system end the
        // process on a closing console before the end is done.
        EndOfRun::ExitAtOnceIfArmed();
        EndDuringTheEnd();
    }
    // Seen after the stop was noted: a write that begins from now on sees it.
    if (EndOfRun::KernelWriteInFlight()) AwaitTheWrite();
    if (!EndOfRun::Claim()) EndDuringTheEnd();
    uint32_t location = 1;
    if (!HaltMainThread(location)) {
        // The stop stays due: the main thread runs it at its next kernel
        // write, when the gathered state is whole.
        EndOfRun::Unclaim();
        WaitForEnd();
    }
    EndOfRun::RunStop(StopCause::Interrupt, location);
}

}  // namespace

uint32_t CallingThread() { return ::GetCurrentThreadId(); }

// The claim of the end holds the console events: one that comes after it
// waits, or ends the process once the exit is armed.
void HoldRequests() {}
void LetRequestsIn() {}

// A thread that must not end the run stands still until the one that does
// ends the process.
void WaitForEnd() {
    for (;;) ::Sleep(INFINITE);
}

void ExitProcess(int32_t status) {
    // An event that came while the main thread ended a run that went well:
    // the run takes its stop here, and the location is where the main thread
    // took the event up, at its exit.
    if (status == 0 && stopHandler.run != nullptr && eventDuringEnd.load())
        stopHandler.run(StopCause::Interrupt, CodeLocation(__builtin_return_address(0)));
    EndProcess(status);
}

namespace Win32 {

void InstallConsoleHandler(StopHandler stop) {
    stopHandler = stop;
    // A handle through which the console thread suspends this one and reads
    // where it stands.
    mainThread = Win32::HandleToThisThread(THREAD_SUSPEND_RESUME | THREAD_GET_CONTEXT);
    (void)::SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

}  // namespace Win32
}  // namespace Platform
