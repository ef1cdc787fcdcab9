// The end of a run, the same on every platform and internal to the platform
// layers: who ends the run, a stop request that comes while the kernel takes
// a write of gathered bytes, a second request, and the exit at once that a
// wait of the end which can last for ever needs. This part calls no
// operating system itself, and nothing else of the shared half: it reaches
// the system through the hooks below, which each platform layer implements.
//
// The words: a *stop request* comes from outside the program's own code (a
// signal sent to the process on POSIX, a console event on Windows) and asks
// for the run to end; a *fault* is raised by the program's own instruction.
// Both end the run through the stop handler (the frame's FaultStop), whose
// first step *decides* whether a stop is the run's first (Platform.h). A
// request is *taken* before anything else of it runs. One that comes during
// a kernel write cannot act at once, since how much the write took is known
// only when it returns: its stop is *due*, and runs when the write returns.
// The *end* is claimed by the one thread that runs it; on POSIX every stop
// runs on the main thread, on Windows a console event arrives on a thread of
// its own. A request that comes once another was taken, or once the end is
// claimed, or that loses the decision to a failed check, is a *second
// request*: it never starts a stop of its own. While the end waits on
// something that can wait for ever (the error line's write to a terminal,
// the last flush into a pipe), the exit at once is *armed*: a stop request
// then ends the process at once with the run's status.
//
// Everything here is safe in a signal handler: the state is lock-free
// atomics, and no function allocates or takes a lock.
//
// Functions that may not return, and why:
// - BeginKernelWrite and RunDueStop run a due stop, or stand still for good
//   when another thread ends the run.
// - ClaimEnd stands still for good when another thread ends the run.
// - EndOfRun::ExitAtOnceOnRequest ends the process when a second request has
//   come since the stop.
// - EndOfRun::ExitAtOnceIfArmed ends the process when the exit is armed.
// - EndOfRun::RunStop and the stop handler never return; WaitForEnd neither.
#pragma once

#include <cstdint>

#include "Platform.h"

namespace Platform {

// ---- Given by the end of the run to the gathering ----

// Bracket each stretch in which the gathered state is not whole: a kernel
// write (how much it took is known only when it returns) and the move of the
// tail not yet flushed to the buffer's start. A stop request that arrives
// inside the bracket must not flush: the layer notes it
// (EndOfRun::NoteRequest), and its stop runs in RunDueStop. BeginKernelWrite
// runs a stop that is due already (a request that came on another thread
// before the bracket opened) and does not return then.
void BeginKernelWrite();
void EndKernelWrite();
// A stop is due and the calling thread must not go on writing: either the
// stop is the caller's to run, or another thread ends the run. Asked after
// every kernel write returns, so that a stop waits for one write, not for a
// whole flush.
bool StopIsDue();
// Called right after EndKernelWrite: runs the due stop, or stands still
// while another thread ends the run; returns at once when no stop is due.
void RunDueStop();

// ---- Implemented by each platform layer ----

// A non-zero tag of the calling thread, the same on every call from one
// thread. On POSIX every stop runs on the main thread: any constant does.
uint32_t CallingThread();
// Holds the stop requests back until LetRequestsIn, and lets them in again:
// on POSIX by blocking the signals from outside. On Windows a claimed end
// holds the console events by itself, and these do nothing.
void HoldRequests();
void LetRequestsIn();
// Stands still until the thread that ends the run ends the process.
[[noreturn]] void WaitForEnd();

// ---- Given by the end of the run to the layers ----

namespace EndOfRun {

// At start: the stop handler, and a run that nobody ends yet.
void Start(StopHandler stop);
// At the end of the run: no handler from here on.
void DropHandler();
bool HandlerInPlace();
bool KernelWriteInFlight();
// Some thread has claimed the end.
bool Claimed();

// True when the caller may end the run: nobody had claimed the end, or the
// caller had already.
bool Claim();
// Gives the end back unrun, with its stop still due: Windows' console
// thread, when it cannot halt the main thread, leaves the stop to it.
void Unclaim();
// Holds the requests unless they are held already: once per end, and again
// only after ExitAtOnceOnRequest let them in.
void HoldOnce();

// A stop request, first thing, before anything else of it runs: true when it
// is the run's first. False for a second request (one that comes once
// another was taken, or once the end is claimed), which is counted; so a
// request that cuts into the first one's handler (a fault's signal sent with
// kill, which no mask holds) finds it taken whatever that handler is doing.
bool TakeRequest();
// The request just taken cannot act at once (a kernel write is in flight):
// its stop is now due, with this cause and location (0: where the stop is
// taken up).
void NoteDueStop(StopCause cause, uint32_t location);
// The two in one: true, and the stop due, for the first request; false for
// a second one.
bool NoteRequest(StopCause cause, uint32_t location);
// The stop handler's first step (Platform.h): true when this stop is the
// run's first; false, with nothing set, once another stop has begun.
bool Decide(StopCause cause, uint32_t location);
// A request taken first that then lost the decision to a stop of the
// program's own (a failed check): a second request after all.
void CountSecondRequest();
// A second request came since the stop.
bool SecondRequestCame();
// The end is about to wait on something that can wait for ever: a stop
// request from here on ends the process at once with `status`. The requests
// held until now are let in first; if any second request has come since the
// stop, the process ends here, before the wait begins.
void ExitAtOnceOnRequest(int32_t status);
// The wait is over: the requests are held again, and one that comes merges
// with the end under way.
void HoldRequestsAgain();
// A stop request while the exit at once is armed: the process ends here,
// with the run's status.
void ExitAtOnceIfArmed();
// Gives the run to the stop handler; ends the process with 255 should the
// handler ever return.
[[noreturn]] void RunStop(StopCause cause, uint32_t location);

}  // namespace EndOfRun
}  // namespace Platform
