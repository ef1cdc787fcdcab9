// The start and the end of a run. A failed file statement, a fault, a stop
// request and the normal end all leave through EndProgram. The platform
// layer ends the process without it only where the end must be cut short: a
// stop request while the end waits on a terminal or a pipe (the exit at
// once, with the status EndProgram was ending with), and the exits of last
// resort that a broken promise of the platform leaves (a stop handler that
// returned, a thread that may not end the run). An answer to --help or
// --version is no run: it ends before StartProgram (CommandLine.cpp).
#include "ProgramFrame.h"

#include <atomic>

#include "ErrorLine.h"
#include "Platform.h"

constinit thread_local int32_t PendingIoError = 0;
std::atomic<int32_t> ExitStatus{0};
uint32_t ErrorLocation = 0;
bool ErrorLinePassed = false;
bool ConsoleMode = false;

// Every stop that reaches the run from any thread, a signal handler among
// them, agrees on the first one through ExitStatus alone.
static_assert(std::atomic<int32_t>::is_always_lock_free);

void StartProgram() {
    Platform::InstallStopHandler({DecideFaultStop, FaultStop});
}

// CheckIo and StopHere are inlined, so the return address is the caller's
// point right after its check. A check that lost the decision came after a
// stop on another thread, which has its own location.
void StopAfterCheck(bool first) {
    if (first) ErrorLocation = Platform::CodeLocation(__builtin_return_address(0));
    EndProgram();
}

void RunErrorStop(int32_t code, uint32_t location) {
    // A stop that finds the code decided already sets nothing: a fault of
    // the end's own path then finishes the first stop, with its code and its
    // line. The code is fixed before the end is claimed, so that a fault of
    // the claim keeps it too. Only a fault that cut the first stop short
    // before it knew where the run stopped (its stack spent at the check
    // itself) lends it its own location, so that the line still comes.
    if (DecideStop(code))
        ErrorLocation = location;
    else if (ErrorLocation == 0 && !ErrorLinePassed)
        ErrorLocation = location;
    EndProgram();
}

void EndProgram() {
    // From here on a stop request merges with this end: it starts no second
    // one.
    Platform::ClaimEnd();
    // A disk file's gathered bytes first: a disk write ends by itself, and
    // once they are in the file no request can cost them. A failure there
    // (often the stop's own cause: a full disk, the file-size limit) is not
    // reported again; the first code stands and the line still follows.
    Platform::FlushDiskFile();
    const int32_t status = ExitStatus.load();
    if (ErrorLocation != 0) {
        if (ConsoleMode) {
            // Not on the stack: the stop may run with its stack all but spent.
            static char line[ErrorLineLength];
            FormatErrorLine(line, status, ErrorLocation);
            Platform::WriteErrorLine(line, ErrorLineLength, status);
        }
        ErrorLocation = 0;
        ErrorLinePassed = true;
    }
    // Only the flush of what can wait for ever is left (gathered bytes for a
    // pipe); should it hang, a second request ends the run with the code
    // already shown.
    Platform::ArmExitAtOnce(status);
    // The frame's own shutdown: what the platform layer gathered reaches its
    // file. The program's text files are neither drained nor closed.
    Platform::FlushAll();
    Platform::RemoveStopHandler();
    Platform::ExitProcess(status);
}

int32_t FaultCode(Platform::StopCause cause) {
    using enum Platform::StopCause;
    switch (cause) {
        case IntegerDivideByZero:
        case FloatDivideByZero: return 200;
        case BoundTrap: return 201;
        case StackOverflow: return 202;
        case FloatOverflow: return 205;
        case FloatUnderflow: return 206;
        case FloatInvalid: return 207;
        case IntegerOverflow: return 215;
        case AccessViolation: return 216;
        case Interrupt: return 217;
        case PrivilegedInstruction: return 218;
        case Other: return 255;
    }
    return 255;
}

bool DecideFaultStop(Platform::StopCause cause, uint32_t location) {
    if (!DecideStop(FaultCode(cause))) return false;
    ErrorLocation = location;
    return true;
}

void FaultStop(Platform::StopCause cause, uint32_t location) {
    RunErrorStop(FaultCode(cause), location);
}
