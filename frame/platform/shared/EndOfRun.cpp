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

StopHandler handler = nullptr;
// Every access below is sequentially consistent: a request on the console
// thread and the main thread's kernel write each store their own flag before
// they look at the other's, and so at least one of them sees the other.
std::atomic<bool> kernelWriteInFlight{false};
std::atomic<bool> requestTaken{false};  // the first request is noted, or being noted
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
    return stopDue.load() && handler != nullptr;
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

void DropHandler() { handler = nullptr; }

bool HandlerInPlace() { return handler != nullptr; }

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

bool NoteRequest(StopCause cause, uint32_t location) {
    // Taken before the cause is noted: a request that comes while this one
    // is being noted (a fault signal sent with kill can cut into its
    // handler) finds it taken, and never replaces its cause. The stop is
    // due only once its cause and location are there to read.
    if (ender.load() != 0 || requestTaken.exchange(true)) {
        secondRequests.fetch_add(1);
        return false;
    }
    dueCause.store(cause);
    dueLocation.store(location);
    stopDue.store(true);
    return true;
}

void ExitAtOnceOnRequest(int32_t status) {
    // Those held so far arrive now, before the exit is armed: they came
    // before the wait, and are counted as second requests.
    requestsHeld = false;
    LetRequestsIn();
    const uint32_t before = secondRequests.load();
    exitAtOnceStatus.store(status);
    // One that came in between found the exit not yet armed.
    if (secondRequests.load() != before) ExitProcess(status);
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
    if (handler != nullptr) handler(cause, location);
    ExitProcess(255);
}

}  // namespace EndOfRun
}  // namespace Platform
