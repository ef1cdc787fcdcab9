// The error line and the last flush: each of them may wait for ever on a
// terminal or a pipe that nobody drains, and then only a stop request can
// end the run. While such a wait lasts, a request ends the process at once
// with the run's status (EndOfRun.h). Above both the gathering and the end
// of the run, which it joins.
#include "DirectWrites.h"
#include "EndOfRun.h"
#include "GatherBuffer.h"
#include "StandardOutput.h"

namespace Platform {

void WriteErrorLine(const char* line, uint32_t count, int32_t status) {
    const bool canWait = StandardOutputCanWait();
    if (canWait) EndOfRun::ExitAtOnceOnRequest(status);
    (void)WriteAll(StandardOutput(), reinterpret_cast<const uint8_t*>(line), count);
    if (canWait) EndOfRun::HoldRequestsAgain();
}

void ArmExitAtOnce(int32_t status) {
    // Into a disk file the flush ends by itself, and a second request then
    // would only lose the bytes still to be written; so the requests stay
    // held, and one that came meanwhile merges with the first stop.
    if (LastFlushCanWait()) EndOfRun::ExitAtOnceOnRequest(status);
}

}  // namespace Platform
