// The end of a run, the same on every platform: the state that a stop
// request, a kernel write and the thread that ends the run share, in one
// place. The layers say how a request arrives, how a thread stands still and
// what a disk file is (Ending.h).
#include "Ending.h"

#include <atomic>

#include "GatherBuffer.h"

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
std::atomic<bool> stopDue{false};  // a request came during a kernel write
std::atomic<StopCause> dueCause{StopCause::Other};
std::atomic<uint32_t> dueLocation{0};
std::atomic<bool> secondRequest{false};    // another came while a stop was due or the end ran
std::atomic<int32_t> exitAtOnceStatus{-1};  // armed: the status a request ends with; -1: not
std::atomic<uint32_t> ender{0};            // the thread that ends the run; 0 while none does
// Only the thread that ends the run reads and writes it.
bool requestsHeld = false;

// Only a last flush that can wait for ever needs a way out: one into a pipe
// whose reader stopped reading. Into a disk file it ends by itself, and a
// second request then would only lose the bytes still to be written; so the
// requests stay held, and one that came meanwhile merges with the first stop.
bool LastFlushCanWait() {
    Handle handle{};
    return UnflushedBytesFor(handle) && !IsDiskFile(handle);
}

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
    if (!Ending::Claim()) WaitForEnd();
    // A layer that cannot tell where the main thread stood when the request
    // came (Windows' console thread) notes no location: the stop then names
    // the point where the main thread takes it up.
    const uint32_t noted = dueLocation.load();
    Ending::RunStop(dueCause.load(), noted != 0 ? noted : CodeLocation(__builtin_return_address(0)));
}

void ClaimEnd() {
    if (!Ending::Claim()) WaitForEnd();
    Ending::HoldOnce();
}

void ArmExitAtOnce(int32_t status) {
    if (!LastFlushCanWait()) return;
    exitAtOnceStatus.store(status);
    // One that came while they were held arrives now, and ends the process.
    requestsHeld = false;
    LetRequestsIn();
    // A second request came before the line was written.
    if (secondRequest.load()) ExitProcess(status);
}

namespace Ending {

void Begin(StopHandler stop) {
    handler = stop;
    kernelWriteInFlight.store(false);
    stopDue.store(false);
    dueCause.store(StopCause::Other);
    dueLocation.store(0);
    secondRequest.store(false);
    exitAtOnceStatus.store(-1);
    ender.store(0);
    requestsHeld = false;
}

void Finish() { handler = nullptr; }

bool HandlerInPlace() { return handler != nullptr; }

bool KernelWriteInFlight() { return kernelWriteInFlight.load(); }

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
    // Looked at before the cause is noted, so that a second request never
    // replaces the first one's; requests come one at a time.
    if (ender.load() != 0 || stopDue.load()) {
        secondRequest.store(true);
        return false;
    }
    dueCause.store(cause);
    dueLocation.store(location);
    if (stopDue.exchange(true)) {
        secondRequest.store(true);
        return false;
    }
    return true;
}

void ExitAtOnceIfArmed() {
    const int32_t status = exitAtOnceStatus.load();
    if (status >= 0) ExitProcess(status);
}

void RunStop(StopCause cause, uint32_t location) {
    if (handler != nullptr) handler(cause, location);
    ExitProcess(255);
}

}  // namespace Ending
}  // namespace Platform
