// Console events on Windows: control-C, Ctrl-Break and the console's close,
// logoff and shutdown are stop requests, and end the run with the console's
// control-C exit. The system calls the handler on a thread other than the
// main one, which goes on writing meanwhile, and the end must write every
// byte handed over once.
//
// No handler call waits for a Ctrl-C or a Ctrl-Break: it notes the request
// and returns. A console may call the handlers of one event after another on
// one thread (Wine's does), and a call that waited would keep every later
// event out, the one that should end a run whose end waits for ever. The
// request's stop runs on a thread of the program's own, started with the run
// and parked until a first request wakes it (the stop's thread):
//
// - The main thread outside a kernel write: the stop's thread claims the
//   end, suspends the main thread and ends the run itself through the
//   frame's stop, which writes the gathered bytes and the error line.
// - The main thread inside a kernel write: how much the write takes is known
//   only when it returns, and a suspension would wait for it as well. The
//   stop is due, and the main thread runs it when its write returns
//   (RunDueStop). Into a disk file the write ends by itself. Into a pipe it
//   can wait for ever (its reader stopped reading): a console event, unlike
//   a POSIX signal, cuts no write short. After a bounded wait the stop's
//   thread then ends the run itself, the main thread suspended inside its
//   write, whose bytes are lost.
// - A later request, once the stop is due or the end claimed, starts
//   nothing: while the end waits on something that can wait for ever (the
//   exit is armed) it ends the process at once, and otherwise the end under
//   way takes it up.
// - An event while the main thread ends a run that went well: the end
//   becomes the control-C stop, so the run never exits with 0 once the
//   handler has run. Only an event whose handler runs after the main thread
//   began the process's exit is lost: the system ends the process first.
//   Nothing waits at the exit for an event whose thread may be on its way:
//   the system has no cheap way to tell one (a snapshot of the threads
//   walks every thread of the machine, and under Wine took longer than the
//   window it meant to close).
//
// Close, logoff and shutdown end the process as soon as their handler call
// returns, so that call waits for the end of the run.
//
// The state the threads share (the claim of the end, the kernel write in
// flight, the due stop, a second request, the armed exit) is the end-of-run
// state of EndOfRun.cpp, which both layers share. What is Windows' own is
// here: how an event arrives, how the main thread is halted, and how the
// process ends with it halted.
#include <atomic>

#include "EndOfRun.h"
#include "GatherBuffer.h"
#include "SystemCalls.h"
#include "Win32.h"

