// The end of a run, the same on every platform: the state that a stop
// request, a kernel write and the thread that ends the run share, in one
// place. The layers say how a request arrives and how a thread stands still
// (EndOfRun.h).
#include "EndOfRun.h"

#include <atomic>

namespace Platform {
namespace {

// A signal handler may touch only lock-free atomics.
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int32_t>::is_always_lock_free &&
              std::atomic<uint32_t>::is_always_lock_free &&
              std::atomic<StopCause>::is_always_lock_free);

StopHandler handler{};
// Every access below is sequentially consistent: a request on the console
// thread and the main thread's kernel write each store their own flag before
// they look at the other's, and so at least one of them sees the other.
std::atomic<bool> kernelWriteInFlight{false};
std::atomic<bool> requestTaken{false};  // the first request is taken, whatever became of it
std::atomic<bool> stopDue{false};       // a request came during a kernel write
std::atomic<StopCause> dueCause{StopCause::Other};
std::atomic<uint32_t> dueLocation{0};
// Requests that came while a stop was due or the end ran.
std::atomic<uint32_t> secondRequests{0};
std::atomic<int32_t> exitAtOnceStatus{-1};  // armed: the status a request ends with; -1: not
std::atomic<uint32_t> ender{0};            // the thread that ends the run; 0 while none does
// Only the thread that ends the run reads and writes it.
bool requestsHeld = false;

}  // namespace

void BeginKernelWrite() {
    kernelWriteInFlight.store(true);
    // Looked at after the flag is up: a request, which notes its stop before
    // it looks at the flag, either sees this write or is seen here.
    if (StopIsDue()) {
        kernelWriteInFlight.store(false);
        RunDueStop();
        WaitForEnd();
    }
}

void EndKernelWrite() { kernelWriteInFlight.store(false); }

bool StopIsDue() {
    // The thread that ends the run writes on; every other stops writing.
    const uint32_t claimed = ender.load();
    if (claimed != 0) return claimed != CallingThread();
    return stopDue.load() && handler.run != nullptr;
}

void RunDueStop() {
    if (!StopIsDue()) return;
    // Another thread claimed the end: it runs the stop.
    if (!EndOfRun::Claim()) WaitForEnd();
    // A layer that cannot tell where the main thread stood when the request
    // came (Windows' console thread) notes no location: the stop then names
    // the point where the main thread takes it up.
    const uint32_t noted = dueLocation.load();
    EndOfRun::RunStop(dueCause.load(), noted != 0 ? noted : CodeLocation(__builtin_return_address(0)));
}

void ClaimEnd() {
    // Claimed before the requests are held: a request that comes in between
    // finds the end claimed and is a second one (NoteRequest), so the claim
    // and the hold act as one step.
    if (!EndOfRun::Claim()) WaitForEnd();
    EndOfRun::HoldOnce();
}

namespace EndOfRun {

void Start(StopHandler stop) {
    handler = stop;
    kernelWriteInFlight.store(false);
    requestTaken.store(false);
    stopDue.store(false);
    dueCause.store(StopCause::Other);
    dueLocation.store(0);
    secondRequests.store(0);
    exitAtOnceStatus.store(-1);
    ender.store(0);
    requestsHeld = false;
}

void DropHandler() { handler = {}; }

bool HandlerInPlace() { return handler.run != nullptr; }

bool KernelWriteInFlight() { return kernelWriteInFlight.load(); }

bool Claimed() { return ender.load() != 0; }

bool Claim() {
    const uint32_t self = CallingThread();
    uint32_t none = 0;
    return ender.compare_exchange_strong(none, self) || none == self;
}

void Unclaim() { ender.store(0); }

void HoldOnce() {
    if (requestsHeld) return;
    requestsHeld = true;
    HoldRequests();
}

bool TakeRequest() {
    // Taken before its cause is known: a request that cuts into this one
    // while it is classified or noted finds it taken, and never replaces
    // its cause.
    if (ender.load() != 0 || requestTaken.exchange(true)) {
        CountSecondRequest();
        return false;
    }
    return true;
}

void NoteDueStop(StopCause cause, uint32_t location) {
    // Due only once its cause and location are there to read.
    dueCause.store(cause);
    dueLocation.store(location);
    stopDue.store(true);
}

bool NoteRequest(StopCause cause, uint32_t location) {
    if (!TakeRequest()) return false;
    NoteDueStop(cause, location);
    return true;
}

bool Decide(StopCause cause, uint32_t location) {
    return handler.decide != nullptr && handler.decide(cause, location);
}

void CountSecondRequest() { secondRequests.fetch_add(1); }

void ExitAtOnceOnRequest(int32_t status) {
    // Those held so far arrive now, before the exit is armed, and are
    // counted; one that comes in between finds the exit not yet armed and
    // is counted too. Any of them asked for the end while it could not act:
    // the wait is not begun.
    requestsHeld = false;
    LetRequestsIn();
    exitAtOnceStatus.store(status);
    if (SecondRequestCame()) ExitProcess(status);
}

bool SecondRequestCame() { return secondRequests.load() != 0; }

void HoldRequestsAgain() {
    // Held before the exit is disarmed: a request in between still ends the
    // process, never a stop of its own.
    HoldOnce();
    exitAtOnceStatus.store(-1);
}

void ExitAtOnceIfArmed() {
    const int32_t status = exitAtOnceStatus.load();
    if (status >= 0) ExitProcess(status);
}

void RunStop(StopCause cause, uint32_t location) {
    if (handler.run != nullptr) handler.run(cause, location);
    ExitProcess(255);
}

}  // namespace EndOfRun
}  // namespace Platform
