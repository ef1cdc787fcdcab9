// Console events on Windows: control-C, Ctrl-Break and the console's close,
// logoff and shutdown end the run with the console's control-C exit. The
// system calls the handler on a thread of its own, so the handler first
// brings the main thread to a halt; then it ends the run through the frame's
// stop, which writes the error line and the gathered bytes, each once.
#include "Win32.h"

namespace Platform {
namespace {

bool EndsTheRun(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT: return true;
        default: return false;
    }
}

BOOL WINAPI OnConsoleEvent(DWORD event) {
    if (!EndsTheRun(event)) return FALSE;
    const FaultHandler stop = Win32::InstalledFaultHandler();
    // Not yet started, or already ending: the end under way stands.
    if (stop == nullptr || Win32::OnMainThread() || !Win32::ClaimEnd()) return TRUE;
    stop(FaultKind::ControlC, Win32::HaltMainThread());
    ::ExitProcess(255);
}

}  // namespace

namespace Win32 {

void InstallConsoleHandler() { (void)::SetConsoleCtrlHandler(OnConsoleEvent, TRUE); }

}  // namespace Win32
}  // namespace Platform