namespace Platform {
namespace {

HANDLE mainThread = nullptr;
StopHandler stopHandler{};
// Asked once at start: Wine's work-around (WineClosingThread.cpp) runs only
// where this is true.
bool underWine = false;
// The stop's thread ends the run itself, with the main thread suspended or
// stuck in a write.
std::atomic<bool> mainHalted{false};
// An event came, and the handler has returned: a run that went well must not
// exit with 0.
std::atomic<bool> eventCame{false};

struct StopThread {
    HANDLE thread = nullptr;
    HANDLE wake = nullptr;  // set by the first request
    std::atomic<bool> running{false};
};
StopThread stopper;

// How long the stop's thread waits for a write into a pipe to return before
// it ends the run without it. A reader that takes the bytes at all takes a
// gather buffer's worth in far less.
constexpr DWORD StalledWriteWait = 1000;  // ms
constexpr DWORD StalledWriteLook = 10;    // ms

// Under Wine a process that ends while the thread of an event it handled is
// itself ending is now and then killed (SIGKILL, a shell shows 137) instead
// of exiting with its status: the end waits for those threads first, for a
// while. The first few events' threads are kept; a Ctrl-C's thread ends as
// soon as the handler returns, so on Windows too this costs only a run that
// a Ctrl-C stopped, and next to nothing, and it keeps Windows' own path
// testable under Wine.
constexpr uint32_t KeptEventThreads = 4;
constexpr DWORD EventThreadWait = 100;  // ms
struct EventThread {
    HANDLE handle = nullptr;
    std::atomic<DWORD> id{0};  // set once `handle` is there
};
EventThread eventThreads[KeptEventThreads];
std::atomic<uint32_t> eventCount{0};

void KeepEventThread() {
    const uint32_t slot = eventCount.fetch_add(1);
    if (slot >= KeptEventThreads) return;
    eventThreads[slot].handle = Win32::HandleToThisThread(SYNCHRONIZE);
    if (eventThreads[slot].handle != nullptr) eventThreads[slot].id.store(::GetCurrentThreadId());
}

void AwaitEventThreads() {
    const DWORD self = ::GetCurrentThreadId();
    for (EventThread& thread : eventThreads) {
        const DWORD id = thread.id.load();
        if (id != 0 && id != self) (void)::WaitForSingleObject(thread.handle, EventThreadWait);
    }
}

// The system's exit runs the process's clean-up on the calling thread's
// stack; on a stack all but spent (a stop that began deep down) it runs out,
// and Wine then ends the process with status 1 instead of the run's. Below
// this much above the stack's end the process is terminated instead, which
// needs next to no stack: the guarantee the layer keeps for the overflow's
// handler (64 KiB), the guard pages, and the 2 KiB or so that the exit took
// under Wine, with room to spare.
constexpr uintptr_t ExitStack = 96 * 1024;

// The main thread's, found at start: the end asks the system nothing more
// on a stack that may have no room for it. Every other thread that ends the
// process has a stack of its own that the run never filled.
DWORD mainThreadId = 0;
uintptr_t mainStackEnd = 0;

bool LittleStackLeft() {
    const char here = 0;
    return ::GetCurrentThreadId() == mainThreadId && reinterpret_cast<uintptr_t>(&here) - mainStackEnd < ExitStack;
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

// True once the main thread's kernel write has returned, or at once when it
// ends by itself (into a disk file): the main thread then runs the stop.
// False when a write into a pipe is still waiting after StalledWriteWait.
bool WriteReturns() {
    if (!LastFlushCanWait()) return true;
    for (DWORD waited = 0; waited < StalledWriteWait; waited += StalledWriteLook) {
        ::Sleep(StalledWriteLook);
        if (!EndOfRun::KernelWriteInFlight()) return true;
    }
    return false;
}

// The first request's stop, on the stop's thread. It returns when the stop
// is another thread's to run; then the request merges with that end.
void TakeUpRequest() {
    // Seen after the stop was noted: a write that begins from now on sees it.
    if (EndOfRun::KernelWriteInFlight()) {
        if (WriteReturns() || !EndOfRun::Claim()) return;
        // The write waits for ever: the main thread is halted inside it, and
        // the bytes it held are dropped, since how much of them the pipe took
        // is unknown.
        uint32_t location = 1;
        if (!HaltMainThread(location)) mainHalted.store(true);
        // No stop of the main thread's own can have begun: it decides and
        // claims before it writes.
        (void)EndOfRun::Decide(StopCause::Interrupt, location);
        DropUnflushedBytes();
        EndOfRun::RunStop(StopCause::Interrupt, location);
    }
    if (!EndOfRun::Claim()) return;
    uint32_t location = 1;
    if (!HaltMainThread(location)) {
        // The stop stays due: the main thread runs it at its next kernel
        // write, when the gathered state is whole.
        EndOfRun::Unclaim();
        return;
    }
    if (!EndOfRun::Decide(StopCause::Interrupt, location)) {
        // Halted inside a failed check's stop, which had decided the run's
        // code before it claimed the end: the main thread goes on with it,
        // and the request merges with it.
        EndOfRun::Unclaim();
        mainHalted.store(false);
        (void)::ResumeThread(mainThread);
        EndOfRun::CountSecondRequest();
        return;
    }
    EndOfRun::RunStop(StopCause::Interrupt, location);
}

// Parked until the first request, which it ends the run for. It never
// outlives the main thread: a process ends with its last thread, and with
// the main thread gone (under Wine a SIGQUIT ends the one thread it reaches)
// this one would keep it waiting for ever. It then ends with the main
// thread's status, and the process as it would have without it.
DWORD WINAPI EndTheRunOnRequest(void*) {
    stopper.running.store(true);
    const HANDLE wakers[] = {stopper.wake, mainThread};
    while (::WaitForMultipleObjects(2, wakers, FALSE, INFINITE) == WAIT_OBJECT_0) TakeUpRequest();
    DWORD status = 0;
    return ::GetExitCodeThread(mainThread, &status) ? status : 0;
}

BOOL WINAPI OnConsoleEvent(DWORD event) {
    if (!EndsTheRun(event)) return FALSE;
    // Without the stop's thread the system's own handling ends the process.
    if (stopper.thread == nullptr) return FALSE;
    // Kept before the stop can be woken: the end waits for this thread.
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) KeepEventThread();
    // Where the main thread stands is known only once it is halted: the
    // request notes no location.
    if (EndOfRun::NoteRequest(StopCause::Interrupt, 0))
        (void)::SetEvent(stopper.wake);
    else
        EndOfRun::ExitAtOnceIfArmed();
    eventCame.store(true);
    // The system ends the process once such an event's call returns, which
    // must not be before the end is done.
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) WaitForEnd();
    return TRUE;
}

}  // namespace

