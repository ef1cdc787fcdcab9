// The stop handler on Windows: installed once at start (the structured
// exceptions for the faults, the console's handler for its events), removed
// at the end of the run; and the exit.
#include "EndOfRun.h"
#include "Win32.h"

namespace Platform {

void InstallStopHandler(StopHandler stop) {
    EndOfRun::Start(stop);
    Win32::TakeExceptions();
    Win32::InstallConsoleHandler(stop);
}

void RemoveStopHandler() {
    // The console handler stays: the end is claimed, so an event merges with
    // it while the process exits. So does the vectored exception handler.
    Win32::RestoreExceptionFilter();
    EndOfRun::DropHandler();
}

void ExitProcess(int32_t status) {
    // An event that came while the main thread ended a run that went well:
    // the run takes its stop here, and the location is where the main thread
    // took the event up, at its exit.
    if (status == 0) Win32::TakeUpEventAtExit(__builtin_return_address(0));
    Win32::EndProcess(status);
}

}  // namespace Platform
