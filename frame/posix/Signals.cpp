// Signals on POSIX: every signal whose default action would end the process
// ends the run through the frame instead, with its error line and every
// gathered byte written. A signal sent from outside while a kernel write of
// the gathered bytes is in flight waits for that write to return.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>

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
bool installed[SignalLimit];          // handlers to remove at the end
FaultHandler faultHandler = nullptr;

volatile sig_atomic_t inFlight = 0;      // a kernel write of gathered bytes is under way
volatile sig_atomic_t deferredStop = 0;  // a signal came during it; its stop is due
volatile FaultKind deferredKind = FaultKind::Other;
volatile uint32_t deferredLocation = 0;
volatile sig_atomic_t repeated = 0;      // another came while it waited
volatile sig_atomic_t ending = 0;        // the end is under way: defer nothing
volatile sig_atomic_t exitAtOnce = 0;    // a further outside signal exits with...
volatile int32_t exitStatus = 255;       // ...this status

void Fence() { std::atomic_signal_fence(std::memory_order_seq_cst); }

void OnSignal(int signal, siginfo_t* info, void* context) {
    // A signal from kill counts as sent from outside, whatever its number.
    const bool outside = (signal < SignalLimit && fromOutside[signal]) || info->si_code <= 0;
    // The error line is written and only the last flush is left, which may
    // wait forever on a pipe whose reader stopped reading.
    if (outside && exitAtOnce != 0) ::_exit(exitStatus);
    const FaultKind kind = Posix::Classify(signal, info, context);
    const uint32_t location = Posix::ImageLocation(Posix::RegistersOf(context).instruction);
    if (inFlight != 0) {
        // How much of the write the kernel took is known only when it
        // returns. A signal from outside waits for that; a fault of this very
        // code cannot wait, and then the gathered bytes are dropped rather
        // than risk writing some twice.
        if (outside) {
            // A second one while the first still waits is a second signal:
            // it ends the run once the error line is out, if the last flush
            // could wait for ever.
            if (deferredStop != 0) {
                repeated = 1;
                return;
            }
            deferredKind = kind;
            deferredLocation = location;
            deferredStop = 1;
            return;
        }
        DropUnsentBytes();
    }
    if (faultHandler != nullptr) faultHandler(kind, location);
    ::_exit(255);
}

void Take(int signal, const struct sigaction& action) {
    ::sigaction(signal, &action, nullptr);
    installed[signal] = true;
}

}  // namespace

void BeginKernelWrite() {
    inFlight = 1;
    Fence();
}

void EndKernelWrite() {
    Fence();
    inFlight = 0;
    Fence();
}

bool StopIsDue() { return deferredStop != 0 && ending == 0 && faultHandler != nullptr; }

void RunDueStop() {
    if (!StopIsDue()) return;
    deferredStop = 0;
    faultHandler(deferredKind, deferredLocation);
}

void InstallFaultHandler(FaultHandler stop) {
    Posix::KeepStandardDescriptorsTaken();
    Posix::FindMainStack();
    Posix::NoteImages();
    faultHandler = stop;
    inFlight = 0;
    deferredStop = 0;
    repeated = 0;
    ending = 0;
    exitAtOnce = 0;

    // A pipe without a reader and the file-size limit end the run as failed
    // writes (EPIPE, EFBIG), not as signals.
    ::signal(SIGPIPE, SIG_IGN);
    ::signal(SIGXFSZ, SIG_IGN);

    stack_t alternate{};
    alternate.ss_sp = alternateStack;
    alternate.ss_size = sizeof alternateStack;
    ::sigaltstack(&alternate, nullptr);

    sigset_t blockedAtStart;
    sigemptyset(&blockedAtStart);
    systemCalls.sigprocmask(SIG_BLOCK, nullptr, &blockedAtStart);
    sigemptyset(&outsideSet);
    for (const int signal : OutsideSignals) sigaddset(&outsideSet, signal);
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) sigaddset(&outsideSet, signal);

    struct sigaction action {};
    action.sa_sigaction = OnSignal;
    // No SA_RESTART: a signal must interrupt a blocked write.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    action.sa_mask = outsideSet;
    for (const int signal : FaultSignals) sigaddset(&action.sa_mask, signal);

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
        if ((::sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) ||
            sigismember(&blockedAtStart, signal) == 1) {
            sigdelset(&outsideSet, signal);
            continue;
        }
        fromOutside[signal] = true;
        Take(signal, action);
    }

    // Last, so that one the parent left pending meets the handler.
    sigset_t faultSet;
    sigemptyset(&faultSet);
    for (const int signal : FaultSignals) sigaddset(&faultSet, signal);
    systemCalls.sigprocmask(SIG_UNBLOCK, &faultSet, nullptr);
}

void RemoveFaultHandler() {
    // Held first: between the default action and the exit, a signal would
    // end the process without its status.
    systemCalls.sigprocmask(SIG_BLOCK, &outsideSet, nullptr);
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (int signal = 1; signal < SignalLimit; ++signal) {
        if (!installed[signal]) continue;
        ::sigaction(signal, &action, nullptr);
        installed[signal] = false;
    }
    faultHandler = nullptr;
}

void HoldSignals() {
    systemCalls.sigprocmask(SIG_BLOCK, &outsideSet, nullptr);
    ending = 1;
}

namespace {

// Only a last flush that can wait for ever needs a way out: one into a pipe
// whose reader stopped reading. Into a regular file it ends by itself, and a
// second signal then would only lose the bytes still to be written; so the
// signals stay held, and one that came meanwhile merges with the first stop.
bool LastFlushCanWait() {
    Handle handle = -1;
    if (!UnsentBytesFor(handle)) return false;
    struct stat status {};
    return systemCalls.fstat(handle, &status) != 0 || !S_ISREG(status.st_mode);
}

}  // namespace

void ExitOnNextSignal(int32_t status) {
    if (!LastFlushCanWait()) return;
    exitStatus = status;
    Fence();
    exitAtOnce = 1;
    Fence();
    // One that came while they were held arrives now, and ends the process.
    systemCalls.sigprocmask(SIG_UNBLOCK, &outsideSet, nullptr);
    if (repeated != 0) ::_exit(status);
}

void ExitProcess(int32_t status) { ::_exit(status); }

}  // namespace Platform