// The thread a stack overflow's stop runs on stands in for the overflowed
// thread, which waits for it: should that thread have claimed the end
// already (the stop's own path overflowed), the stand-in finishes that end.
std::atomic<DWORD> overflowedThread{0};
std::atomic<DWORD> standIn{0};

uint32_t CallingThread() {
    const DWORD self = ::GetCurrentThreadId();
    return self == standIn.load() ? overflowedThread.load() : self;
}

// The claim of the end holds the console events by itself: one that comes
// after it starts nothing, and ends the process once the exit is armed.
void HoldRequests() {}
void LetRequestsIn() {}

// A thread that must not end the run stands still until the one that does
// ends the process.
void WaitForEnd() {
    for (;;) ::Sleep(INFINITE);
}

namespace Win32 {

void TakeUpEventAtExit(const void* returnAddress) {
    if (stopHandler.run != nullptr && eventCame.load())
        stopHandler.run(StopCause::Interrupt, CodeLocation(returnAddress));
}

// The end of the process. With the main thread suspended, the system's exit
// could wait for ever on a lock that thread holds (the opens take the
// process's own locks), so the process is terminated instead; what it had to
// write is written by then.
void EndProcess(int32_t status) {
    // Nothing but the end itself on a stack all but spent.
    if (LittleStackLeft()) ::TerminateProcess(::GetCurrentProcess(), static_cast<UINT>(status));
    // No process ends while a thread of its own is still starting: Wine can
    // crash then (its 32-bit half is killed by SIGSEGV). A run that ends
    // sooner than the stop's thread starts waits for it, on Windows too,
    // where that costs a run nothing measurable and keeps Windows' own path
    // testable under Wine; unless the thread is gone already (under Wine a
    // SIGQUIT can end it before it runs).
    if (stopper.thread != nullptr)
        while (!stopper.running.load() && ::WaitForSingleObject(stopper.thread, 0) == WAIT_TIMEOUT) ::Sleep(0);
    AwaitEventThreads();
    if (mainHalted.load()) ::TerminateProcess(::GetCurrentProcess(), static_cast<UINT>(status));
    ::ExitProcess(static_cast<UINT>(status));
}

bool UnderWine() { return underWine; }

void NoteOverflowedThread() { overflowedThread.store(::GetCurrentThreadId()); }
void StandInForOverflowedThread() { standIn.store(::GetCurrentThreadId()); }

void InstallConsoleHandler(StopHandler stop) {
    stopHandler = stop;
    mainThreadId = ::GetCurrentThreadId();
    MEMORY_BASIC_INFORMATION stack{};
    if (::VirtualQuery(&stack, &stack, sizeof stack) != 0)
        mainStackEnd = reinterpret_cast<uintptr_t>(stack.AllocationBase);
    // Asked through the layer's table, where a test under Wine can take the
    // Windows path.
    underWine = Win32::systemCalls.UnderWine();
    // A handle through which the stop's thread suspends this one, reads where
    // it stands, and sees it end.
    mainThread = Win32::HandleToThisThread(THREAD_SUSPEND_RESUME | THREAD_GET_CONTEXT | SYNCHRONIZE |
                                           THREAD_QUERY_LIMITED_INFORMATION);
    stopper.wake = ::CreateEventA(nullptr, FALSE, FALSE, nullptr);
    // Started here, not in the handler: under Wine an event's thread starts
    // inside a signal handler, and a thread started while another starts can
    // deadlock there. Without it the system's own handling ends the process.
    if (mainThread == nullptr || stopper.wake == nullptr) return;
    stopper.thread = ::CreateThread(nullptr, 0, EndTheRunOnRequest, nullptr, 0, nullptr);
    (void)::SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

}  // namespace Win32
}  // namespace Platform
