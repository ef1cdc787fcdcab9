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
int32_t ExitStatus = 0;
uint32_t ErrorLocation = 0;
bool ConsoleMode = false;

void StartProgram() {
    Platform::InstallStopHandler(FaultStop);
}

// CheckIo and StopHere are inlined, so the return address is the caller's
// point right after its check.
void StopAfterCheck() {
    RunErrorStop(ReportedCode(PendingIoError), Platform::CodeLocation(__builtin_return_address(0)));
}

void StopWithCode(int32_t code) {
    RunErrorStop(code, Platform::CodeLocation(__builtin_return_address(0)));
}

void RunErrorStop(int32_t code, uint32_t location) {
    // The first stop decides the code, and nothing after it replaces it: not
    // a stop request, and not a fault of the end's own path (a stack all but
    // spent), whose stop then finishes this one. No stop's code is 0, so
    // ExitStatus is 0 until a stop sets it. It is set before the end is
    // claimed, so that a fault of the claim keeps it too; the location goes
    // first, so that a stop which comes in between finds either both or
    // neither.
    if (ExitStatus == 0) {
        ErrorLocation = location;
        std::atomic_signal_fence(std::memory_order_seq_cst);
        ExitStatus = code;
    }
    EndProgram();
}

void EndProgram() {
    // From here on a stop request merges with this end: it starts no second
    // one.
    Platform::ClaimEnd();
    if (ErrorLocation != 0) {
        if (ConsoleMode) {
            // Not on the stack: the stop may run with its stack all but spent.
            static char line[ErrorLineLength];
            FormatErrorLine(line, ExitStatus, ErrorLocation);
            Platform::WriteErrorLine(line, ErrorLineLength, ExitStatus);
        }
        ErrorLocation = 0;
    }
    // Only the last flush is left; should it hang, a second request ends the
    // run with the code already shown.
    Platform::ArmExitAtOnce(ExitStatus);
    // The frame's own shutdown: what the platform layer gathered reaches its
    // file. The program's text files are neither drained nor closed.
    Platform::FlushAll();
    Platform::RemoveStopHandler();
    Platform::ExitProcess(ExitStatus);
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

void FaultStop(Platform::StopCause cause, uint32_t location) {
    RunErrorStop(FaultCode(cause), location);
}
