// Signals on POSIX: every signal whose default action would end the process
// ends the run through the frame instead, with its error line and every
// gathered byte written. A signal sent from outside is a stop request: one
// that comes while a kernel write of the gathered bytes is in flight waits
// for that write to return (EndOfRun.h).
#include <signal.h>
#include <unistd.h>

#include "EndOfRun.h"
#include "GatherBuffer.h"
#include "PosixLayer.h"
#include "SystemCalls.h"

namespace Platform {
namespace {

using Posix::systemCalls;

// Raised by the instruction that faults: it cannot wait. SIGABRT is
// abort's, the program's own end, which overrides a block or an ignore in any
// case. These are taken and unblocked whatever the parent left: on a fault
// whose signal is blocked or ignored the kernel applies the default action,
// and the process would end without its line.
constexpr int FaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT};
// Sent from outside. The real-time signals join them at start (their range
// is known only then). SIGPIPE and SIGXFSZ are ignored instead: they end the
// run as failed writes.
constexpr int OutsideSignals[] = {
    SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGIO,
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};
constexpr int SignalLimit = 65;  // signal numbers are below this on Linux

alignas(16) uint8_t alternateStack[64 * 1024];
sigset_t outsideSet;                  // the outside signals the frame took over
bool fromOutside[SignalLimit];        // the same, readable in the handler

// sigaction fails only for a signal number the kernel does not know or does
// not let a process catch or ignore; no signal taken, ignored or handed back
// here is one, so its result is not looked at.
void Take(int signal, const struct sigaction& action) { (void)systemCalls.sigaction(signal, &action, nullptr); }

void Dispose(int signal, void (*disposition)(int)) {
    struct sigaction action {};
    action.sa_handler = disposition;
    sigemptyset(&action.sa_mask);
    (void)systemCalls.sigaction(signal, &action, nullptr);
}

void Ignore(int signal) { Dispose(signal, SIG_IGN); }
void SetDefault(int signal) { Dispose(signal, SIG_DFL); }

void OnSignal(int signal, siginfo_t* info, void* context) {
    // A signal from kill counts as sent from outside, whatever its number.
    const bool outside = (signal < SignalLimit && fromOutside[signal]) || info->si_code <= 0;
    if (outside) {
        // The end waits on a terminal or a pipe that may never take its
        // bytes: the process ends here, with the run's status.
        EndOfRun::ExitAtOnceIfArmed();
        // Taken first, before it is classified: a second request never
        // starts a stop of its own, whether it comes once the end is claimed
        // or cuts into this handler (a fault's signal sent with kill, which
        // the handler's mask cannot hold). It merges with the stop under way.
        if (!EndOfRun::TakeRequest()) return;
    }
    // The frame is gone (after the end of the run, or in a test that put it
    // in place and removed it): the system's own action, when the signal
    // comes again or the instruction faults again.
    if (!EndOfRun::HandlerInPlace()) {
        SetDefault(signal);
        if (outside) (void)::raise(signal);
        return;
    }
    const StopCause cause = Posix::Classify(signal, info, context);
    const uint32_t location = Posix::ImageLocation(Posix::RegistersOf(context).instruction);
    // During a kernel write a request waits for the write to return, since
    // how much the kernel took is known only then.
    if (outside && EndOfRun::KernelWriteInFlight()) {
        EndOfRun::NoteDueStop(cause, location);
        return;
    }
    // The first stop is decided here, as soon as the cause is known. A
    // request that loses came after a failed check had begun its stop, and
    // merges with it; a fault that loses is one of that stop's own path,
    // and finishes it.
    if (!EndOfRun::Decide(cause, location) && outside) {
        EndOfRun::CountSecondRequest();
        return;
    }
    // A fault of this very code cannot wait for a kernel write it cut short:
    // the gathered bytes are dropped rather than risk writing some twice. A
    // stack overflow is the one fault that tells how far the write came: the
    // stack grows only on the way into the kernel write, never out of it, so
    // the kernel took nothing of what that write was given.
    if (EndOfRun::KernelWriteInFlight() && cause != StopCause::StackOverflow) DropUnflushedBytes();
    EndOfRun::RunStop(cause, location);
}

}  // namespace

// Every stop runs on the main thread, in a signal handler or not.
uint32_t CallingThread() { return 1; }

// sigprocmask fails only for an unknown `how` or a set it cannot read, and
// neither happens here; its result is not looked at.
void HoldRequests() { (void)systemCalls.sigprocmask(SIG_BLOCK, &outsideSet, nullptr); }

void LetRequestsIn() { (void)systemCalls.sigprocmask(SIG_UNBLOCK, &outsideSet, nullptr); }

// Never reached: the main thread, the only one that runs a stop, may always
// claim the end. Were it reached, no other thread would end the process, so
// this one does, as a failed run.
void WaitForEnd() { ::_exit(255); }

namespace Posix {

void TakeSignals() {
    // A pipe without a reader and the file-size limit end the run as failed
    // writes (EPIPE, EFBIG), not as signals.
    Ignore(SIGPIPE);
    Ignore(SIGXFSZ);

    // Refused only for a stack smaller than the system's least (this one is
    // larger) or while the handler runs on it; without it a stack overflow
    // would end the process without its line.
    stack_t alternate{};
    alternate.ss_sp = alternateStack;
    alternate.ss_size = sizeof alternateStack;
    (void)systemCalls.sigaltstack(&alternate, nullptr);

    sigset_t blockedAtStart;
    sigemptyset(&blockedAtStart);
    // Only asks; it cannot fail (see HoldRequests).
    (void)systemCalls.sigprocmask(SIG_BLOCK, nullptr, &blockedAtStart);
    sigemptyset(&outsideSet);
    for (const int signal : OutsideSignals) sigaddset(&outsideSet, signal);
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) sigaddset(&outsideSet, signal);

    struct sigaction action {};
    action.sa_sigaction = OnSignal;
    // No SA_RESTART: a signal must interrupt a blocked write. A stop that
    // runs in the handler holds the signals from outside, as the end does.
    // The fault signals stay open in it, its own one too (SA_NODEFER): the
    // kernel ends the process at a fault whose signal is blocked, and one
    // sent with kill must reach the handler to merge with the end.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
    action.sa_mask = outsideSet;

    for (const int signal : FaultSignals) Take(signal, action);
    for (int signal = 1; signal < SignalLimit; ++signal) {
        fromOutside[signal] = false;
        if (!sigismember(&outsideSet, signal)) continue;
        // One ignored at start stays ignored, as Unix programs keep it:
        // nohup and a shell's background jobs rely on that. One blocked at
        // start stays blocked: the end of the run unblocks only what the
        // frame itself held, and one pending since the start must not cut
        // the last flush short.
        struct sigaction previous {};
        if ((systemCalls.sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) ||
            sigismember(&blockedAtStart, signal) == 1) {
            sigdelset(&outsideSet, signal);
            continue;
        }
        fromOutside[signal] = true;
        Take(signal, action);
    }

    // Last, so that one the parent left pending meets the handler. It cannot
    // fail (see HoldRequests).
    sigset_t faultSet;
    sigemptyset(&faultSet);
    for (const int signal : FaultSignals) sigaddset(&faultSet, signal);
    (void)systemCalls.sigprocmask(SIG_UNBLOCK, &faultSet, nullptr);
}

}  // namespace Posix
}  // namespace Platform
